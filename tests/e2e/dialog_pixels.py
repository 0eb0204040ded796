#!/usr/bin/python3
"""Checks a screenshot of one of the jukebox's dialogs against its skin or its layout.

  editor SHOT RESOURCES      the skin pixel for pixel outside the list; record marks in it
  add|remove|status SHOT     every control of the dialog's template painted where the
                             template puts it, on a plain face

The dialogs are laid out in dialog units, so a control's place is its template rectangle
scaled by the window's size over the template's. Add Tunes widens its first column to fit
the file types by some pixels, moving what lies right of it; the check tries each width
and keeps the one that fits best."""
import sys
from PIL import Image

# Template size and controls in dialog units: (x, y, w, h, kind, name).
# kind: "text" a label or button with dark text in it; "list" a white box with text rows;
# "box" a white box (may be empty).
TEMPLATES = {
    "add": ((241, 137), [
        (189, 11, 43, 14, "text", "Add All"), (189, 29, 43, 14, "text", "Add"),
        (189, 52, 43, 14, "text", "Play"), (189, 68, 43, 14, "text", "Stop"),
        (189, 91, 43, 14, "text", "Close"), (8, 104, 66, 9, "text", "List files of type..."),
        (99, 105, 33, 8, "text", "Drives..."), (7, 8, 40, 8, "text", "Filename..."),
        (98, 8, 46, 8, "text", "Directories..."), (185, 125, 53, 8, "text", "Music directory"),
        (185, 112, 52, 12, "text", "Copy to"), (7, 32, 81, 73, "list", "file list"),
        (96, 32, 81, 68, "list", "folder list"), (6, 17, 83, 12, "box", "file name"),
        (99, 19, 71, 8, "text", "folder shown"), (6, 114, 82, 13, "text", "file types"),
        (97, 114, 81, 13, "text", "drives"),
    ]),
    "remove": ((204, 158), [
        (8, 119, 43, 14, "text", "Remove"), (55, 119, 42, 14, "text", "Remove All"),
        (145, 120, 42, 14, "text", "Close"), (131, 141, 72, 12, "text", "Delete from disk"),
        (8, 138, 42, 14, "text", "Play"), (55, 138, 42, 14, "text", "Stop"),
        (6, 8, 191, 111, "list", "tune list"),
    ]),
    "status": ((127, 33), [(32, 12, 62, 8, "text", "Adding tunes...")]),
}
# Controls that grow with the first column, and the template x past which controls move.
WIDENED = {"add": ({"file list", "file name", "file types"}, 88)}


def dark(p):
    return p[0] + p[1] + p[2] < 3 * 100


def white(p):
    return min(p) >= 245


def check_layout(kind, shot):
    img = Image.open(shot).convert("RGB")
    widened, edge = WIDENED.get(kind, (set(), None))
    tries = range(0, 160) if edge is not None else [0]
    # The controls alone choose the width; the face is then checked at that one.
    best = min(tries, key=lambda extra: len(check_layout_at(kind, img, extra, widened, edge, False)[0]))
    return check_layout_at(kind, img, best, widened, edge, True)


def check_layout_at(kind, img, extra, widened, edge, face_too):
    (tw, th), controls = TEMPLATES[kind]
    w, h = img.size
    px = img.load()
    errors = []
    fx = (w - extra) / tw

    def span(x, cw, name):
        x0, x1 = round(x * fx), round((x + cw) * fx)
        if name in widened:
            x1 += extra
        elif edge is not None and x > edge:
            x0, x1 = x0 + extra, x1 + extra
        return x0, x1

    def box(x, y, cw, ch, name, inset=0):
        x0, x1 = span(x, cw, name)
        x0, y0 = x0 + inset, round(y * h / th) + inset
        x1, y1 = x1 - inset, round((y + ch) * h / th) - inset
        return [px[i, j] for j in range(max(y0, 0), min(y1, h)) for i in range(max(x0, 0), min(x1, w))]

    # The face: one colour, not white, not dark, over most of what no control covers.
    if face_too:
        covered = set()
        for x, y, cw, ch, _, name in controls:
            x0, x1 = span(x, cw, name)
            for j in range(round(y * h / th) - 2, round((y + ch) * h / th) + 2):
                for i in range(x0 - 2, x1 + 2):
                    covered.add((i, j))
        free = [px[i, j] for j in range(h) for i in range(w) if (i, j) not in covered]
        face = max(set(free), key=free.count)
        share = free.count(face) / len(free)
        if share < 0.75 or dark(face) or white(face):
            errors.append(f"the face is not plain: {face} on {share:.0%} of the free area")
    for x, y, cw, ch, what, name in controls:
        pixels = box(x, y, cw, ch, name)
        inner = box(x, y, cw, ch, name, inset=3)
        n_dark = sum(dark(p) for p in pixels)
        if what == "text" and n_dark < 6:
            errors.append(f"{name}: no text painted ({n_dark} dark pixels)")
        if what in ("list", "box"):
            n_white = sum(white(p) for p in inner) / max(len(inner), 1)
            if n_white < 0.5:
                errors.append(f"{name}: not a white box ({n_white:.0%} white)")
        if what == "list" and n_dark < 10:
            errors.append(f"{name}: no rows painted ({n_dark} dark pixels)")
    return errors, (w, h)


def check_editor(shot, resources):
    img = Image.open(shot).convert("RGB")
    skin = Image.open(f"{resources}/BMP_PLAYLIST.png").convert("RGB")
    mark = Image.open(f"{resources}/BMP_RECORD.png").convert("RGB")
    errors = []
    if img.size != skin.size:
        return [f"size {img.size}, the skin is {skin.size}"], img.size
    a, b = img.load(), skin.load()
    lx, ly, lw, lh = 41, 83, 148, 190  # the list
    off = sum(1 for y in range(img.height) for x in range(img.width)
              if not (lx <= x < lx + lw and ly <= y < ly + lh) and a[x, y] != b[x, y])
    if off:
        errors.append(f"{off} pixels outside the list differ from the skin")
    # The first item's record mark, wherever the list's frame puts it.
    m = mark.load()
    found = any(all(a[x + i, y + j] == m[i, j] for j in range(mark.height) for i in range(mark.width))
                for y in range(ly, ly + 12) for x in range(lx, lx + 12))
    if not found:
        errors.append("no ticked record mark at the top of the list")
    return errors, img.size


if __name__ == "__main__":
    kind, shot = sys.argv[1], sys.argv[2]
    errors, size = check_editor(shot, sys.argv[3]) if kind == "editor" else check_layout(kind, shot)
    for e in errors:
        print(f"{kind}: {e}", file=sys.stderr)
    print(f"{kind} {size[0]}x{size[1]}: {'ok' if not errors else 'FAILED'}")
    sys.exit(1 if errors else 0)
