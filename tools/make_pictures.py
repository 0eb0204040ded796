#!/usr/bin/python3
"""Paint every picture, cursor and icon of Tumbly the Jukebox.

Run:  /usr/bin/python3 tools/make_pictures.py [output-directory]
(default output: resources/ beside this tools/ directory).

Everything is drawn from code: shapes are rendered at four times the final
size, averaged down, then snapped to the sixteen VGA colours with an ordered
(Bayer) dither.  The dither pattern is tied to absolute face coordinates, so
a frame cut from a re-render of part of the face lines up pixel for pixel
with the face behind it.  Output is deterministic.
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

S = 4  # supersampling factor

VGA = np.array([
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (128, 128, 128),
    (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)],
    dtype=np.float32)
WHITE_INDEX = 15

BAYER4 = np.array([[0, 8, 2, 10],
                   [12, 4, 14, 6],
                   [3, 11, 1, 9],
                   [15, 7, 13, 5]], dtype=np.int32)

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


# ---------------------------------------------------------------------------
# Colour snapping
# ---------------------------------------------------------------------------

class Ditherer:
    """Maps any colour to a pair of palette entries and a mixing level 0..16.

    Pairs of far-apart colours are penalised, so a grey is made from the
    greys rather than from black and white, and saturated hues stay clean.
    """

    def __init__(self, allowed):
        self.allowed = list(allowed)
        cand_i, cand_j, cand_k, mixes, pen = [], [], [], [], []
        w = np.array([0.30, 0.59, 0.11], dtype=np.float32)
        for a in self.allowed:
            for b in self.allowed:
                if b < a:
                    continue
                ca, cb = VGA[a], VGA[b]
                dab = float(np.sum(w * (ca - cb) ** 2))
                levels = [0] if a == b else range(1, 16)
                for k in levels:
                    r = k / 16.0
                    cand_i.append(a)
                    cand_j.append(b)
                    cand_k.append(k)
                    mixes.append(ca * (1 - r) + cb * r)
                    pen.append(dab * 0.12 * (abs(r - 0.5) + 0.5))
        self.ci = np.array(cand_i)
        self.cj = np.array(cand_j)
        self.ck = np.array(cand_k)
        self.mix = np.array(mixes, dtype=np.float32)
        self.pen = np.array(pen, dtype=np.float32)
        self.w = w
        self.cache = {}

    def _solve(self, cols):
        out = np.zeros(len(cols), dtype=np.int64)
        for s in range(0, len(cols), 2048):
            c = cols[s:s + 2048].astype(np.float32)
            d = ((c[:, None, :] - self.mix[None, :, :]) ** 2 * self.w).sum(-1)
            d += self.pen[None, :]
            out[s:s + 2048] = np.argmin(d, axis=1)
        return out

    def indices(self, rgb, ox=0, oy=0):
        """rgb: HxWx3 float 0..255 -> HxW palette indices."""
        h, w, _ = rgb.shape
        q = np.clip(np.rint(rgb), 0, 255).astype(np.int64)
        # 6 bits a channel is plenty for choosing a mix
        key = ((q[..., 0] >> 2) << 12) | ((q[..., 1] >> 2) << 6) | (q[..., 2] >> 2)
        uniq, inv = np.unique(key.ravel(), return_inverse=True)
        todo = [u for u in uniq.tolist() if u not in self.cache]
        if todo:
            arr = np.array(todo, dtype=np.int64)
            cols = np.stack([((arr >> 12) & 63),
                             ((arr >> 6) & 63),
                             (arr & 63)], axis=1) * (255.0 / 63.0)
            best = self._solve(cols)
            for u, b in zip(todo, best.tolist()):
                self.cache[u] = b
        choice = np.array([self.cache[u] for u in uniq.tolist()])[inv].reshape(h, w)
        yy, xx = np.mgrid[0:h, 0:w]
        thr = BAYER4[(yy + oy) % 4, (xx + ox) % 4]
        use_j = thr < self.ck[choice]
        return np.where(use_j, self.cj[choice], self.ci[choice])


DITHER_ALL = Ditherer(range(16))
DITHER_SPRITE = Ditherer(range(15))  # white is the see-through colour


def to_rgb_image(idx):
    return Image.fromarray(VGA[idx].astype(np.uint8), "RGB")


# ---------------------------------------------------------------------------
# Supersampled canvas in absolute coordinates
# ---------------------------------------------------------------------------

_noise_cache = {}


def smooth_noise(name, w, h, cell, seed):
    """Deterministic smooth noise in 0..1 over a w x h area (1x units),
    returned at supersampled resolution."""
    key = (name, w, h, cell, seed)
    if key not in _noise_cache:
        rng = np.random.default_rng(seed)
        gw, gh = max(2, int(w / cell[0]) + 3), max(2, int(h / cell[1]) + 3)
        g = rng.random((gh, gw)).astype(np.float32)
        img = Image.fromarray((g * 255).astype(np.uint8), "L")
        img = img.resize((int(gw * cell[0] * S), int(gh * cell[1] * S)), Image.BICUBIC)
        _noise_cache[key] = np.asarray(img, dtype=np.float32)[: h * S, : w * S] / 255.0
    return _noise_cache[key]


class Mask:
    """Coverage 0..1 held only over its bounding box (supersampled pixels)."""

    def __init__(self, arr, bbox):
        self.arr = arr      # array of the bbox's shape, or None when empty
        self.bbox = bbox    # (x0, y0, x1, y1) or None

    def region(self, b):
        out = np.zeros((b[3] - b[1], b[2] - b[0]), np.float32)
        if self.bbox is None:
            return out
        x0, y0 = max(b[0], self.bbox[0]), max(b[1], self.bbox[1])
        x1, y1 = min(b[2], self.bbox[2]), min(b[3], self.bbox[3])
        if x0 < x1 and y0 < y1:
            out[y0 - b[1]:y1 - b[1], x0 - b[0]:x1 - b[0]] = \
                self.arr[y0 - self.bbox[1]:y1 - self.bbox[1], x0 - self.bbox[0]:x1 - self.bbox[0]]
        return out

    def __mul__(self, other):
        if self.bbox is None or other.bbox is None:
            return Mask(None, None)
        b = (max(self.bbox[0], other.bbox[0]), max(self.bbox[1], other.bbox[1]),
             min(self.bbox[2], other.bbox[2]), min(self.bbox[3], other.bbox[3]))
        if b[0] >= b[2] or b[1] >= b[3]:
            return Mask(None, None)
        return Mask(self.region(b) * other.region(b), b)

    def __sub__(self, other):
        if self.bbox is None:
            return self
        return Mask(self.arr * (1 - other.region(self.bbox)), self.bbox)

    def __add__(self, other):
        if self.bbox is None:
            return other
        if other.bbox is None:
            return self
        b = (min(self.bbox[0], other.bbox[0]), min(self.bbox[1], other.bbox[1]),
             max(self.bbox[2], other.bbox[2]), max(self.bbox[3], other.bbox[3]))
        return Mask(np.maximum(self.region(b), other.region(b)), b)


class Canvas:
    """A supersampled, premultiplied RGBA painting surface covering the
    area (x0, y0, w, h) of some larger picture; all drawing calls take the
    larger picture's coordinates (pixel centres at n + 0.5)."""

    def __init__(self, x0, y0, w, h, full=None):
        self.x0, self.y0, self.w, self.h = x0, y0, w, h
        self.full = full or (x0 + w, y0 + h)
        self.rgb = np.zeros((h * S, w * S, 3), dtype=np.float32)
        self.a = np.zeros((h * S, w * S), dtype=np.float32)

    # -- coordinates
    def tx(self, x, y):
        # snapped to whole supersampled pixels so a shape rasterises the
        # same way whichever part of the picture the canvas covers
        return (math.floor((x - self.x0) * S + 0.5), math.floor((y - self.y0) * S + 0.5))

    def coords(self, bbox):
        x0, y0, x1, y1 = bbox
        xs = self.x0 + (np.arange(x0, x1, dtype=np.float32) + 0.5) / S
        ys = self.y0 + (np.arange(y0, y1, dtype=np.float32) + 0.5) / S
        return np.meshgrid(xs, ys)

    def noise(self, name, cell, seed, bbox):
        fw, fh = self.full
        n = smooth_noise(name, fw, fh, cell, seed)
        x0, y0, x1, y1 = bbox
        ox, oy = self.x0 * S, self.y0 * S
        return n[oy + y0: oy + y1, ox + x0: ox + x1]

    # -- masks
    def _mk(self, fn, pts, pad=2):
        """Rasterise fn(draw, ox, oy) over the bounding box of pts
        (supersampled canvas coordinates)."""
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        x0 = max(0, int(math.floor(min(xs))) - pad)
        y0 = max(0, int(math.floor(min(ys))) - pad)
        x1 = min(self.w * S, int(math.ceil(max(xs))) + pad)
        y1 = min(self.h * S, int(math.ceil(max(ys))) + pad)
        if x0 >= x1 or y0 >= y1:
            return Mask(None, None)
        img = Image.new("L", (x1 - x0, y1 - y0), 0)
        fn(ImageDraw.Draw(img), x0, y0)
        return Mask(np.asarray(img, dtype=np.float32) / 255.0, (x0, y0, x1, y1))

    def m_all(self):
        return Mask(np.ones((self.h * S, self.w * S), np.float32), (0, 0, self.w * S, self.h * S))

    def m_rect(self, x0, y0, x1, y1):
        a, b = self.tx(x0, y0)
        c, d = self.tx(x1, y1)
        return self._mk(lambda dr, ox, oy: dr.rectangle([a - ox, b - oy, c - 1 - ox, d - 1 - oy], fill=255),
                        [(a, b), (c, d)])

    def m_rrect(self, x0, y0, x1, y1, r):
        a, b = self.tx(x0, y0)
        c, d = self.tx(x1, y1)
        return self._mk(lambda dr, ox, oy: dr.rounded_rectangle([a - ox, b - oy, c - 1 - ox, d - 1 - oy],
                                                                radius=r * S, fill=255), [(a, b), (c, d)])

    def m_ellipse(self, cx, cy, rx, ry):
        a, b = self.tx(cx - rx, cy - ry)
        c, d = self.tx(cx + rx, cy + ry)
        return self._mk(lambda dr, ox, oy: dr.ellipse([a - ox, b - oy, c - 1 - ox, d - 1 - oy], fill=255),
                        [(a, b), (c, d)])

    def m_poly(self, pts):
        p = [self.tx(x, y) for x, y in pts]
        return self._mk(lambda dr, ox, oy: dr.polygon([(x - ox, y - oy) for x, y in p], fill=255), p)

    def m_line(self, pts, width, round_caps=True):
        p = [self.tx(x, y) for x, y in pts]
        wd = max(1, int(round(width * S)))

        def f(dr, ox, oy):
            q = [(x - ox, y - oy) for x, y in p]
            dr.line(q, fill=255, width=wd, joint="curve")
            if round_caps:
                r = wd / 2.0
                for (x, y) in (q[0], q[-1]):
                    dr.ellipse([x - r, y - r, x + r, y + r], fill=255)
        return self._mk(f, p, pad=wd + 2)

    def m_arc(self, cx, cy, rx, ry, a0, a1, width):
        """Elliptic arc from angle a0 to a1 (degrees, screen convention)."""
        pts = []
        n = max(8, int(abs(a1 - a0) / 4))
        for i in range(n + 1):
            t = math.radians(a0 + (a1 - a0) * i / n)
            pts.append((cx + rx * math.cos(t), cy + ry * math.sin(t)))
        return self.m_line(pts, width)

    def m_text(self, x, y, text, size, font="DejaVuSans-Bold.ttf", anchor="mm"):
        f = ImageFont.truetype(FONT_DIR + font, int(size * S))
        px, py = self.tx(x, y)
        l, t, r, b = f.getbbox(text, anchor=anchor)
        return self._mk(lambda dr, ox, oy: dr.text((px - ox, py - oy), text, font=f, fill=255, anchor=anchor),
                        [(px + l, py + t), (px + r, py + b)])

    # -- painting
    def paint(self, m, col, alpha=1.0):
        if m.bbox is None:
            return
        x0, y0, x1, y1 = m.bbox
        mm = m.arr * alpha
        if callable(col):
            X, Y = self.coords(m.bbox)
            c = np.asarray(col(X, Y, m.bbox), dtype=np.float32)
            if c.ndim == 1:
                c = np.broadcast_to(c, mm.shape + (3,))
        else:
            c = np.broadcast_to(np.array(col, dtype=np.float32), mm.shape + (3,))
        sub = self.rgb[y0:y1, x0:x1]
        sub *= (1 - mm)[..., None]
        sub += c * mm[..., None]
        sa = self.a[y0:y1, x0:x1]
        sa *= (1 - mm)
        sa += mm

    def shade(self, m, factor_fn):
        """Multiply what is painted already by a per-pixel factor (lighting)."""
        if m.bbox is None:
            return
        x0, y0, x1, y1 = m.bbox
        X, Y = self.coords(m.bbox)
        f = np.asarray(factor_fn(X, Y, m.bbox), dtype=np.float32)
        mm = m.arr
        if f.ndim == 2:
            f = f[..., None]
        sub = self.rgb[y0:y1, x0:x1]
        sub *= (1 - mm[..., None]) + mm[..., None] * f

    # -- output
    def resolve(self):
        h, w = self.h, self.w
        rgb = self.rgb.reshape(h, S, w, S, 3).mean(axis=(1, 3))
        a = self.a.reshape(h, S, w, S).mean(axis=(1, 3))
        col = np.where(a[..., None] > 1e-4, rgb / np.maximum(a, 1e-4)[..., None], 0)
        return np.clip(col, 0, 255), a

    def to_indices(self, sprite=False):
        rgb, a = self.resolve()
        if sprite:
            idx = DITHER_SPRITE.indices(rgb, self.x0, self.y0)
            idx[a < 0.5] = WHITE_INDEX
            return idx
        return DITHER_ALL.indices(rgb, self.x0, self.y0)

    def to_mono(self, threshold=0.5):
        """Black where painted, white elsewhere (two-colour sprites)."""
        _, a = self.resolve()
        return a >= threshold


# gradient helpers ---------------------------------------------------------

def lerp(c0, c1, t):
    t = np.clip(t, 0, 1)[..., None]
    return np.array(c0, np.float32) * (1 - t) + np.array(c1, np.float32) * t


def ramp(stops, t):
    """stops: [(pos, colour), ...] ascending; t array -> colours."""
    t = np.clip(t, 0, 1)
    out = np.zeros(t.shape + (3,), np.float32)
    for (p0, c0), (p1, c1) in zip(stops[:-1], stops[1:]):
        sel = (t >= p0) & (t <= p1)
        if not sel.any():
            continue
        u = (t - p0) / max(p1 - p0, 1e-6)
        out[sel] = lerp(c0, c1, u)[sel]
    return out


def vgrad(y0, y1, stops):
    return lambda X, Y, b: ramp(stops, (Y - y0) / (y1 - y0))


def hgrad(x0, x1, stops):
    return lambda X, Y, b: ramp(stops, (X - x0) / (x1 - x0))


CHROME = [(0.0, (120, 120, 130)), (0.18, (235, 235, 240)), (0.35, (255, 255, 255)),
          (0.55, (175, 175, 185)), (0.8, (110, 110, 120)), (1.0, (200, 200, 205))]
CHROME_V = [(0.0, (255, 255, 255)), (0.3, (215, 215, 220)), (0.6, (150, 150, 158)),
            (0.85, (110, 110, 118)), (1.0, (70, 70, 78))]
GLOW = [(0.0, (128, 0, 0)), (0.12, (255, 0, 0)), (0.28, (255, 0, 0)), (0.4, (255, 128, 0)),
        (0.47, (255, 255, 0)), (0.53, (255, 255, 0)), (0.6, (255, 128, 0)), (0.72, (255, 0, 0)),
        (0.88, (255, 0, 0)), (1.0, (128, 0, 0))]


# ---------------------------------------------------------------------------
# The jukebox face
# ---------------------------------------------------------------------------

FACE_W, FACE_H = 318, 437
BODY_X0, BODY_X1 = 37, 283          # cabinet sides
BODY_CX = 160.0
DOME_CY, DOME_B, DOME_N = 124.0, 118.0, 4.5
FLOOR_Y = 392
WIN_CY, WIN_B, WIN_N = 100.0, 70.0, 3.0   # deck window arch
WIN_X0, WIN_X1, WIN_Y1 = 76, 245, 147

WOOD = (150, 62, 18)

# idle / animation state of everything that moves on the face
IDLE = dict(sink=0, arm=7, spin=None, speaker=0, lfoot=0, rfoot=0,
            coin=None, pressed=None)


def dome_pts(inset, y_bottom, n=DOME_N, steps=120):
    a = (BODY_X1 - BODY_X0) / 2.0 - inset
    b = DOME_B - inset
    pts = [(BODY_CX - a, y_bottom)]
    for i in range(steps + 1):
        t = math.pi * i / steps
        c, s = math.cos(t), math.sin(t)
        x = BODY_CX - a * math.copysign(abs(c) ** (2.0 / n), c)
        y = DOME_CY - b * abs(s) ** (2.0 / n)
        pts.append((x, y))
    pts.append((BODY_CX + a, y_bottom))
    return pts


def arch_pts(x0, x1, top, cy, y_bottom, n, steps=90):
    a = (x1 - x0) / 2.0
    cx = (x0 + x1) / 2.0
    b = cy - top
    pts = [(x0, y_bottom)]
    for i in range(steps + 1):
        t = math.pi * i / steps
        c, s = math.cos(t), math.sin(t)
        pts.append((cx - a * math.copysign(abs(c) ** (2.0 / n), c), cy - b * abs(s) ** (2.0 / n)))
    pts.append((x1, y_bottom))
    return pts


def dome_level(X, Y, inset):
    """0 on the dome outline (inset), growing inwards, in pixels."""
    a = (BODY_X1 - BODY_X0) / 2.0 - inset
    b = DOME_B - inset
    dx = np.abs(X - BODY_CX) / a
    dy = np.clip(DOME_CY - Y, 0, None) / b
    r = (dx ** DOME_N + dy ** DOME_N) ** (1.0 / DOME_N)
    return (1 - r) * np.where(Y < DOME_CY, np.minimum(a, b + 0.0 * X), a)


def wood_fill(cv, base=WOOD, seed=3):
    def f(X, Y, b):
        grain = cv.noise("grain", (3, 40), seed, b)
        fine = cv.noise("fine", (1, 9), seed + 1, b)
        k = 0.78 + 0.35 * grain + 0.12 * fine
        rings = 0.5 + 0.5 * np.sin((X * 0.9 + grain * 14.0))
        k = k * (0.92 + 0.1 * rings)
        return np.array(base, np.float32) * k[..., None]
    return f


def draw_wall_and_floor(cv):
    # wallpaper: warm white with little 1950s starbursts
    cv.paint(cv.m_all(), (255, 255, 255))
    rng = np.random.default_rng(11)
    stars = []
    for gy in range(0, FLOOR_Y - 10, 30):
        for gx in range(-10, FACE_W + 10, 34):
            ox = gx + (17 if (gy // 30) % 2 else 0) + rng.uniform(-5, 5)
            oy = gy + 12 + rng.uniform(-5, 5)
            stars.append((ox, oy, rng.integers(0, 3)))
    for (x, y, kind) in stars:
        if kind == 0:    # four-point sparkle
            col = (0, 200, 200)
            m = cv.m_line([(x - 4, y), (x + 4, y)], 1.0) + cv.m_line([(x, y - 4), (x, y + 4)], 1.0)
            cv.paint(m, col)
        elif kind == 1:  # boomerang
            m = cv.m_arc(x, y, 6, 3, 200, 340, 1.6)
            cv.paint(m, (205, 205, 205))
        else:            # dot pair
            cv.paint(cv.m_ellipse(x - 2, y, 1.3, 1.3) + cv.m_ellipse(x + 2, y + 2, 1.3, 1.3), (230, 60, 60))
    # skirting board
    cv.paint(cv.m_rect(0, FLOOR_Y - 6, FACE_W, FLOOR_Y), vgrad(FLOOR_Y - 6, FLOOR_Y, [(0, (0, 160, 160)), (1, (0, 100, 110))]))
    # chequered floor in perspective
    vx, vy = BODY_CX, 300.0
    rows = [FLOOR_Y, 396, 401, 407, 414, 422, 431, 441]
    for r in range(len(rows) - 1):
        y0, y1 = rows[r], rows[r + 1]
        for c in range(-16, 17):
            def xat(y, c=c):
                return vx + (c * 22.0) * (y - vy) / (FLOOR_Y - vy)
            pts = [(xat(y0), y0), (xat(y0, c + 1), y0), (xat(y1, c + 1), y1), (xat(y1), y1)]
            col = (255, 255, 255) if (r + c) % 2 == 0 else (192, 192, 196)
            cv.paint(cv.m_poly(pts), col)
    # soft shadow of the cabinet on the floor
    cv.shade(cv.m_ellipse(BODY_CX, 404, 150, 11), lambda X, Y, b: 0.62 + 0.38 * np.clip(
        ((X - BODY_CX) / 150) ** 2 + ((Y - 404) / 11) ** 2, 0, 1))


def draw_cabinet(cv):
    body = cv.m_poly(dome_pts(0, 372))
    cv.paint(body, (20, 8, 4))                       # dark outline
    inner = cv.m_poly(dome_pts(1.5, 372))
    cv.paint(inner, wood_fill(cv))
    # edge light on the wood: darker towards the sides
    cv.shade(inner, lambda X, Y, b: 0.75 + 0.35 * (1 - ((X - BODY_CX) / 125.0) ** 2))

    # glowing arch tube following the dome and down both sides
    outer = cv.m_poly(dome_pts(3, 352))
    inner_t = cv.m_poly(dome_pts(18, 352))
    band = outer - inner_t
    cv.paint(band, (190, 190, 200))   # chrome edge first
    tube_o = cv.m_poly(dome_pts(4.5, 350))
    tube_i = cv.m_poly(dome_pts(16.5, 350))
    tube = tube_o - tube_i

    def tube_col(X, Y, b):
        d = dome_level(X, Y, 4.5)
        t = np.clip(d / 12.0, 0, 1)
        base = ramp(GLOW, t)
        return base
    cv.paint(tube, tube_col)
    # chrome bands clamping the tube every so often
    for y in (150, 200, 250, 300):
        for x0 in (BODY_X0 + 3, BODY_X1 - 18):
            cv.paint(cv.m_rect(x0, y, x0 + 15, y + 3), vgrad(y, y + 3, [(0, (255, 255, 255)), (1, (110, 110, 120))]))
    # tube ends: chrome caps
    for x0 in (BODY_X0 + 2, BODY_X1 - 19):
        cv.paint(cv.m_rrect(x0, 348, x0 + 17, 356, 2), hgrad(x0, x0 + 17, CHROME))


def draw_deck(cv, st):
    # window recess
    frame_o = cv.m_poly(arch_pts(WIN_X0 - 6, WIN_X1 + 6, 24, WIN_CY, WIN_Y1 + 6, WIN_N))
    cv.paint(frame_o, (30, 20, 20))
    frame = cv.m_poly(arch_pts(WIN_X0 - 5, WIN_X1 + 5, 25, WIN_CY, WIN_Y1 + 5, WIN_N))
    cv.paint(frame, lambda X, Y, b: lerp((255, 255, 255), (95, 95, 108), np.clip(
        0.5 + ((Y - 88) / 130.0) + (X - BODY_CX) / 400.0 * 0.4, 0, 1)))
    win = cv.m_poly(arch_pts(WIN_X0, WIN_X1, 30, WIN_CY, WIN_Y1, WIN_N))
    cv.paint(win, (0, 0, 0))
    # back wall of the chamber: deep blue fading to teal
    cv.paint(win, vgrad(30, 101, [(0, (0, 0, 96)), (0.5, (0, 40, 128)), (1, (0, 128, 136))]))
    # the magazine on the left: a stack of records waiting their turn
    cv.paint(cv.m_rect(84, 52, 87, 101), hgrad(84, 87, CHROME))
    labels = [(255, 0, 0), (255, 255, 0), (0, 200, 0), (255, 0, 255), (0, 255, 255), (255, 0, 0),
              (255, 255, 0), (0, 200, 0), (255, 0, 0), (0, 255, 255)]
    for i, lab in enumerate(labels):
        y = 98 - i * 4.2
        cv.paint(cv.m_ellipse(85.5, y, 8.5, 2.2), (10, 10, 14))
        cv.paint(cv.m_ellipse(85.5, y - 0.5, 8.0, 1.5), (45, 45, 55))
        cv.paint(cv.m_ellipse(85.5, y - 0.5, 2.6, 0.9), lab)
    cv.paint(cv.m_ellipse(85.5, 54, 2.2, 1.4), (255, 40, 0))
    # deck plate
    plate = cv.m_poly([(WIN_X0, 101), (WIN_X1, 101), (WIN_X1, 134), (WIN_X0, 134)])
    cv.paint(plate, vgrad(101, 134, [(0, (150, 150, 160)), (0.5, (205, 205, 212)), (1, (235, 235, 240))]))
    lip = cv.m_rect(WIN_X0, 134, WIN_X1, WIN_Y1)
    cv.paint(lip, vgrad(134, WIN_Y1, [(0, (255, 255, 255)), (0.25, (200, 200, 208)),
                                     (0.6, (120, 120, 130)), (1, (60, 60, 70))]))
    cv.paint(cv.m_rect(WIN_X0, 139, WIN_X1, 141), (200, 20, 20))   # red pin-stripe on the lip
    # the well the record sinks into
    well = cv.m_ellipse(150, 119, 54.5, 13)
    cv.paint(cv.m_ellipse(150, 119.6, 56, 14), (90, 90, 100))
    cv.paint(well, vgrad(106, 132, [(0, (0, 0, 0)), (0.7, (10, 10, 40)), (1, (40, 40, 70))]))
    draw_record_assembly(cv, st, well)
    draw_arm(cv, st["arm"])
    # glass: a faint diagonal reflection
    refl = cv.m_poly([(104, 31), (108, 31), (96, 60), (92, 60)]) * win
    cv.paint(refl, (200, 255, 255), 0.55)
    refl2 = cv.m_poly([(112, 31), (114, 31), (103, 57), (101, 57)]) * win
    cv.paint(refl2, (200, 255, 255), 0.4)


SINK = [0, 3, 7, 11, 15, 20, 25, 34]


def draw_record_assembly(cv, st, well):
    d = SINK[st["sink"]]
    cx, cy = 150.0, 119.0 + d
    dim = 1.0 - 0.07 * st["sink"]

    def P(m, col):
        cv.paint(m * well if d else m, col)
    # turntable platter rim
    P(cv.m_ellipse(cx, cy, 53, 12.4), tuple(c * dim for c in (170, 170, 180)))
    P(cv.m_ellipse(cx, cy + 0.8, 52, 11.6), tuple(c * dim for c in (90, 90, 100)))
    # record
    rec = cv.m_ellipse(cx, cy, 49.5, 10.8)
    P(rec, tuple(c * dim for c in (16, 16, 20)))
    # grooves
    for r in (44, 38, 31, 24):
        ring = cv.m_arc(cx, cy, r, r * 10.8 / 49.5, 0, 360, 0.5)
        P(ring, tuple(c * dim for c in (70, 70, 80)))
    # fixed sheen from the lamp
    sheen = (cv.m_poly([(cx - 12, cy - 14), (cx + 8, cy - 14), (cx - 2, cy), (cx - 8, cy)]) +
             cv.m_poly([(cx + 4, cy + 14), (cx - 14, cy + 14), (cx - 4, cy), (cx + 2, cy)])) * rec
    P(sheen, tuple(c * dim for c in (110, 110, 125)))
    # label
    P(cv.m_ellipse(cx, cy, 15, 3.6), tuple(c * dim for c in (255, 240, 0)))
    P(cv.m_ellipse(cx, cy, 13.5, 3.0), tuple(c * dim for c in (220, 0, 0)))
    if st["spin"] is None:
        P(cv.m_ellipse(cx - 4, cy - 0.5, 5, 1.1), tuple(c * dim for c in (255, 160, 160)))
    else:
        draw_spin(cv, P, cx, cy, st["spin"])
    P(cv.m_ellipse(cx, cy, 1.6, 1.0), tuple(c * dim for c in (235, 235, 240)))


# Angles grow clockwise as seen from above (the way a turntable turns): on the
# screen that is from the right end of the record towards its near edge.
# Grooves that catch the light: (radius, shines around the ring, first angle).
SPIN_RINGS = [(44, 3, 10), (39, 4, 60), (33, 3, 100), (27, 4, 30)]


def draw_spin(cv, P, cx, cy, k):
    """The turntable's frames are played forth and back (0 1 2 3 4 3 2 1 ...),
    so a print that moved on a little each frame would turn back and forth.
    Instead every frame turns the label's three marks and the grooves' shines
    by half their spacing, which the eye can read either way, and each trails
    a tail behind it, which settles the way: always forward. The shines'
    lengths differ from frame to frame, so no two frames are alike."""
    ry = 10.8 / 49.5
    for j, (r, n, base) in enumerate(SPIN_RINGS):
        length = 10 + 5 * ((k * 2 + j) % 3)
        for i in range(n):
            a = base + i * 360.0 / n + k * 180.0 / n
            P(cv.m_arc(cx, cy, r, r * ry, a - length - 22, a - length, 0.8), (96, 96, 110))
            P(cv.m_arc(cx, cy, r, r * ry, a - length, a, 1.0), (225, 225, 240))
    lab_ry = 3.0 / 13.5
    for i in range(3):
        a = 120 * i + 60 * (k % 2) + 20
        r = 9.0
        P(cv.m_arc(cx, cy, r, r * lab_ry, a - 44, a - 8, 1.5), (128, 0, 0))
        t = math.radians(a)
        P(cv.m_ellipse(cx + r * math.cos(t), cy + r * lab_ry * math.sin(t), 2.4, 1.2), (255, 255, 0))


ARM_PIVOT = (226.0, 96.0)
ARM_LEN = 56.0


def arm_angle(k):
    """Frame 0 lies across the record, frame 7 stands raised at rest."""
    t = k / 7.0
    t = 0.5 - 0.5 * math.cos(math.pi * t)    # ease in and out
    return math.radians(196 + (126 - 196) * t)


def draw_arm(cv, k):
    px, py = ARM_PIVOT
    # post and base (same in every frame)
    cv.paint(cv.m_ellipse(px, 108, 11, 4.5), (60, 60, 70))
    cv.paint(cv.m_rect(px - 9, 97, px + 9, 108), hgrad(px - 9, px + 9, CHROME))
    cv.paint(cv.m_ellipse(px, 108, 9, 3.5), hgrad(px - 9, px + 9, CHROME))
    cv.paint(cv.m_ellipse(px, 97, 9, 3.5), (230, 230, 238))
    cv.paint(cv.m_ellipse(px, 97, 4, 1.8), (200, 0, 0))
    phi = arm_angle(k)
    dx, dy = math.cos(phi), -math.sin(phi)
    hx, hy = px + dx * ARM_LEN, py + dy * ARM_LEN
    wx, wy = px - dx * 9, py - dy * 9
    # counterweight
    cv.paint(cv.m_line([(px, py), (wx, wy)], 4.4), (40, 40, 48))
    cv.paint(cv.m_ellipse(wx, wy, 4.4, 4.4), (30, 30, 36))
    cv.paint(cv.m_ellipse(wx - 1, wy - 1, 2.8, 2.8), (150, 150, 160))
    # tube
    cv.paint(cv.m_line([(px, py), (hx, hy)], 6.0), (30, 30, 38))
    cv.paint(cv.m_line([(px, py), (hx, hy)], 4.0), (175, 175, 185))
    nx, ny = -dy, dx
    if ny > 0:
        nx, ny = -nx, -ny
    cv.paint(cv.m_line([(px + nx * 0.9, py + ny * 0.9), (hx + nx * 0.9, hy + ny * 0.9)], 1.2), (255, 255, 255))
    # head shell
    hl = 11.0
    ex, ey = hx + dx * hl, hy + dy * hl
    pts = [(hx + nx * 2.5, hy + ny * 2.5), (ex + nx * 3.2, ey + ny * 3.2),
           (ex - nx * 3.6, ey - ny * 3.6), (hx - nx * 2.5, hy - ny * 2.5)]
    cv.paint(cv.m_poly(pts), (25, 25, 30))
    pts2 = [(hx + nx * 1.6 + dx, hy + ny * 1.6 + dy), (ex + nx * 2.2 - dx, ey + ny * 2.2 - dy),
            (ex - nx * 0.2 - dx, ey - ny * 0.2 - dy), (hx - nx * 0.2 + dx, hy - ny * 0.2 + dy)]
    cv.paint(cv.m_poly(pts2), (210, 20, 20))
    # pivot cap over the tube
    cv.paint(cv.m_ellipse(px, py, 4.2, 4.2), (50, 50, 58))
    cv.paint(cv.m_ellipse(px - 0.6, py - 0.6, 3.0, 3.0), (225, 225, 235))


def draw_panel(cv, st):
    pressed = st["pressed"]
    # chrome strip with coloured jewels above the title card
    cv.paint(cv.m_rrect(66, 155, 190, 164, 4), vgrad(155, 164, CHROME_V))
    cols = [(255, 0, 0), (255, 230, 0), (0, 220, 0), (0, 230, 255), (255, 0, 255)]
    for i in range(11):
        x = 72 + i * 11.2
        c = cols[i % 5]
        cv.paint(cv.m_ellipse(x, 159.5, 2.8, 2.6), (40, 20, 20))
        cv.paint(cv.m_ellipse(x, 159.5, 2.1, 1.9), c)
        cv.paint(cv.m_ellipse(x - 0.7, 158.8, 0.8, 0.7), (255, 255, 255))
    # title card in a chrome frame
    cv.paint(cv.m_rrect(65, 166, 190, 194, 3), (30, 24, 24))
    cv.paint(cv.m_rrect(66, 167, 189, 193, 3), vgrad(167, 193, CHROME_V))
    cv.paint(cv.m_rect(69, 169, 186, 190), (110, 110, 120))
    cv.paint(cv.m_rect(70, 170, 185, 189), (255, 255, 255))
    # Stop and Skip keys
    cv.paint(cv.m_rrect(59, 195, 123, 229, 4), (30, 24, 24))
    cv.paint(cv.m_rrect(60, 196, 122, 228, 4), vgrad(196, 228, CHROME_V))
    for name, x0, x1 in (("stop", 62, 92), ("skip", 92, 120)):
        down = pressed == name
        o = 1 if down else 0
        cv.paint(cv.m_rrect(x0 + 1, 199, x1 - 1, 226, 3), (25, 25, 30))
        cap_top, cap_bot = ((255, 255, 240), (190, 190, 175)) if not down else ((160, 160, 150), (215, 215, 205))
        cv.paint(cv.m_rrect(x0 + 2 + o, 200 + o, x1 - 2 + o * 0, 225, 2), vgrad(200, 225, [(0, cap_top), (1, cap_bot)]))
        if down:   # inner shadow along the top and left
            cv.paint(cv.m_rect(x0 + 2, 200, x1 - 2, 202), (90, 90, 95))
            cv.paint(cv.m_rect(x0 + 2, 200, x0 + 4, 225), (90, 90, 95))
        else:
            cv.paint(cv.m_rect(x0 + 3, 223, x1 - 3, 225), (120, 120, 110))
        cx, cy = (x0 + x1) / 2.0 + o, 212.0 + o
        if name == "stop":
            cv.paint(cv.m_rrect(cx - 6, cy - 6, cx + 6, cy + 6, 1.5), (150, 0, 0))
            cv.paint(cv.m_rrect(cx - 5, cy - 5, cx + 5, cy + 5, 1), (240, 0, 0))
        else:
            for ox in (-5.5, 0.5):
                cv.paint(cv.m_poly([(cx + ox, cy - 6), (cx + ox + 6.5, cy), (cx + ox, cy + 6)]), (0, 130, 0))
    # name plate
    cv.paint(cv.m_rrect(126, 197, 199, 228, 5), (30, 24, 24))
    cv.paint(cv.m_rrect(127, 198, 198, 227, 5), vgrad(198, 227, CHROME_V))
    cv.paint(cv.m_rrect(130, 201, 195, 224, 4), vgrad(201, 224, [(0, (200, 0, 0)), (1, (120, 0, 0))]))
    t = cv.m_text(163, 212.5, "Tumbly", 14, "DejaVuSerif-BoldItalic.ttf")
    cv.paint(cv.m_text(164, 213.5, "Tumbly", 14, "DejaVuSerif-BoldItalic.ttf"), (60, 0, 0))
    cv.paint(t, vgrad(205, 220, [(0, (255, 255, 120)), (1, (255, 200, 0))]))
    # coin slot plate
    draw_coin_plate(cv, st)
    # exit key
    down = pressed == "exit"
    o = 1 if down else 0
    cv.paint(cv.m_rrect(231, 152, 266, 182, 5), (30, 24, 24))
    cv.paint(cv.m_rrect(232, 153, 265, 181, 5), vgrad(153, 181, CHROME_V))
    cv.paint(cv.m_rrect(234, 155, 263, 179, 4), (40, 0, 0))
    top, bot = ((255, 60, 40), (150, 0, 0)) if not down else ((130, 0, 0), (200, 20, 10))
    cv.paint(cv.m_rrect(235 + o, 156 + o, 262, 178, 3), vgrad(156, 178, [(0, top), (1, bot)]))
    if not down:
        cv.paint(cv.m_rrect(237, 157, 260, 160, 1.5), (255, 150, 140))
    cv.paint(cv.m_text(248.6 + o, 168.4 + o, "EXIT", 8.6, "DejaVuSans-Bold.ttf"), (255, 255, 255) if not down else (220, 220, 220))
    # decorative rosette under the exit key
    cv.paint(cv.m_ellipse(249, 206, 12, 12), (30, 24, 24))
    cv.paint(cv.m_ellipse(249, 206, 11, 11), hgrad(238, 260, CHROME))
    for i in range(12):
        a = math.radians(i * 30)
        cv.paint(cv.m_line([(249 + 4 * math.cos(a), 206 + 4 * math.sin(a)),
                            (249 + 9.5 * math.cos(a), 206 + 9.5 * math.sin(a))], 0.8), (120, 120, 130))
    cv.paint(cv.m_ellipse(249, 206, 4.5, 4.5), (0, 150, 160))
    cv.paint(cv.m_ellipse(248, 205, 1.6, 1.6), (200, 255, 255))


def draw_coin_plate(cv, st):
    cv.paint(cv.m_rrect(203, 152, 231, 211, 5), (30, 24, 24))
    cv.paint(cv.m_rrect(204, 153, 230, 210, 5), hgrad(204, 230, CHROME))
    cv.paint(cv.m_text(217, 160.5, "5\u00a2", 8, "DejaVuSans-Bold.ttf"), (160, 0, 0))
    # slot opening with a bevel
    cv.paint(cv.m_rrect(212, 167, 222, 201, 3), (250, 250, 255))
    cv.paint(cv.m_rrect(212, 166, 221, 200, 3), (80, 80, 90))
    cv.paint(cv.m_rrect(214, 169, 220, 198, 2), (0, 0, 0))
    cv.paint(cv.m_rect(215, 170, 216, 197), (30, 30, 60))
    # little arrow under the slot
    cv.paint(cv.m_poly([(213, 203), (221, 203), (217, 207.5)]), (180, 0, 0))
    c = st["coin"]
    if c is None:
        return
    cx, cy, r = 217.0, 178.0, 11.5
    if c <= 2:
        sx = (1.0, 0.62, 0.28)[c]
        cy += (0, 2, 4)[c]
        cv.paint(cv.m_ellipse(cx + 1.5, cy + 1.5, r * sx + 0.5, r), (40, 40, 40))  # shadow
        cv.paint(cv.m_ellipse(cx, cy, r * sx + 0.8, r + 0.8), (90, 60, 0))
        cv.paint(cv.m_ellipse(cx, cy, r * sx, r), lambda X, Y, b: lerp((255, 255, 150), (190, 140, 0),
                                                                       np.clip((X - cx) / (r * sx * 2) + (Y - cy) / (r * 2) + 0.5, 0, 1)))
        cv.paint(cv.m_arc(cx, cy, r * sx - 2.2, r - 2.2, 0, 360, 0.8), (150, 110, 0))
        if c == 0:
            cv.paint(cv.m_text(cx, cy + 0.5, "5", 12, "DejaVuSans-Bold.ttf"), (150, 100, 0))
            cv.paint(cv.m_ellipse(cx - 5, cy - 5, 2, 1.5), (255, 255, 230))
        elif c == 1:
            cv.paint(cv.m_text(cx, cy + 0.5, "5", 11, "DejaVuSansCondensed-Bold.ttf"), (160, 110, 0))
    else:
        h = (r, 8.0)[c - 3]
        y = cy + (6, 10)[c - 3]
        cv.paint(cv.m_rrect(cx - 2.2, y - h, cx + 2.2, y + h, 2), (70, 50, 0))
        col = (230, 190, 20) if c == 3 else (150, 110, 0)
        cv.paint(cv.m_rrect(cx - 1.4, y - h + 0.8, cx + 1.4, y + h - 0.8, 1.4), col)


def draw_glass_band(cv):
    y0, y1 = 232, 262
    cv.paint(cv.m_rect(54, y0, 266, y1), (20, 10, 10))
    cv.paint(cv.m_rect(55, y0 + 3, 265, y1 - 3), vgrad(y0 + 3, y1 - 3, [(0, (0, 120, 140)), (0.45, (120, 255, 255)),
                                                                         (0.6, (40, 230, 240)), (1, (0, 100, 120))]))
    for x in range(58, 264, 6):
        cv.paint(cv.m_rect(x, y0 + 3, x + 1, y1 - 3), (0, 90, 110))
    cv.paint(cv.m_rect(54, y0, 266, y0 + 3), vgrad(y0, y0 + 3, CHROME_V))
    cv.paint(cv.m_rect(54, y1 - 3, 266, y1), vgrad(y1 - 3, y1, CHROME_V))


def draw_side_panels(cv):
    for (x0, x1) in ((60, 104), (216, 260)):
        cv.paint(cv.m_poly(arch_pts(x0 - 2, x1 + 2, 266, 290, 362, 2.2)), (25, 15, 15))
        cv.paint(cv.m_poly(arch_pts(x0 - 1, x1 + 1, 267, 290, 361, 2.2)), vgrad(267, 361, CHROME_V))
        inner = cv.m_poly(arch_pts(x0 + 2, x1 - 2, 271, 292, 358, 2.2))
        cv.paint(inner, vgrad(271, 358, [(0, (0, 0, 90)), (1, (0, 0, 40))]))
        # bubble tubes
        for i, tx in enumerate(np.linspace(x0 + 9, x1 - 9, 4)):
            top = 282 if i in (1, 2) else 288
            tube = cv.m_rrect(tx - 3, top, tx + 3, 356, 3) * inner
            cv.paint(tube, hgrad(tx - 3, tx + 3, [(0, (0, 110, 140)), (0.4, (140, 255, 255)), (1, (0, 120, 150))]))
            rng = np.random.default_rng(int(tx))
            for y in rng.uniform(top + 4, 352, 5):
                cv.paint(cv.m_ellipse(tx + rng.uniform(-0.8, 0.8), y, 1.4, 1.4), (255, 255, 255))
        cv.paint(cv.m_rect(x0 + 2, 351, x1 - 2, 358), vgrad(351, 358, CHROME_V))


def draw_speaker(cv, state):
    x0, y0, x1, y1 = 112, 267, 205, 365
    cv.paint(cv.m_rect(x0, y0, x1, y1), wood_fill(cv))
    cv.paint(cv.m_rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 12), (25, 15, 15))
    cv.paint(cv.m_rrect(x0 + 2, y0 + 2, x1 - 2, y1 - 2, 11), vgrad(y0, y1, CHROME_V))
    cloth = cv.m_rrect(x0 + 6, y0 + 6, x1 - 6, y1 - 6, 8)
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    cv.paint(cloth, lambda X, Y, b: lerp((120, 0, 0), (60, 0, 0), np.clip(
        np.hypot(X - cx, Y - cy) / 55.0, 0, 1)))
    if state:
        # the cone pushes light through the cloth: a bright ring whose size
        # and strength follow the beat
        rad = (0, 14, 24, 33, 42)[state]
        power = (0, 0.8, 1.0, 0.9, 0.75)[state]

        def ring(X, Y, b):
            d = np.hypot(X - cx, (Y - cy) * 1.05)
            v = np.exp(-((d - rad) / 6.5) ** 2) * power + np.exp(-(d / (6 + rad * 0.35)) ** 2) * 0.6 * power
            return np.clip(v, 0, 1)
        X, Y = cv.coords(cloth.bbox)
        m = Mask(cloth.arr * ring(X, Y, cloth.bbox), cloth.bbox)
        cv.paint(m, (255, 200, 0))
        m2 = Mask(m.arr * np.clip(m.arr * 2 - 1, 0, 1), m.bbox)
        cv.paint(m2, (255, 255, 160))
    # horizontal chrome bars across the cloth
    for y in range(y0 + 12, y1 - 8, 7):
        cv.paint(cv.m_rect(x0 + 7, y, x1 - 7, y + 2.2) * cloth, vgrad(y, y + 2.2, [(0, (250, 250, 255)), (1, (110, 110, 120))]))
    # a chrome V emblem over the middle
    cv.paint(cv.m_line([(cx - 20, cy - 16), (cx, cy + 14), (cx + 20, cy - 16)], 5.0), (40, 30, 30))
    cv.paint(cv.m_line([(cx - 20, cy - 16), (cx, cy + 14), (cx + 20, cy - 16)], 3.2), (225, 225, 235))
    cv.paint(cv.m_ellipse(cx, cy - 22, 7, 7), (40, 30, 30))
    lamp = (255, 240, 60) if state in (2, 3) else ((255, 130, 0) if state else (190, 0, 0))
    cv.paint(cv.m_ellipse(cx, cy - 22, 5.5, 5.5), lamp)
    cv.paint(cv.m_ellipse(cx - 1.8, cy - 24, 1.6, 1.4), (255, 255, 255))


def draw_base(cv):
    cv.paint(cv.m_rrect(31, 358, 289, 381, 6), (25, 15, 15))
    cv.paint(cv.m_rrect(32, 359, 288, 380, 5), vgrad(359, 380, [(0, (255, 255, 255)), (0.35, (215, 215, 222)),
                                                               (0.7, (150, 150, 160)), (1, (80, 80, 90))]))
    cv.paint(cv.m_rect(36, 367, 284, 369), (200, 0, 0))


def draw_foot(cv, side, k):
    """side -1 = left foot (toe points left), +1 = right foot."""
    ang = (0.0, 9.0, 18.0, 27.0)[k]
    legx = 96.0 if side < 0 else 224.0
    L = legx
    ankle = (legx, 394.5)      # where the fixed post enters the shoe
    sole = [(L - 33, 406), (L - 30, 409.5), (L + 10, 409.5), (L + 11, 405), (L - 33, 404)]
    a = math.radians(ang) * (1 if side < 0 else -1)

    def turn(x, y):
        # shoe drawn pointing left (toe at smaller x), mirrored for the right foot,
        # turned about the ankle so the toe lifts
        lx = 2 * legx - x if side > 0 else x
        dx, dy = lx - ankle[0], y - ankle[1]
        return (ankle[0] + dx * math.cos(a) - dy * math.sin(a), ankle[1] + dx * math.sin(a) + dy * math.cos(a))
    # the heel stays on the floor: the shoe rides up the post as the toe lifts
    lift = max(turn(x, y)[1] for x, y in sole) - 409.5

    def R(x, y):
        tx, ty = turn(x, y)
        return (tx, ty - lift)

    def shoe_poly(pts):
        return cv.m_poly([R(x, y) for x, y in pts])

    def ell(cx, cy, rx, ry, n=40):
        return [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n)) for i in range(n)]
    upper = ell(L - 12, 399, 21.5, 9.5)
    toe = ell(L - 24, 401, 10.5, 7.2)
    cv.paint(shoe_poly(upper), (25, 10, 10))
    cv.paint(shoe_poly(ell(L - 12, 399, 20.5, 8.6)), lambda X, Y, b: lerp((255, 0, 0), (150, 0, 0), np.clip((Y - 398) / 10.0, 0, 1)))
    cv.paint(shoe_poly(toe), (25, 10, 10))
    cv.paint(shoe_poly(ell(L - 24, 401, 9.6, 6.4)), (245, 245, 240))
    cv.paint(shoe_poly(ell(L - 26, 399, 4, 2)), (255, 255, 255))
    cv.paint(shoe_poly(ell(L - 6, 395, 6, 2.5)), (255, 90, 90))
    # laces
    for i in range(3):
        cv.paint(shoe_poly([(L - 8 + i * 3.5, 391.5), (L - 6.5 + i * 3.5, 391.5), (L - 9 + i * 3.5, 396), (L - 10.5 + i * 3.5, 396)]), (255, 255, 255))
    cv.paint(shoe_poly(sole), (15, 15, 15))
    # stubby chrome leg, fixed to the cabinet, straight down into the shoe
    ay = R(legx, 394)[1]
    cv.paint(cv.m_rect(legx - 6, 379, legx + 6, ay), (30, 24, 24))
    cv.paint(cv.m_rect(legx - 5, 379, legx + 5, ay), hgrad(legx - 5, legx + 5, CHROME))
    cv.paint(cv.m_rect(legx - 7, 381, legx + 7, 384), vgrad(381, 384, CHROME_V))
    cv.paint(shoe_poly(ell(L, 394.5, 7.5, 2.6)), (25, 10, 10))
    cv.paint(shoe_poly(ell(L, 394.5, 6.5, 1.8)), (200, 200, 208))


def draw_face(cv, st):
    draw_wall_and_floor(cv)
    # feet stand behind the plinth's lower edge
    draw_foot(cv, -1, st["lfoot"])
    draw_foot(cv, +1, st["rfoot"])
    draw_cabinet(cv)
    draw_deck(cv, st)
    draw_panel(cv, st)
    draw_glass_band(cv)
    draw_side_panels(cv)
    draw_speaker(cv, st["speaker"])
    draw_base(cv)


def render_face(x0=0, y0=0, w=FACE_W, h=FACE_H, **changes):
    st = dict(IDLE)
    st.update(changes)
    cv = Canvas(x0, y0, w, h, full=(FACE_W, FACE_H))
    draw_face(cv, st)
    return cv.to_indices()


# ---------------------------------------------------------------------------
# Actors
# ---------------------------------------------------------------------------

def sprite_canvas(w, h):
    return Canvas(0, 0, w, h)


def make_spider():
    w, h = 67, 43
    cv = sprite_canvas(w, h)
    cx, cy = 31.5, 22.0
    # legs: four a side, knees up, feet spread
    for side in (-1, 1):
        for i in range(4):
            root = (cx + side * 7.5, cy - 4 + i * 3.2)
            knee = (cx + side * (17 + i * 1.2), cy - 12 + i * 4.5 - (1.5 if i == 0 else 0))
            foot = (cx + side * (24.5 + (i % 2) * 3 + i * 0.8), cy - 1 + i * 4.4)
            cv.paint(cv.m_line([root, knee, foot], 2.1), (20, 0, 30))
            cv.paint(cv.m_ellipse(foot[0], foot[1] + 0.5, 1.6, 1.2), (20, 0, 30))
    # round body
    cv.paint(cv.m_ellipse(cx, cy, 11.5, 10.8), (10, 0, 20))
    cv.paint(cv.m_ellipse(cx, cy, 10.4, 9.7), lambda X, Y, b: lerp((150, 20, 170), (50, 0, 70),
                                                                   np.clip(np.hypot(X - cx + 4, Y - cy + 4) / 15.0, 0, 1)))
    cv.paint(cv.m_ellipse(cx - 5, cy - 6, 2.6, 1.6), (210, 150, 230))
    # big eyes, looking down at the jukebox
    for ex in (cx - 4.6, cx + 4.6):
        cv.paint(cv.m_ellipse(ex, cy - 0.5, 4.0, 4.6), (20, 0, 20))
        cv.paint(cv.m_ellipse(ex, cy - 0.5, 3.2, 3.8), (200, 200, 200))
        cv.paint(cv.m_ellipse(ex + 0.4, cy + 0.9, 1.9, 2.2), (0, 0, 0))
        cv.paint(cv.m_ellipse(ex - 0.5, cy + 0.2, 0.7, 0.7), (192, 192, 192))
    # smile and cheeks
    cv.paint(cv.m_arc(cx, cy + 4.6, 3.6, 2.2, 20, 160, 1.0), (255, 90, 120))
    cv.paint(cv.m_ellipse(cx - 8.2, cy + 4.3, 1.6, 1.1), (255, 60, 160))
    cv.paint(cv.m_ellipse(cx + 8.2, cy + 4.3, 1.6, 1.1), (255, 60, 160))
    idx = cv.to_indices(sprite=True)
    idx[:7, :] = WHITE_INDEX
    idx[36:, :] = WHITE_INDEX
    top = next(y for y in range(h) if idx[y, 31] != WHITE_INDEX and y >= 7)
    idx[0:top, 31] = 0
    return idx


def two_bone(h, f, l1, l2, forward=1):
    dx, dy = f[0] - h[0], f[1] - h[1]
    d = min(math.hypot(dx, dy), l1 + l2 - 1e-3)
    a = math.atan2(dy, dx)
    cosb = (l1 * l1 + d * d - l2 * l2) / (2 * l1 * d)
    b = math.acos(max(-1, min(1, cosb)))
    ang = a - forward * b
    return (h[0] + l1 * math.cos(ang), h[1] + l1 * math.sin(ang))


def make_man(frame):
    """Dapper dancer strutting to the right, twirling a cane: 16 frames for two
    steps and one turn of the cane. He moves 2 pixels a frame, so the foot on
    the ground slides back 2 pixels a frame and stays put on the floor. On the
    first step he snaps his fingers high, on the second he tips his hat."""
    w, h = 55, 65
    cv = sprite_canvas(w, h)
    t = frame / 16.0
    ground = 62.5
    bob = -1.6 * math.cos(4 * math.pi * t) - 0.4
    hip = (22.0, 39.5 + bob)
    lean = 1.5

    def foot_at(p):
        if p < 0.5:
            return (hip[0] + 8.0 - 32.0 * p, ground), 0.0
        u = (p - 0.5) * 2
        return (hip[0] - 8.0 + 16.0 * u, ground - 7.0 * math.sin(math.pi * u)), -18 * math.sin(math.pi * u)

    neck = (hip[0] + lean + 1.0, hip[1] - 17.0)
    head = (neck[0] + 1.2, neck[1] - 6.0)
    legs = []
    for p in (t % 1.0, (t + 0.5) % 1.0):
        (fx, fy), tilt = foot_at(p)
        ankle = (fx, fy - 2.2)
        knee = two_bone(hip, ankle, 11.6, 11.6, forward=1)
        legs.append((ankle, knee, tilt, p))
    # far leg first, so the near leg overlaps
    for i, (ankle, knee, tilt, p) in enumerate(legs):
        cv.paint(cv.m_line([hip, knee, ankle], 3.6 if i else 3.2), 0)
        a = math.radians(tilt)
        toe = (ankle[0] + 5.5 * math.cos(a), ankle[1] + 1.8 + 5.5 * math.sin(a))
        heel = (ankle[0] - 1.8, ankle[1] + 1.8)
        cv.paint(cv.m_line([heel, toe], 3.2), 0)
    # body: jacket flaring at the hips
    cv.paint(cv.m_poly([(neck[0] - 4.2, neck[1] + 1), (neck[0] + 4.2, neck[1] + 1),
                        (hip[0] + 5.4, hip[1] + 2.5), (hip[0] - 5.6, hip[1] + 2.5)]), 0)
    shoulder = (neck[0], neck[1] + 2.5)
    # cane hand out in front at the hip, the cane turning once in the 16 frames
    hand_c = (hip[0] + 11.0, hip[1] - 4.0 + 0.8 * math.sin(2 * math.pi * t))
    el_c = (shoulder[0] + 5.5, shoulder[1] + 8.0)
    cv.paint(cv.m_line([shoulder, el_c, hand_c], 3.0), 0)
    spin = 2 * math.pi * t + 0.6
    cx_, cy_ = math.cos(spin), math.sin(spin) * 0.92
    tip = (hand_c[0] + 10.0 * cx_, hand_c[1] + 10.0 * cy_)
    grip = (hand_c[0] - 7.0 * cx_, hand_c[1] - 7.0 * cy_)
    cv.paint(cv.m_line([tip, grip], 2.0), 0)
    # the crook: a little hook turned back from the grip end
    nx, ny = -cy_, cx_
    hook = [grip, (grip[0] - 2.2 * cx_ + 1.2 * nx, grip[1] - 2.2 * cy_ + 1.2 * ny),
            (grip[0] - 1.6 * cx_ + 3.6 * nx, grip[1] - 1.6 * cy_ + 3.6 * ny),
            (grip[0] + 0.6 * cx_ + 4.2 * nx, grip[1] + 0.6 * cy_ + 4.2 * ny)]
    cv.paint(cv.m_line(hook, 2.0), 0)
    cv.paint(cv.m_ellipse(hand_c[0], hand_c[1], 2.2, 2.2), 0)
    # the other arm: a finger snap high on the first step, a tip of the hat on
    # the second
    hat_lift = 0.0
    rest = (shoulder[0] - 4.5, shoulder[1] + 15.5)          # hanging, a little behind
    swing = math.sin(2 * math.pi * t)                         # 0 -> 1 -> 0 -> -1 -> 0
    if t < 0.5:
        goal = (head[0] + 14.0, head[1] - 11.0)             # fingers snapping up high
    else:
        goal = (head[0] + 3.0, head[1] - 9.0)               # at the hat's brim
    lift = abs(swing) ** 0.8
    hand = (rest[0] + (goal[0] - rest[0]) * lift, rest[1] + (goal[1] - rest[1]) * lift)
    el = two_bone(shoulder, hand, 9.0, 8.5, forward=-1)
    if t >= 0.5:
        hat_lift = 3.5 * max(0.0, lift - 0.45) / 0.55
    cv.paint(cv.m_line([shoulder, el, hand], 3.0), 0)
    cv.paint(cv.m_ellipse(hand[0], hand[1], 2.2, 2.2), 0)
    # head with a boater hat, tilted with the beat
    cv.paint(cv.m_ellipse(head[0], head[1], 4.8, 5.2), 0)
    cv.paint(cv.m_ellipse(head[0] + 4.2, head[1] + 0.8, 1.6, 1.3), 0)   # nose
    tipa = 0.12 * math.sin(4 * math.pi * t) - 0.25 * hat_lift / 3.5
    hx, hy = head[0], head[1] - 4.2 - hat_lift

    def rot(px, py):
        return (hx + px * math.cos(tipa) - py * math.sin(tipa), hy + px * math.sin(tipa) + py * math.cos(tipa))
    cv.paint(cv.m_poly([rot(-8, 0), rot(8.5, 0), rot(8.5, 1.6), rot(-8, 1.6)]), 0)
    cv.paint(cv.m_poly([rot(-4.8, 0.5), rot(5, 0.5), rot(4.6, -5.2), rot(-4.4, -5.2)]), 0)
    mono = cv.to_mono()
    # hatband and shirt front as see-through lines for some detail
    hb = Canvas(0, 0, w, h)
    hb.paint(hb.m_line([rot(-4.3, -1.6), rot(4.6, -1.6)], 1.0), 0)
    hb.paint(hb.m_line([(neck[0] + 0.5, neck[1] + 2), (neck[0] + 1.5, neck[1] + 9)], 1.0), 0)
    mono &= ~hb.to_mono(0.6)
    mono[:, :2] = False
    mono[:, -1:] = False
    return drop_specks(mono, 4)


def worm_path(k):
    """Inchworm frame k: head fixed on the ground while the tail draws up
    (k rising), tail fixed while the head reaches out (k falling)."""
    xh, xt = 10.0 + 2 * k, 68.0 - 2 * k
    ground = 52.0
    length = 62.0

    def pts_for(A):
        pts = []
        for i in range(81):
            s = i / 80.0
            x = xh + (xt - xh) * s
            u = min(1, max(0, (s - 0.18) / 0.64))
            y = ground - A * math.sin(math.pi * u) ** 1.6
            pts.append((x, y))
        return pts

    def plen(p):
        return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(p, p[1:]))
    lo, hi = 0.0, 40.0
    for _ in range(40):
        mid = (lo + hi) / 2
        if plen(pts_for(mid)) < length:
            lo = mid
        else:
            hi = mid
    return pts_for((lo + hi) / 2)


def make_worm(k):
    """Facing left; mirror for the right-facing set."""
    w, h = 75, 60
    cv = sprite_canvas(w, h)
    pts = worm_path(k)
    n = 11
    idxs = [int(round(i * (len(pts) - 1) / (n - 1))) for i in range(n)]
    # body segments from the tail forward so the front overlaps
    for j, pi in reversed(list(enumerate(idxs))):
        if j == 0:
            continue
        x, y = pts[pi]
        r = 5.6 - 2.0 * (j / (n - 1)) ** 2
        cv.paint(cv.m_ellipse(x, y, r + 0.8, r + 0.8), (0, 60, 0))
        col = (40, 220, 40) if j % 2 else (0, 170, 20)
        cv.paint(cv.m_ellipse(x, y, r, r), lambda X, Y, b, col=col, x=x, y=y, r=r: lerp(
            (min(255, col[0] + 120), 255, min(255, col[2] + 80)), col, np.clip(np.hypot(X - x + r * 0.4, Y - y + r * 0.5) / r, 0, 1)))
        if j % 2 == 0:
            cv.paint(cv.m_ellipse(x, y - r * 0.45, 1.2, 1.0), (255, 240, 0))
        # little legs under the segments that touch the ground
        if y > 49 and j % 2 == 1:
            cv.paint(cv.m_line([(x - 1, y + r - 0.5), (x - 2, y + r + 2.2)], 1.4), (0, 90, 0))
    # head
    hx, hy = pts[0][0] - 1.0, pts[0][1] - 4.0
    cv.paint(cv.m_line([(hx + 2, hy - 6), (hx + 0, hy - 13), (hx - 3, hy - 15)], 1.2), (0, 80, 0))
    cv.paint(cv.m_line([(hx + 5, hy - 5), (hx + 6, hy - 12), (hx + 4, hy - 15)], 1.2), (0, 80, 0))
    cv.paint(cv.m_ellipse(hx - 3, hy - 15, 1.8, 1.8), (255, 0, 0))
    cv.paint(cv.m_ellipse(hx + 4, hy - 15, 1.8, 1.8), (255, 0, 0))
    cv.paint(cv.m_ellipse(hx, hy, 8.2, 7.8), (0, 60, 0))
    cv.paint(cv.m_ellipse(hx, hy, 7.4, 7.0), lambda X, Y, b: lerp((190, 255, 150), (40, 200, 40),
                                                                 np.clip(np.hypot(X - hx + 3, Y - hy + 3) / 9.0, 0, 1)))
    # eye looking ahead (left), cheek and grin
    cv.paint(cv.m_ellipse(hx - 2.2, hy - 2.0, 3.0, 3.4), (0, 40, 0))
    cv.paint(cv.m_ellipse(hx - 2.2, hy - 2.0, 2.3, 2.7), (200, 200, 200))
    cv.paint(cv.m_ellipse(hx - 3.2, hy - 1.6, 1.3, 1.7), (0, 0, 0))
    cv.paint(cv.m_ellipse(hx + 2.6, hy + 2.4, 1.7, 1.1), (255, 80, 120))
    cv.paint(cv.m_arc(hx - 3.5, hy + 2.2, 3.0, 2.2, 40, 150, 1.0), (0, 60, 0))
    idx = cv.to_indices(sprite=True)
    idx[:, :2] = WHITE_INDEX
    idx[:, -2:] = WHITE_INDEX
    return idx


def make_whale(k):
    """Swimming left; k = 0..11 runs the tail from up to down, which the
    back-and-forth playback turns into a steady beat."""
    w, h = 110, 85
    cv = sprite_canvas(w, h)
    th = -1.0 + 2.0 * k / 11.0
    th = math.sin(th * math.pi / 2)          # ease at the ends of the stroke
    bob = 1.5 * th
    cy = 56.0 + bob

    nose, stock = 5.0, 86.0

    def mid(x):     # the spine: level through the head, rising gently to the tail
        u = min(1.0, max(0.0, (x - nose) / (stock - nose)))
        return cy + 1.5 - 7.0 * u ** 2.2

    def swell(x, front, tail, inset=0.0):
        """0..1 thickness along the body: a round forehead, the fullest part just
        behind the eye, then a long easy taper into a slim tail stock."""
        u = (x - nose - inset) / (stock - nose - inset)
        if u <= 0:
            return 0.0
        if u < front:
            return math.sqrt(max(0.0, 1 - (1 - u / front) ** 2))
        v = min(1.0, (u - front) / (1 - front))
        return 1 - (1 - tail) * (v * v * (3 - 2 * v)) ** 0.85

    def top(x, inset=0.0):
        return mid(x) - max(0.0, 24.0 * swell(x, 0.36, 0.17, inset) - inset)

    def bot(x, inset=0.0):
        return mid(x) + max(0.0, 17.0 * swell(x, 0.26, 0.2, inset) - inset)

    def bend(x, y):  # the back third follows the tail stroke
        u = max(0.0, (x - 50) / 36.0)
        return y + th * 9.0 * u * u

    def outline_pts(inset=0.0):
        xs = np.linspace(nose + inset, stock, 90)
        up = [(x, bend(x, top(x, inset))) for x in xs]
        lo = [(x, bend(x, bot(x, inset))) for x in xs[::-1]]
        return up, lo

    upper, lower = outline_pts()
    body = upper + lower
    # tail flukes at the end of the stock
    tx, ty = stock, bend(stock, mid(stock))
    ang = th * 0.55 - 0.12
    ca, sa = math.cos(ang), math.sin(ang)

    def F(px, py):
        return (tx + px * ca - py * sa, ty + px * sa + py * ca)
    fluke = [F(-4, -2.6), F(5, -9), F(11, -15.5), F(17, -18.5), F(16, -11), F(11, -3), F(9, 0),
             F(11, 3), F(16, 11), F(17, 18.5), F(11, 15.5), F(5, 9), F(-4, 2.6)]
    outline = (0, 0, 60)
    cv.paint(cv.m_poly(fluke), outline)
    cv.paint(cv.m_poly([F(-3, -1.6), F(5.5, -7.8), F(11.2, -14.2), F(15.8, -16.8), F(15, -10.6), F(10, -2.6),
                        F(8, 0), F(10, 2.6), F(15, 10.6), F(15.8, 16.8), F(11.2, 14.2), F(5.5, 7.8),
                        F(-3, 1.6)]), (20, 40, 200))
    cv.paint(cv.m_poly(body), outline)
    iu, il = outline_pts(1.0)
    shrink = iu + il
    cv.paint(cv.m_poly(shrink), lambda X, Y, b: lerp((40, 70, 230), (0, 0, 140), np.clip((Y - (cy - 22)) / 32.0, 0, 1)))
    # pale belly with grooves
    belly = cv.m_poly([(x, y) for x, y in lower if x < 72] + [(72, bend(72, mid(72) + 2)), (40, mid(40) + 5), (10, mid(10) + 5)])
    cv.paint(belly * cv.m_poly(shrink), (150, 210, 230))
    for i in range(4):
        yy = 7 + i * 2.6
        xs_g = np.linspace(12 + i * 2.5, 54 - i * 4, 12)
        cv.paint(cv.m_line([(x, bend(x, mid(x) + yy)) for x in xs_g], 0.7) * cv.m_poly(shrink), (60, 120, 200))
    # flipper, paddling with the stroke
    fa = math.radians(30 + 25 * th)
    fx, fy = 36.0, cy + 8
    cv.paint(cv.m_poly([(fx - 4, fy - 2), (fx + 4, fy - 1),
                        (fx + 14 * math.cos(fa) + 2, fy + 14 * math.sin(fa)),
                        (fx + 14 * math.cos(fa) - 3, fy + 14 * math.sin(fa) + 1)]), (0, 0, 110))
    # face
    cv.paint(cv.m_ellipse(21, cy - 3, 3.6, 3.8), (0, 0, 30))
    cv.paint(cv.m_ellipse(21, cy - 3, 2.8, 3.0), (220, 220, 220))
    cv.paint(cv.m_ellipse(20.2, cy - 2.6, 1.6, 2.0), (0, 0, 0))
    cv.paint(cv.m_ellipse(19.6, cy - 3.6, 0.6, 0.6), (200, 200, 200))
    cv.paint(cv.m_arc(15, cy + 1.0, 9.5, 4.2, 15, 115, 1.1), (0, 0, 50))
    cv.paint(cv.m_ellipse(26, cy + 2.8, 2.2, 1.3), (255, 100, 200))
    # blowhole spout: grows over the second half of the stroke
    sp = max(0.0, (k - 3) / 8.0)
    if sp > 0:
        bx, by = 30.0, top(30) + bob * 0 + 1
        hgt = 4 + 20 * sp
        cv.paint(cv.m_poly([(bx - 1.6, by), (bx + 1.6, by), (bx + 2.6, by - hgt), (bx - 2.6, by - hgt)]), (0, 200, 230))
        for j, (ox, oy) in enumerate(((-7, -3), (-4, -7), (3, -6), (7, -2), (0, -9), (-9, 2), (9, 3))):
            r = 1.6 + 1.2 * sp
            cv.paint(cv.m_ellipse(bx + ox * sp * 1.2, by - hgt + oy * sp * 0.9, r, r), (0, 230, 255))
        cv.paint(cv.m_line([(bx - 0.5, by - 1), (bx - 0.5, by - hgt + 2)], 0.8), (192, 192, 192))
    idx = cv.to_indices(sprite=True)
    idx[:, -3:] = WHITE_INDEX
    return idx


def note_shapes(cv, heads, stem_h, beam=True, flag=False, open_head=False, col=0, bold=0):
    """Quarter/eighth notes: heads [(x, y)] with stems up; bold=1 gives a flag
    heavy enough to stay in one piece at one bit a pixel."""
    for (x, y) in heads:
        cv.paint(cv.m_poly(ellipse_rot(x, y, 5.6, 3.9, -25)), col)
    tops = []
    for (x, y) in heads:
        sx = x + 4.6
        cv.paint(cv.m_line([(sx, y - 1), (sx, y - stem_h)], 1.8, round_caps=False), col)
        tops.append((sx, y - stem_h))
    if beam and len(tops) > 1:
        (ax, ay), (bx, by) = tops[0], tops[-1]
        cv.paint(cv.m_poly([(ax - 0.9, ay), (bx + 0.9, by), (bx + 0.9, by + 4.2), (ax - 0.9, ay + 4.2)]), col)
    if flag:
        sx, sy = tops[0]
        cv.paint(cv.m_line([(sx - 0.5 * bold, sy), (sx + 4, sy + 4), (sx + 7, sy + 9), (sx + 5, sy + 14)],
                           2.0 + 0.4 * bold), col)
    return tops


def ellipse_rot(cx, cy, rx, ry, deg, n=36):
    a = math.radians(deg)
    out = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        out.append((cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a)))
    return out


def rotated_mono(draw_fn, w, h, deg, cx, cy, dy=0.0):
    """Draw at 4x on a big canvas, rotate about (cx, cy), shift, reduce."""
    big = Canvas(0, 0, w, h)
    draw_fn(big)
    img = Image.fromarray((big.a * 255).astype(np.uint8), "L")
    img = img.rotate(deg, resample=Image.BICUBIC, center=(cx * S, cy * S), translate=(0, dy * S))
    a = np.asarray(img, dtype=np.float32).reshape(h, S, w, S).mean(axis=(1, 3)) / 255.0
    return a >= 0.5


def make_note(k):
    w, h = 75, 50
    deg = (-10.0, -3.5, 3.5, 10.0)[k]
    dy = (1.5, -0.5, -1.5, 0.5)[k]

    def draw(cv):
        note_shapes(cv, [(22, 39), (49, 35)], 28)
    mono = rotated_mono(draw, w, h, deg, 36, 25, dy)
    mono[:, :1] = False
    mono[:, -1:] = False
    return mono


def drop_specks(mono, smallest=6):
    """Clear black islands of fewer than `smallest` pixels (eight-connected)."""
    h, w = mono.shape
    seen = np.zeros_like(mono)
    out = mono.copy()
    for y0, x0 in zip(*np.nonzero(mono)):
        if seen[y0, x0]:
            continue
        stack, part = [(y0, x0)], []
        seen[y0, x0] = True
        while stack:
            y, x = stack.pop()
            part.append((y, x))
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    yy, xx = y + dy, x + dx
                    if 0 <= yy < h and 0 <= xx < w and mono[yy, xx] and not seen[yy, xx]:
                        seen[yy, xx] = True
                        stack.append((yy, xx))
        if len(part) < smallest:
            for y, x in part:
                out[y, x] = False
    return out


def make_bounce(k):
    """Five frames played forth and back, each end held for two ticks: half the
    notes land in frame 0 and hang at the top in frame 4, the others the other
    way round, so every note makes a whole hop both ways with no jump."""
    w, h = 130, 51
    s = k / 4.0
    cv = Canvas(0, 0, w, h)
    kinds = ["eighth", "pair", "quarter", "eighth", "pair"]
    xs = [12, 31, 63, 85, 104]
    heights = [15.0, 12.0, 16.0, 13.0, 14.0]
    ground = 47.0
    for i, (kind, x) in enumerate(zip(kinds, xs)):
        t = s if i % 2 == 0 else 1.0 - s           # 0 on the ground, 1 at the top
        hop = 1.0 - (1.0 - t) ** 2                  # fast off the ground, slow at the top
        lift = heights[i] * hop
        landed = t == 0.0
        flying = 0.0 < t < 1.0
        sy = 0.84 if landed else (1.07 if flying else 1.0)   # squash, stretch in flight
        base = ground - lift
        stem = 24.0 * sy
        head = base - 3.5 * sy
        if kind == "pair":
            note_shapes(cv, [(x, head), (x + 16, base - 6 * sy)], stem)
        elif kind == "eighth":
            note_shapes(cv, [(x, head)], stem, beam=False, flag=True, bold=1)
        else:
            note_shapes(cv, [(x, head)], stem, beam=False)
        if landed:   # dust kicked up either side of the landing
            right = x + (24 if kind == "pair" else 8)
            for sx in (-1, 1):
                px = x - 7 if sx < 0 else right
                cv.paint(cv.m_line([(px, ground + 1), (px + 4 * sx, ground - 4)], 1.8), 0)
    mono = cv.to_mono()
    mono[:, :1] = False
    mono[:, -1:] = False
    return drop_specks(mono)


# ---------------------------------------------------------------------------
# Playlist editor skin
# ---------------------------------------------------------------------------

PL_W, PL_H = 355, 332
PL_BUTTONS = [  # name, label, top, jewel colour
    ("SELECTALL", "Select All", 54, (255, 230, 0)),
    ("CLEARALL", "Clear All", 80, (255, 230, 0)),
    ("ADD", "Add", 107, (0, 230, 0)),
    ("REMOVE", "Remove", 133, (0, 230, 0)),
    ("LOAD", "Load", 160, (0, 220, 255)),
    ("SAVE", "Save", 186, (0, 220, 255)),
    ("OK", "OK", 213, (255, 0, 0)),
    ("CANCEL", "Cancel", 240, (255, 0, 0)),
]
PL_BTN_X, PL_BTN_W, PL_BTN_H = 224, 91, 26
SHUF_X, SHUF_Y, SHUF_W, SHUF_H = 55, 290, 118, 28


def pill_button(cv, x0, y0, x1, y1, label, jewel, down, lamp=None, label_size=10.0):
    o = 1 if down else 0
    cv.paint(cv.m_rrect(x0, y0, x1, y1, 7), (20, 10, 10))
    if down:
        cv.paint(cv.m_rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 6), vgrad(y0, y1, [(0, (90, 90, 100)), (0.5, (170, 170, 178)), (1, (235, 235, 240))]))
        cv.paint(cv.m_rrect(x0 + 1, y0 + 1, x1 - 1, y0 + 3.5, 3), (60, 60, 68))
    else:
        cv.paint(cv.m_rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 6), vgrad(y0, y1, [(0, (255, 255, 255)), (0.45, (215, 215, 222)),
                                                                             (0.55, (175, 175, 185)), (1, (120, 120, 130))]))
        cv.paint(cv.m_rrect(x0 + 4, y0 + 2, x1 - 4, y0 + 5, 2), (255, 255, 255))
    jx, jy = x0 + 10 + o, (y0 + y1) / 2.0 + o
    if jewel is not None:
        cv.paint(cv.m_ellipse(jx, jy, 4.4, 4.4), (30, 20, 20))
        col = jewel if down else tuple(c * 0.55 for c in jewel)
        cv.paint(cv.m_ellipse(jx, jy, 3.5, 3.5), col)
        if down:
            cv.paint(cv.m_ellipse(jx, jy, 2.0, 2.0), tuple(min(255, c + 120) for c in jewel))
        cv.paint(cv.m_ellipse(jx - 1.2, jy - 1.3, 1.0, 0.9), (255, 255, 255))
    tx = (x0 + x1) / 2.0 + 5 + o
    cv.paint(cv.m_text(tx, (y0 + y1) / 2.0 + 0.5 + o, label, label_size, "DejaVuSans-Bold.ttf"), (0, 0, 0))
    if lamp is not None:
        lx, ly = x1 - 13 + o, (y0 + y1) / 2.0 + o
        cv.paint(cv.m_ellipse(lx, ly, 5.2, 5.2), (30, 20, 20))
        if lamp:
            cv.paint(cv.m_ellipse(lx, ly, 4.3, 4.3), (255, 40, 0))
            cv.paint(cv.m_ellipse(lx, ly, 2.6, 2.6), (255, 255, 90))
        else:
            cv.paint(cv.m_ellipse(lx, ly, 4.3, 4.3), (110, 0, 0))
        cv.paint(cv.m_ellipse(lx - 1.5, ly - 1.6, 1.1, 1.0), (255, 255, 255))


def draw_playlist(cv, pressed=None, shuffle_on=False):
    # wooden board with a chrome rim
    cv.paint(cv.m_all(), (20, 10, 10))
    cv.paint(cv.m_rrect(1, 1, PL_W - 1, PL_H - 1, 10), vgrad(0, PL_H, CHROME_V))
    cv.paint(cv.m_rrect(5, 5, PL_W - 5, PL_H - 5, 8), (30, 14, 8))
    cv.paint(cv.m_rrect(6, 6, PL_W - 6, PL_H - 6, 7), wood_fill(cv))
    # marquee with the title
    cv.paint(cv.m_rrect(38, 9, 318, 46, 17), (30, 14, 8))
    cv.paint(cv.m_rrect(39, 10, 317, 45, 16), vgrad(10, 45, CHROME_V))
    glass = cv.m_rrect(43, 14, 313, 41, 13)
    cv.paint(glass, vgrad(14, 41, [(0, (255, 120, 0)), (0.35, (255, 240, 110)), (0.65, (255, 200, 0)), (1, (220, 40, 0))]))
    for i in range(9):
        x = 58 + i * 30
        cv.paint(cv.m_rect(x, 14, x + 1, 41) * glass, (255, 150, 0))
    cv.paint(cv.m_text(179, 29, "Tumbly's Playlist", 17, "DejaVuSerif-BoldItalic.ttf"), (90, 0, 0))
    cv.paint(cv.m_text(178, 28, "Tumbly's Playlist", 17, "DejaVuSerif-BoldItalic.ttf"), (210, 0, 0))
    # list bezel (the list itself is a control laid over the white area)
    cv.paint(cv.m_rrect(33, 75, 197, 281, 6), (30, 14, 8))
    cv.paint(cv.m_rrect(34, 76, 196, 280, 6), vgrad(76, 280, CHROME_V))
    cv.paint(cv.m_rect(39, 81, 191, 275), (60, 60, 70))
    cv.paint(cv.m_rect(41, 83, 189, 273), (255, 255, 255))
    # button column backplate
    cv.paint(cv.m_rrect(216, 48, 322, 272, 8), (30, 14, 8))
    cv.paint(cv.m_rrect(217, 49, 321, 271, 8), vgrad(49, 271, CHROME_V))
    cv.paint(cv.m_rrect(220, 51, 318, 269, 6), vgrad(51, 269, [(0, (110, 0, 0)), (1, (60, 0, 0))]))
    for name, label, top, jewel in PL_BUTTONS:
        pill_button(cv, PL_BTN_X + 1, top + 1, PL_BTN_X + PL_BTN_W - 2, top + PL_BTN_H - 1,
                    label, jewel, pressed == name)
    # shuffle switch
    cv.paint(cv.m_rrect(SHUF_X - 4, SHUF_Y - 4, SHUF_X + SHUF_W + 3, SHUF_Y + SHUF_H + 3, 10), (30, 14, 8))
    cv.paint(cv.m_rrect(SHUF_X - 3, SHUF_Y - 3, SHUF_X + SHUF_W + 2, SHUF_Y + SHUF_H + 2, 9), vgrad(SHUF_Y - 3, SHUF_Y + SHUF_H + 2, CHROME_V))
    pill_button(cv, SHUF_X + 1, SHUF_Y + 1, SHUF_X + SHUF_W - 2, SHUF_Y + SHUF_H - 2,
                "Shuffle " + ("on" if shuffle_on else "off"), None, pressed == "SHUFFLE", lamp=shuffle_on, label_size=10.5)
    # a little record and notes for decoration in the corner
    rx, ry = 266, 300
    cv.paint(cv.m_ellipse(rx, ry, 22, 22), (10, 10, 14))
    for r in (18, 14, 10):
        cv.paint(cv.m_arc(rx, ry, r, r, 0, 360, 0.6), (70, 70, 80))
    cv.paint(cv.m_poly([(rx - 6, ry - 20), (rx + 6, ry - 20), (rx + 1, ry - 2), (rx - 1, ry - 2)]), (90, 90, 100))
    cv.paint(cv.m_ellipse(rx, ry, 7, 7), (220, 0, 0))
    cv.paint(cv.m_ellipse(rx, ry, 1.5, 1.5), (230, 230, 230))
    note_shapes(cv, [(300, 306), (318, 300)], 19, col=(255, 230, 0))
    note_shapes(cv, [(230, 318)], 16, beam=False, flag=True, col=(255, 230, 0))


def render_playlist(x0=0, y0=0, w=PL_W, h=PL_H, **kw):
    cv = Canvas(x0, y0, w, h, full=(PL_W, PL_H))
    draw_playlist(cv, **kw)
    return cv.to_indices()


def make_record_marks():
    cv = Canvas(0, 0, 10, 10)
    cv.paint(cv.m_all(), (255, 255, 255))
    cv.paint(cv.m_ellipse(5, 5, 4.9, 4.9), (0, 0, 0))
    cv.paint(cv.m_arc(5, 5, 3.4, 3.4, 200, 290, 0.6), (128, 128, 128))
    cv.paint(cv.m_ellipse(5, 5, 1.9, 1.9), (255, 0, 0))
    rec = cv.to_indices()
    rec[5, 5] = WHITE_INDEX if rec[5, 5] == 9 else rec[5, 5]
    cv = Canvas(0, 0, 10, 10)
    cv.paint(cv.m_all(), (255, 255, 255))
    cv.paint(cv.m_arc(5, 5, 4.0, 4.0, 0, 360, 1.0), (128, 128, 128))
    blank = cv.to_indices()
    return rec, blank


# ---------------------------------------------------------------------------
# Cursors and icon
# ---------------------------------------------------------------------------

def make_cursor_coin():
    w = h = 32
    cv = Canvas(0, 0, w, h)
    cx, cy, r = 14.0, 16.0, 14.0   # left edge at the hot spot (0, 16)
    cv.paint(cv.m_ellipse(cx, cy, r, r), (0, 0, 0))
    cv.paint(cv.m_ellipse(cx, cy, r - 1.6, r - 1.6), (255, 255, 255))
    cv.paint(cv.m_arc(cx, cy, r - 3.6, r - 3.6, 0, 360, 1.0), (0, 0, 0))
    cv.paint(cv.m_text(cx + 0.3, cy + 0.4, "5\u00a2", 11, "DejaVuSans-Bold.ttf"), (0, 0, 0))
    for i in range(24):   # milled edge
        a = 2 * math.pi * i / 24
        cv.paint(cv.m_line([(cx + (r - 1.4) * math.cos(a), cy + (r - 1.4) * math.sin(a)),
                            (cx + (r - 2.6) * math.cos(a), cy + (r - 2.6) * math.sin(a))], 0.6), (0, 0, 0))
    rgb, a = cv.resolve()
    lum = rgb.mean(axis=2)
    out = np.zeros((h, w, 4), np.uint8)
    opaque = a >= 0.5
    white = lum >= 128
    out[opaque & white] = (255, 255, 255, 255)
    out[opaque & ~white] = (0, 0, 0, 255)
    out[16, 0] = (0, 0, 0, 255)
    return Image.fromarray(out, "RGBA")


def icon_shapes():
    """The icon's drawing in the 32-unit box of ICO_ONE, as (kind, geometry,
    colour) entries painted in order; every raster size and the SVG come from
    it (tools/make_icons.py)."""
    def outline(d):
        """The cabinet's outline moved d units inwards: sides and arch."""
        pts = [(4 + d, 30 + d)]
        for i in range(21):
            t = math.pi * i / 20
            pts.append((16 - (12 - d) * math.cos(t), 12 + d - 11 * math.sin(t) ** 0.7))
        return pts + [(28 - d, 30 + d)]

    shapes = [
        ("poly", outline(0), (30, 10, 0)),
        ("poly", outline(1), (160, 70, 10)),
        ("ring", (outline(1.2), outline(4.2)), (255, 200, 0)),   # the neon tube
        ("rrect", (9, 9, 23, 17, 3), (0, 90, 150)),
        ("ellipse", (16, 15, 5, 1.7), (0, 0, 0)),
        ("ellipse", (16, 15, 1.5, 0.7), (255, 0, 0)),
        ("rect", (9, 19, 23, 21), (255, 255, 255)),
        ("rect", (10, 22.5, 22, 28), (120, 0, 0)),
    ]
    for y in (23.5, 25.5, 27):
        shapes.append(("rect", (10, y, 22, y + 0.6), (200, 200, 200)))
    shapes.append(("rect", (3, 28, 29, 31), (200, 200, 210)))
    return shapes


def icon_canvas(size):
    """The icon painted on a size x size canvas, scaled from its 32-unit box."""
    k = size / 32.0
    cv = Canvas(0, 0, size, size)

    def pts(p):
        return [(x * k, y * k) for x, y in p]
    for kind, g, col in icon_shapes():
        if kind == "poly":
            m = cv.m_poly(pts(g))
        elif kind == "ring":
            m = cv.m_poly(pts(g[0])) - cv.m_poly(pts(g[1]))
        elif kind == "rect":
            m = cv.m_rect(*(v * k for v in g))
        elif kind == "rrect":
            m = cv.m_rrect(*(v * k for v in g))
        elif kind == "ellipse":
            m = cv.m_ellipse(*(v * k for v in g))
        else:
            raise ValueError(kind)
        cv.paint(m, col)
    return cv


def make_icon():
    w = h = 32
    rgb, a = icon_canvas(w).resolve()
    idx = DITHER_ALL.indices(rgb)
    out = np.zeros((h, w, 4), np.uint8)
    out[..., :3] = VGA[idx].astype(np.uint8)
    out[..., 3] = np.where(a >= 0.5, 255, 0)
    out[a < 0.5, :3] = 0
    return Image.fromarray(out, "RGBA")


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

def save_rgb(outdir, name, idx):
    to_rgb_image(idx).save(os.path.join(outdir, name + ".png"), optimize=True)


def save_mono(outdir, name, black):
    img = Image.fromarray(np.where(black, 0, 255).astype(np.uint8), "L").convert("1", dither=Image.NONE)
    img.save(os.path.join(outdir, name + ".png"), optimize=True)


def face_crop(face, x, y, w, h):
    return face[y:y + h, x:x + w].copy()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    os.makedirs(outdir, exist_ok=True)

    # The face carries the arm lowered, as it lies while a tune plays: every repaint
    # and every actor's trail during play restores the face, while the idle paint
    # draws the raised arm and the resting record over it anyway.
    face = render_face(arm=0)
    save_rgb(outdir, "BMP_JUKEBOX", face)

    def frame(x, y, w, h, **st):
        return render_face(x, y, w, h, **st)

    disks = [frame(94, 88, 149, 44, arm=0, spin=k) for k in range(5)]
    for k, disk in enumerate(disks):
        save_rgb(outdir, "BMP_DISK%d" % k, disk)
    for k in range(8):
        save_rgb(outdir, "BMP_ARM%d" % k, frame(159, 36, 83, 82, arm=k))
        save_rgb(outdir, "BMP_DOWN%d" % k, frame(95, 105, 110, 36, sink=k))
    assert (frame(159, 36, 83, 82, arm=0) == face_crop(face, 159, 36, 83, 82)).all()
    assert (frame(95, 105, 110, 36, sink=0, arm=0) == face_crop(face, 95, 105, 110, 36)).all()
    # the idle paint (face, resting record, raised arm) leaves no trace of the lowered arm
    idle = face.copy()
    idle[105:141, 95:205] = frame(95, 105, 110, 36, sink=0)
    idle[36:118, 159:242] = frame(159, 36, 83, 82, arm=7)
    assert (idle == render_face(arm=7)).all()

    # pressed keys: one pixel larger than their repaint rectangles, with the
    # outer column and row taken from the face so a repaint wipes them
    for name, key, (x, y, w, h) in (("BMP_STOP", "stop", (62, 198, 31, 29)),
                                    ("BMP_SKIP", "skip", (92, 198, 29, 29)),
                                    ("BMP_EXIT", "exit", (231, 152, 36, 31))):
        img = frame(x, y, w, h, pressed=key)
        img[-1, :] = face[y + h - 1, x:x + w]
        img[:, -1] = face[y:y + h, x + w - 1]
        save_rgb(outdir, name, img)

    for k in range(6):
        w = 29 if k == 2 else 30
        img = frame(203, 152, w, 60, coin=(k if k < 5 else None))
        save_rgb(outdir, "BMP_COIN%d" % k, img)

    for n, state in zip((1, 3, 5, 7), (1, 2, 3, 4)):
        save_rgb(outdir, "BMP_SPEAKER%d" % n, frame(112, 267, 93, 98, speaker=state))
    for k in range(4):
        save_rgb(outdir, "BMP_LEFTFOOT%d" % (k + 1), frame(60, 376, 51, 36, lfoot=k))
        save_rgb(outdir, "BMP_RIGHTFOOT%d" % (k + 1), frame(210, 376, 51, 36, rfoot=k))

    save_rgb(outdir, "BMP_SPIDER11", make_spider())
    men = [make_man(k) for k in range(16)]
    for k, man in enumerate(men):
        save_mono(outdir, "BMP_MAN%d" % (k + 1), man)
    for k in range(4):
        save_mono(outdir, "BMP_NOTE%d" % (k + 1), make_note(k))
    bounces = [make_bounce(k) for k in range(5)]
    for k, bounce in enumerate(bounces):
        save_mono(outdir, "BMP_BOUNCE%d" % (k + 1), bounce)
    # frames that move must all differ, and the bouncing notes have no loose specks
    for frames in (men, bounces, disks):
        assert all((a != b).any() for i, a in enumerate(frames) for b in frames[i + 1:])
    assert all((drop_specks(b) == b).all() for b in bounces)
    for k in range(12):
        save_rgb(outdir, "BMP_WHALE%d" % (k + 1), make_whale(k))
    for k in range(5):
        worm = make_worm(k)
        save_rgb(outdir, "BMP_WORM%d" % (k + 1), worm)
        save_rgb(outdir, "BMP_WORMBACK%d" % (k + 1), worm[:, ::-1])

    pl = render_playlist()
    save_rgb(outdir, "BMP_PLAYLIST", pl)
    for name, label, top, jewel in PL_BUTTONS:
        img = render_playlist(PL_BTN_X, top, PL_BTN_W, PL_BTN_H, pressed=name)
        img[:, -1] = pl[top:top + PL_BTN_H, PL_BTN_X + PL_BTN_W - 1]
        save_rgb(outdir, "BMP_PLAYLIST" + name, img)
    for name, on, down in (("ONIN", True, True), ("ONOUT", True, False), ("OFFIN", False, True)):
        img = render_playlist(SHUF_X, SHUF_Y, SHUF_W, SHUF_H, pressed="SHUFFLE" if down else None, shuffle_on=on)
        img[:, -1] = pl[SHUF_Y:SHUF_Y + SHUF_H, SHUF_X + SHUF_W - 1]
        img[-1, :] = pl[SHUF_Y + SHUF_H - 1, SHUF_X:SHUF_X + SHUF_W]
        save_rgb(outdir, "BMP_PLAYLISTSHUFFLE" + name, img)
    rec, blank = make_record_marks()
    save_rgb(outdir, "BMP_RECORD", rec)
    save_rgb(outdir, "BMP_BLANKRECORD", blank)

    make_cursor_coin().save(os.path.join(outdir, "CUR_COIN.png"), optimize=True)
    Image.fromarray(np.zeros((32, 32, 4), np.uint8), "RGBA").save(os.path.join(outdir, "CUR_BLANK.png"))
    make_icon().save(os.path.join(outdir, "ICO_ONE.png"), optimize=True)


if __name__ == "__main__":
    main()
