"""32-bit float WAV files for the host tests' scripts: written from, and read into, one array a channel."""

import array
import struct
import sys


def write(path, rate, frames):
    """frames: one list of floats a channel, all of one length."""
    channels, n = len(frames), len(frames[0])
    data = array.array("f")
    for i in range(n):
        for ch in range(channels):
            data.append(frames[ch][i])
    if sys.byteorder != "little":
        data.byteswap()
    payload = data.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def read(path):
    """(channels, rate, one array a channel) of a 32-bit float WAV; anything else ends the run."""
    with open(path, "rb") as f:
        blob = f.read()
    pos, channels, rate, data = 12, None, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt_tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if fmt_tag == 0xFFFE:
                fmt_tag = struct.unpack("<H", body[24:26])[0]
            if fmt_tag != 3 or bits != 32:
                raise SystemExit(f"{path}: not 32-bit float (format {fmt_tag}, {bits} bits)")
        elif tag == b"data":
            data = array.array("f")
            data.frombytes(body[: len(body) - len(body) % 4])
            if sys.byteorder != "little":
                data.byteswap()
        pos += 8 + size + (size & 1)
    if channels is None or data is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    return channels, rate, [data[ch::channels] for ch in range(channels)]
