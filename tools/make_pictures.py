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

    def scale(self, f):
        return Mask(None if self.arr is None else self.arr * f, self.bbox)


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
        return ((x - self.x0) * S, (y - self.y0) * S)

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

    def glow(self, m, col, strength):
        """Additive light (clamped later)."""
        if m.bbox is None:
            return
        x0, y0, x1, y1 = m.bbox
        mm = m.arr * strength
        self.rgb[y0:y1, x0:x1] += np.array(col, np.float32) * mm[..., None]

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
GLOW = [(0.0, (150, 0, 0)), (0.22, (235, 40, 0)), (0.45, (255, 170, 0)),
        (0.5, (255, 250, 120)), (0.55, (255, 170, 0)), (0.78, (235, 40, 0)), (1.0, (150, 0, 0))]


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
IDLE = dict(sink=0, arm=7, glint=None, speaker=0, lfoot=0, rfoot=0,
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
        # colour bands along the tube: warmer near the top
        along = np.where(Y < DOME_CY, 0.0, (Y - DOME_CY) / 230.0)
        cool = ramp([(0, (0, 0, 0)), (1, (0, 0, 0))], along)
        segs = 0.9 + 0.1 * np.sin((Y + np.abs(X - BODY_CX)) * 0.55)
        return base * segs[..., None] + cool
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
    # back wall of the chamber: deep blue fading to teal, lamp glow behind the arm
    cv.paint(win, vgrad(30, 106, [(0, (0, 0, 110)), (0.55, (0, 70, 150)), (1, (0, 150, 160))]))
    cv.glow(cv.m_ellipse(200, 62, 60, 40), (40, 60, 40), 1.0)
    cv.shade(win, lambda X, Y, b: 1.0 - 0.25 * np.clip((np.abs(X - BODY_CX) - 60) / 25, 0, 1))
    # the record magazine on the left: records standing on edge
    for i in range(7):
        x = 79 + i * 2.3
        cv.paint(cv.m_rrect(x, 58 + i * 1.5, x + 2.2, 103, 1), (15, 15, 20))
        lab = [(220, 0, 0), (255, 220, 0), (0, 160, 0), (220, 0, 0), (0, 90, 220), (255, 220, 0), (200, 0, 200)][i]
        cv.paint(cv.m_rect(x + 0.4, 76 + i * 0.8, x + 1.8, 86 + i * 0.8), lab)
    cv.paint(cv.m_rect(77, 100, 96, 104), vgrad(100, 104, CHROME_V))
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
    refl = cv.m_poly([(92, 30), (112, 30), (80, 147), (76, 147), (76, 80)]) * win
    cv.glow(refl, (60, 60, 60), 1.0)
    refl2 = cv.m_poly([(118, 30), (124, 30), (92, 147), (86, 147)]) * win
    cv.glow(refl2, (35, 35, 35), 1.0)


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
    if st["glint"] is not None:
        g = st["glint"]
        for j in range(3):
            ang = (g * 47 + j * 120 + (j * 37 + g * 13) % 29) % 360
            r = (44, 33, 26)[(g + j) % 3]
            P(cv.m_arc(cx, cy, r, r * 10.8 / 49.5, ang, ang + 28 + 6 * ((g + j) % 2), 1.0), (225, 225, 240))
            P(cv.m_arc(cx, cy, r - 4, (r - 4) * 10.8 / 49.5, ang + 150, ang + 170, 0.7), (150, 150, 170))
    # label
    P(cv.m_ellipse(cx, cy, 15, 3.6), tuple(c * dim for c in (255, 240, 0)))
    P(cv.m_ellipse(cx, cy, 13.5, 3.0), tuple(c * dim for c in (220, 0, 0)))
    P(cv.m_ellipse(cx - 4, cy - 0.5, 5, 1.1), tuple(c * dim for c in (255, 160, 160)))
    P(cv.m_ellipse(cx, cy, 1.6, 1.0), tuple(c * dim for c in (235, 235, 240)))


ARM_PIVOT = (226.0, 96.0)
ARM_LEN = 56.0


def arm_angle(k):
    """Frame 0 lies across the record, frame 7 stands raised at rest."""
    t = k / 7.0
    t = 0.5 - 0.5 * math.cos(math.pi * t)    # ease in and out
    return math.radians(196 + (112 - 196) * t)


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
    cv.paint(cv.m_line([(px, py), (hx, hy)], 5.0), (40, 40, 48))
    cv.paint(cv.m_line([(px, py), (hx, hy)], 3.2), (185, 185, 195))
    nx, ny = -dy, dx
    if ny > 0:
        nx, ny = -nx, -ny
    cv.paint(cv.m_line([(px + nx * 0.8, py + ny * 0.8), (hx + nx * 0.8, hy + ny * 0.8)], 1.0), (255, 255, 255))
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


def chrome_box(cv, x0, y0, x1, y1, r, pressed=False):
    cv.paint(cv.m_rrect(x0, y0, x1, y1, r), (30, 30, 36))
    top, bot = ((255, 255, 255), (95, 95, 108)) if not pressed else ((110, 110, 122), (230, 230, 236))
    cv.paint(cv.m_rrect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, max(0, r - 1)), vgrad(y0, y1, [(0, top), (1, bot)]))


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
    # stubby chrome leg
    cv.paint(cv.m_rect(legx - 6, 379, legx + 6, 398), (30, 24, 24))
    cv.paint(cv.m_rect(legx - 5, 379, legx + 5, 398), hgrad(legx - 5, legx + 5, CHROME))
    cv.paint(cv.m_rect(legx - 7, 381, legx + 7, 384), vgrad(381, 384, CHROME_V))
    heel = (legx - side * 8.0, 409.0)

    def R(x, y):
        # shoe drawn pointing left (toe at smaller x), mirrored for the right foot,
        # rotated about the heel so the toe lifts
        lx, ly = x, y
        if side > 0:
            lx = 2 * legx - lx
        a = math.radians(ang) * (1 if side < 0 else -1)
        dx, dy = lx - heel[0], ly - heel[1]
        return (heel[0] + dx * math.cos(a) - dy * math.sin(a), heel[1] + dx * math.sin(a) + dy * math.cos(a))

    def shoe_poly(pts):
        return cv.m_poly([R(x, y) for x, y in pts])

    def ell(cx, cy, rx, ry, n=40):
        return [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n)) for i in range(n)]
    L = legx
    sole = [(L - 33, 406), (L - 30, 409.5), (L + 10, 409.5), (L + 11, 405), (L - 33, 404)]
    upper = ell(L - 12, 399, 21.5, 9.5)
    toe = ell(L - 24, 401, 10.5, 7.2)
    cv.paint(shoe_poly(upper), (25, 10, 10))
    cv.paint(shoe_poly(ell(L - 12, 399, 20.5, 8.6)), (200, 0, 0))
    cv.paint(shoe_poly(toe), (25, 10, 10))
    cv.paint(shoe_poly(ell(L - 24, 401, 9.6, 6.4)), (245, 245, 240))
    cv.paint(shoe_poly(ell(L - 26, 399, 4, 2)), (255, 255, 255))
    cv.paint(shoe_poly(ell(L - 6, 395, 6, 2.5)), (255, 90, 90))
    # laces
    for i in range(3):
        cv.paint(shoe_poly([(L - 8 + i * 3.5, 391.5), (L - 6.5 + i * 3.5, 391.5), (L - 9 + i * 3.5, 396), (L - 10.5 + i * 3.5, 396)]), (255, 255, 255))
    cv.paint(shoe_poly(sole), (15, 15, 15))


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
