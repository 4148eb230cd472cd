#!/usr/bin/env python3
"""Writes a C++ source holding a file's bytes as a constant array, for korvel_embed_files in
KorvelEmbed.cmake (which says what the array is called and how it is declared).

Sixteen bytes to a line keeps the source readable in an editor. The source is written next to its
final name and renamed, so an interrupted build never leaves half of one.
    embed-file.py INPUT OUTPUT NAMESPACE SYMBOL
"""
import os
import sys

BYTES_PER_LINE = 16


def array_text(data):
    if not data:
        # An empty file still needs a valid array; its length says there is nothing in it.
        return "0"
    items = "0x" + data.hex(",").replace(",", ",0x") + ","
    width = len("0x00,") * BYTES_PER_LINE
    lines = [items[i:i + width] for i in range(0, len(items), width)]
    # Every full line ends with a line break, the last one too.
    return "".join(line + "\n" if len(line) == width else line for line in lines)


def main():
    source, output, namespace, symbol = sys.argv[1:]
    with open(source, "rb") as f:
        data = f.read()
    text = (f"// Generated from {source}; do not edit.\n"
            f"namespace {namespace}\n{{\n"
            f"extern const unsigned char {symbol}[];\n"
            f"extern const int {symbol}Size;\n"
            f"const unsigned char {symbol}[] = {{\n{array_text(data)}\n}};\n"
            f"const int {symbol}Size = {len(data)};\n"
            "}\n")
    with open(output + ".tmp", "w", newline="\n") as f:
        f.write(text)
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
