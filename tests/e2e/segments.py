#!/usr/bin/python3
"""Prints the sounding stretches of a raw capture (44100 Hz, stereo, s16le) as
"start end" in seconds, joining stretches separated by less than --gap seconds."""
import argparse
import numpy as np

ap = argparse.ArgumentParser()
ap.add_argument("raw")
ap.add_argument("--gap", type=float, default=1.0)
ap.add_argument("--threshold", type=float, default=30.0, help="peak level of a sounding 10 ms window")
args = ap.parse_args()

data = np.fromfile(args.raw, dtype="<i2")
frames = data[: len(data) // 2 * 2].reshape(-1, 2)
win = 441
n = len(frames) // win
peaks = np.abs(frames[: n * win].astype(np.int32)).reshape(n, win * 2).max(axis=1)
loud = peaks > args.threshold
segs = []
start = None
quiet = 0
for i, on in enumerate(loud):
    if on:
        if start is None:
            start = i
        quiet = 0
        last = i
    elif start is not None:
        quiet += 1
        if quiet * 0.01 >= args.gap:
            segs.append((start, last + 1))
            start = None
if start is not None:
    segs.append((start, last + 1))
print(f"total {n * 0.01:.2f}")
for a, b in segs:
    print(f"{a * 0.01:.2f} {b * 0.01:.2f}")
