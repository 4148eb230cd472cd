#!/usr/bin/env python3
"""Copies a PNG with its image data deflated at zlib's highest level, in one IDAT chunk.

The filtered rows inside are the same bytes, so the pixels are the same; only their compression
differs: the smallest of zlib's highest level with its default and its largest memory level, each
with the default and the filtered strategy (the larger pictures gain a few KB each). A file that
would not get smaller is copied as it is.
    deflate-png.py SOURCE TARGET [CACHE_DIR]
With CACHE_DIR, each result is kept there under a digest of the source, this script and zlib's
version, and found there again by the next tree or clone: the larger pictures take seconds each.
"""
import hashlib
import os
import struct
import sys
import tempfile
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    pos = len(SIGNATURE)
    while pos + 12 <= len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        yield data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def smallest_deflate(data):
    def deflated(memory_level, strategy):
        compressor = zlib.compressobj(9, zlib.DEFLATED, 15, memory_level, strategy)
        return compressor.compress(data) + compressor.flush()

    return min((deflated(memory_level, strategy)
                for memory_level in (8, 9)
                for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED)), key=len)


def rewritten(source, data):
    if not data.startswith(SIGNATURE):
        sys.exit(f"{source}: not a PNG")

    parts = list(chunks(data))
    compressed = b"".join(body for kind, body in parts if kind == b"IDAT")
    recompressed = smallest_deflate(zlib.decompress(compressed))

    out = data
    if len(recompressed) < len(compressed):
        pieces = [SIGNATURE]
        for kind, body in parts:
            if kind != b"IDAT":
                pieces.append(chunk(kind, body))
            elif len(pieces) == 1 or pieces[-1][4:8] != b"IDAT":
                pieces.append(chunk(b"IDAT", recompressed))
        out = b"".join(pieces)
    return out


def write_atomically(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder)
    with os.fdopen(handle, "wb") as f:
        f.write(data)
    os.chmod(temporary, 0o644)
    os.replace(temporary, path)


def main(source, target, cache_dir=None):
    with open(source, "rb") as f:
        data = f.read()
    if cache_dir is None:
        out = rewritten(source, data)
    else:
        with open(__file__, "rb") as f:
            recipe = f.read()
        key = hashlib.sha256(recipe + zlib.ZLIB_RUNTIME_VERSION.encode() + b"\0" + data).hexdigest()
        kept = os.path.join(cache_dir, key + ".png")
        try:
            with open(kept, "rb") as f:
                out = f.read()
        except FileNotFoundError:
            out = rewritten(source, data)
            # Written whole or not at all: trees building at the same time may share the cache.
            write_atomically(kept, out)
    write_atomically(target, out)


if __name__ == "__main__":
    main(*sys.argv[1:])
