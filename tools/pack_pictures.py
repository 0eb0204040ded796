#!/usr/bin/python3
"""Packs the opaque pictures of resources/ into one file of ready pixels.

Decoding a hundred PNG files is most of what the window waits for at start-up; this
file is zstd-compressed by the resource compiler and unpacks in a few milliseconds.

Layout (little-endian): b"TPIX", u32 count, then per picture: u16 name length, the
name (ASCII, without .png), u16 width, u16 height, width*height u32 pixels 0xffRRGGBB
(QImage::Format_RGB32), rows top to bottom.

    pack_pictures.py RESOURCE_DIR OUTPUT
"""
import pathlib
import struct
import sys

from PIL import Image


def main():
    src, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    pictures = []
    for png in sorted(src.glob("*.png")):
        img = Image.open(png)
        if img.mode not in ("1", "L", "P", "RGB"):
            continue  # cursors and the icon keep their transparency and stay PNG
        rgb = img.convert("RGB")
        pictures.append((png.stem, rgb))
    blob = bytearray(b"TPIX" + struct.pack("<I", len(pictures)))
    for name, rgb in pictures:
        raw = name.encode("ascii")
        blob += struct.pack("<H", len(raw)) + raw + struct.pack("<HH", *rgb.size)
        # RGB32 in memory on a little-endian machine: B, G, R, 0xff.
        r, g, b = rgb.split()
        blob += Image.merge("RGBA", (b, g, r, Image.new("L", rgb.size, 255))).tobytes()
    tmp = out.with_suffix(".tmp")
    tmp.write_bytes(bytes(blob))
    tmp.replace(out)


if __name__ == "__main__":
    main()
