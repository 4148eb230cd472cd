#!/usr/bin/env python3
"""Compares two 32-bit float WAV files sample by sample.

compare_wav.py A.wav B.wav TOLERANCE
Prints the largest absolute difference and exits 1 when it exceeds TOLERANCE, or when the two
files differ in rate, channels or length.
"""
import struct
import sys


def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format
                tag = struct.unpack_from("<H", body, 24)[0]
            if tag != 3 or bits != 32:
                sys.exit(f"{path}: not 32-bit float")
            fmt = (channels, rate)
        elif chunk == b"data":
            samples = struct.unpack(f"<{size // 4}f", body[:size - size % 4])
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path}: no format or no data")
    return fmt, samples


def main():
    (fmt_a, a), (fmt_b, b) = read_float_wav(sys.argv[1]), read_float_wav(sys.argv[2])
    tolerance = float(sys.argv[3])
    if fmt_a != fmt_b or len(a) != len(b):
        print(f"different shapes: {fmt_a} {len(a)} samples, {fmt_b} {len(b)} samples")
        return 1
    worst, where = 0.0, 0
    for i, (x, y) in enumerate(zip(a, b)):
        d = abs(x - y)
        if d > worst or d != d:
            worst, where = d, i
    peak = max(abs(x) for x in a)
    print(f"{len(a) // fmt_a[0]} frames x {fmt_a[0]} channels, peak {peak:.6f}, "
          f"largest difference {worst:.3g} (frame {where // fmt_a[0]}), tolerance {tolerance:g}")
    return 0 if worst <= tolerance and peak > 0.0 else 1


if __name__ == "__main__":
    sys.exit(main())
