#!/usr/bin/python3
"""Lay every generated picture out on one labelled sheet for review.

Run:  /usr/bin/python3 tools/contact_sheet.py [out.png] [resources-dir]
Defaults: /tmp/tumbly-contact.png and resources/ beside this tools/ directory.

      /usr/bin/python3 tools/contact_sheet.py --compare BEFORE-DIR AFTER-DIR out.png
puts each group of the moving pictures from two resource folders one above the
other, to judge an art change.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

GROUPS = [
    ("Turntable spinning BMP_DISK0-4", ["BMP_DISK%d" % i for i in range(5)], 2),
    ("Record sinking BMP_DOWN0-7", ["BMP_DOWN%d" % i for i in range(8)], 2),
    ("Pick-up arm BMP_ARM0-7", ["BMP_ARM%d" % i for i in range(8)], 2),
    ("Coin BMP_COIN0-5 and pressed keys", ["BMP_COIN%d" % i for i in range(6)] +
     ["BMP_STOP", "BMP_SKIP", "BMP_EXIT"], 3),
    ("Speaker pulses", ["BMP_SPEAKER1", "BMP_SPEAKER3", "BMP_SPEAKER5", "BMP_SPEAKER7"], 2),
    ("Feet", ["BMP_LEFTFOOT%d" % i for i in range(1, 5)] + ["BMP_RIGHTFOOT%d" % i for i in range(1, 5)], 2),
    ("Spider, notes, bouncing notes", ["BMP_SPIDER11"] + ["BMP_NOTE%d" % i for i in range(1, 5)] +
     ["BMP_BOUNCE%d" % i for i in range(1, 6)], 2),
    ("Dancing man BMP_MAN1-16", ["BMP_MAN%d" % i for i in range(1, 17)], 2),
    ("Whale BMP_WHALE1-12", ["BMP_WHALE%d" % i for i in range(1, 13)], 2),
    ("Worm BMP_WORM1-5, BMP_WORMBACK1-5", ["BMP_WORM%d" % i for i in range(1, 6)] +
     ["BMP_WORMBACK%d" % i for i in range(1, 6)], 2),
    ("Playlist buttons pressed", ["BMP_PLAYLIST" + n for n in ("SELECTALL", "CLEARALL", "ADD", "REMOVE",
                                                               "LOAD", "SAVE", "OK", "CANCEL")], 2),
    ("Shuffle, marks, cursors, icon", ["BMP_PLAYLISTSHUFFLEONOUT", "BMP_PLAYLISTSHUFFLEONIN",
                                       "BMP_PLAYLISTSHUFFLEOFFIN", "BMP_RECORD", "BMP_BLANKRECORD",
                                       "CUR_COIN", "CUR_BLANK", "ICO_ONE"], 3),
]


def load(res, name):
    img = Image.open(os.path.join(res, name + ".png"))
    img.load()
    return img


def on_checker(img):
    """Show transparency of cursors and the icon on a grey checker."""
    img = img.convert("RGBA")
    bg = Image.new("RGBA", img.size, (200, 200, 200, 255))
    d = ImageDraw.Draw(bg)
    for y in range(0, img.size[1], 4):
        for x in range(0, img.size[0], 4):
            if (x // 4 + y // 4) % 2:
                d.rectangle([x, y, x + 3, y + 3], fill=(160, 160, 160, 255))
    bg.alpha_composite(img)
    return bg.convert("RGB")


def composites(res):
    face = load(res, "BMP_JUKEBOX").convert("RGB")
    idle = face.copy()
    idle.paste(load(res, "BMP_DOWN0").convert("RGB"), (95, 105))
    idle.paste(load(res, "BMP_ARM7").convert("RGB"), (159, 36))
    playing = face.copy()
    playing.paste(load(res, "BMP_DOWN0").convert("RGB"), (95, 105))
    playing.paste(load(res, "BMP_ARM0").convert("RGB"), (159, 36))
    playing.paste(load(res, "BMP_DISK0").convert("RGB"), (94, 88))
    playing.paste(load(res, "BMP_SPEAKER5").convert("RGB"), (112, 267))
    playing.paste(load(res, "BMP_LEFTFOOT4").convert("RGB"), (60, 376))
    playing.paste(load(res, "BMP_RIGHTFOOT3").convert("RGB"), (210, 376))
    playing.paste(load(res, "BMP_COIN0").convert("RGB").crop((0, 0, 29, 59)), (203, 152))
    # a few actors over the face, white see-through as the program draws them
    for name, (x, y) in (("BMP_SPIDER11", (20, 60)), ("BMP_NOTE2", (230, 20)),
                         ("BMP_MAN5", (240, 350)), ("BMP_WORM3", (10, 365))):
        spr = load(res, name).convert("RGB")
        mask = spr.convert("L").point(lambda v: 0 if v == 255 else 255)
        playing.paste(spr, (x - 10, y - 10), mask)
    # spider thread as the program leaves it behind while descending
    d = ImageDraw.Draw(playing)
    d.line([(20 + 21, 0), (20 + 21, 50)], fill=(0, 0, 0))
    pl = load(res, "BMP_PLAYLIST").convert("RGB")
    pl_on = pl.copy()
    pl_on.paste(load(res, "BMP_PLAYLISTSHUFFLEONOUT").convert("RGB"), (55, 290))
    pl_on.paste(load(res, "BMP_PLAYLISTOK").convert("RGB"), (224, 213))
    dr = ImageDraw.Draw(pl_on)
    f = ImageFont.truetype(FONT, 11)
    rec = load(res, "BMP_RECORD").convert("RGB")
    blank = load(res, "BMP_BLANKRECORD").convert("RGB")
    for i, tune in enumerate(["Rave_on", "Birthday", "King_wen", "Blue_moon", "Twist"]):
        y = 83 + i * 16
        pl_on.paste(rec if i % 3 != 1 else blank, (43, y + 3))
        dr.text((58, y + 2), tune, font=f, fill=(0, 0, 0))
    # idle face with the title text as the program shows it
    di = ImageDraw.Draw(idle)
    ft = ImageFont.truetype(FONT, 10)
    di.text((127.5, 179.5), "Click to edit playlist", font=ft, fill=(0, 0, 0), anchor="mm")
    return [("Idle face", idle), ("Playing, with actors", playing), ("BMP_JUKEBOX raw", face),
            ("BMP_PLAYLIST", pl), ("Editor: shuffle on, OK pressed", pl_on)]


def draw_sheet(placed, size, head, font, out):
    """Titles and framed, labelled pictures at the places laid out, saved to out."""
    sheet = Image.new("RGB", size, (236, 232, 222))
    d = ImageDraw.Draw(sheet)
    for kind, obj, (x, yy) in placed:
        if kind == "title":
            d.text((x, yy), obj, font=head, fill=(60, 20, 20))
        else:
            label, img = obj
            d.rectangle([x - 1, yy - 1, x + img.size[0], yy + img.size[1]], outline=(150, 140, 130))
            sheet.paste(img, (x, yy))
            d.text((x, yy + img.size[1] + 2), label, font=font, fill=(40, 40, 40))
    sheet.save(out)
    print(out, sheet.size)


def compare(before, after, out):
    font = ImageFont.truetype(FONT, 11)
    head = ImageFont.truetype(BOLD, 14)
    pad, width = 12, 1800
    rows = []   # (title, [(label, image)])
    for title, names, scale in GROUPS:
        olds = [load(before, n).convert("RGB") for n in names]
        news = [load(after, n).convert("RGB") for n in names]
        if all(list(a.getdata()) == list(b.getdata()) for a, b in zip(olds, news)):
            continue
        for when, imgs in (("before", olds), ("after", news)):
            rows.append(("%s: %s" % (title, when),
                         [(n.replace("BMP_", ""), i.resize((i.size[0] * scale, i.size[1] * scale), Image.NEAREST))
                          for n, i in zip(names, imgs)]))
    placed, y = [], pad
    for title, items in rows:
        placed.append(("title", title, (pad, y)))
        y += 20
        x, row_h = pad, 0
        for label, img in items:
            if x + img.size[0] > width - pad and x > pad:
                x, y, row_h = pad, y + row_h + 18, 0
            placed.append(("img", (label, img), (x, y)))
            x += img.size[0] + 10
            row_h = max(row_h, img.size[1])
        y += row_h + 26
    draw_sheet(placed, (width, y + pad), head, font, out)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--compare":
        compare(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tumbly-contact.png"
    res = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "resources")
    font = ImageFont.truetype(FONT, 11)
    head = ImageFont.truetype(BOLD, 14)
    width = 1800
    pad = 12
    blocks = []   # (title, [(label, image)])
    blocks.append(("Faces", [(t, i) for t, i in composites(res)]))
    for title, names, scale in GROUPS:
        items = []
        for n in names:
            img = load(res, n)
            if n.startswith("CUR_") or n.startswith("ICO_"):
                img = on_checker(img)
            img = img.convert("RGB")
            img = img.resize((img.size[0] * scale, img.size[1] * scale), Image.NEAREST)
            items.append((n.replace("BMP_", ""), img))
        blocks.append((title, items))
    # lay out
    placed = []
    y = pad
    for title, items in blocks:
        placed.append(("title", title, (pad, y)))
        y += 20
        x = pad
        row_h = 0
        for label, img in items:
            w, h = img.size
            if x + w > width - pad and x > pad:
                x = pad
                y += row_h + 18
                row_h = 0
            placed.append(("img", (label, img), (x, y)))
            x += w + 10
            row_h = max(row_h, h)
        y += row_h + 26
    draw_sheet(placed, (width, y + pad), head, font, out)


if __name__ == "__main__":
    main()
