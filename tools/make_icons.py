#!/usr/bin/python3
"""Write the desktop icons of Tumbly the Jukebox from the window icon's drawing.

Run:  /usr/bin/python3 tools/make_icons.py [output-directory]
(default output: data/icons/ beside this tools/ directory), which receives
hicolor/<N>x<N>/apps/io.github.tumbly.Jukebox.png for every size a desktop
asks for and hicolor/scalable/apps/io.github.tumbly.Jukebox.svg.

The drawing is make_pictures.icon_shapes(), the same one ICO_ONE is painted
from. The window icon keeps the face's sixteen colours; these are painted in
full colour with smooth edges, as desktops show icons beside other programs'
and scale them, and at 16 px a dither pattern would be louder than the shape.
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_pictures as mp  # noqa: E402

APP_ID = "io.github.tumbly.Jukebox"
SIZES = (16, 24, 32, 48, 64, 128, 256)


def make_icon_png(size):
    rgb, a = mp.icon_canvas(size).resolve()
    out = np.zeros((size, size, 4), np.uint8)
    out[..., :3] = np.rint(rgb).astype(np.uint8)
    out[..., 3] = np.rint(np.clip(a, 0, 1) * 255).astype(np.uint8)
    out[out[..., 3] == 0, :3] = 0
    return Image.fromarray(out, "RGBA")


def _num(v):
    return ("%.3f" % v).rstrip("0").rstrip(".")


def _points(pts):
    return " ".join("%s,%s" % (_num(x), _num(y)) for x, y in pts)


def make_icon_svg():
    """The same shapes as vector elements in a 32 x 32 view box."""
    body = []
    for kind, g, col in mp.icon_shapes():
        fill = "#%02x%02x%02x" % col
        if kind == "poly":
            body.append('<polygon points="%s" fill="%s"/>' % (_points(g), fill))
        elif kind == "ring":
            # outer minus inner, as the raster paints it, wherever the inner runs
            mask = "ring%d" % len(body)
            body.append('<mask id="%s"><polygon points="%s" fill="#fff"/><polygon points="%s" fill="#000"/></mask>'
                        % (mask, _points(g[0]), _points(g[1])))
            body.append('<rect width="32" height="32" fill="%s" mask="url(#%s)"/>' % (fill, mask))
        elif kind in ("rect", "rrect"):
            x0, y0, x1, y1 = g[:4]
            r = ' rx="%s"' % _num(g[4]) if kind == "rrect" else ""
            body.append('<rect x="%s" y="%s" width="%s" height="%s"%s fill="%s"/>'
                        % (_num(x0), _num(y0), _num(x1 - x0), _num(y1 - y0), r, fill))
        elif kind == "ellipse":
            cx, cy, rx, ry = g
            body.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>'
                        % (_num(cx), _num(cy), _num(rx), _num(ry), fill))
        else:
            raise ValueError(kind)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">\n  '
            + "\n  ".join(body) + "\n</svg>\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "icons")
    for size in SIZES:
        d = os.path.join(outdir, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(d, exist_ok=True)
        make_icon_png(size).save(os.path.join(d, APP_ID + ".png"), optimize=True)
    d = os.path.join(outdir, "hicolor", "scalable", "apps")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, APP_ID + ".svg"), "w", encoding="utf-8") as f:
        f.write(make_icon_svg())


if __name__ == "__main__":
    main()
