#!/usr/bin/env python3
"""Compares the editor's face as two platforms drew it.

compare_faces.py LINUX.png WINDOWS.png
The face is bitmaps only, so the two pictures should agree pixel for pixel apart from what moves
with time (meter bars and readouts, which the two runs catch at slightly different moments).
Prints how many pixels differ and where, and fails when they are the same size but more than 1%
of the pixels differ, or when the sizes differ.
"""
import subprocess
import sys


def pixels(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True).stdout
    w, h = map(int, size.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return w, h, raw


def main():
    wa, ha, a = pixels(sys.argv[1])
    wb, hb, b = pixels(sys.argv[2])
    if (wa, ha) != (wb, hb):
        print(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
        return 1
    differing = []
    for i in range(wa * ha):
        if a[3 * i:3 * i + 3] != b[3 * i:3 * i + 3]:
            differing.append(i)
    share = len(differing) / (wa * ha)
    print(f"{wa}x{ha}: {len(differing)} pixels differ ({100 * share:.3f}%)")
    if differing:
        xs = [i % wa for i in differing]
        ys = [i // wa for i in differing]
        print(f"  within x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)}")
        worst = max(max(abs(a[3 * i + c] - b[3 * i + c]) for c in range(3)) for i in differing)
        print(f"  largest channel difference {worst}")
    return 0 if share <= 0.01 else 1


if __name__ == "__main__":
    sys.exit(main())
