#!/usr/bin/env python3
"""Counts the instructions the engine runs per stereo frame on 64-bit ARM, under qemu.

scripts/arm64/count-instructions.py [BUILD]     (BUILD: the arm64 tree, build/arm64 by default,
                                                 configured by scripts/build-arm64.sh)

Builds korvel_engine_instructions (benchmarks/EngineInstructions.cpp) and runs it under
qemu-aarch64-static with `-d in_asm,exec,nochain`: qemu logs each block of code it translates with its instructions, and each
block it executes (nochain: every execution, none skipped by jumping from block to block). Every
executed block's length is summed, split by where the block lies: in the program (the engine and
its kernel) or in a library (the maths library, the C library). Two runs, of 3000 and of 1000
frames, differ only by the engine's work on 2000 frames; that difference over 2000 is the count per
frame. Done for every kernel the processor offers (NEON, then the portable one), in safe and
default mode, in one block (the wavefront path) and frame by frame.
Instructions are not time: this compares builds, not processors.
"""
import os
import re
import struct
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "arm64")
program = os.path.join(build, "benchmarks", "korvel_engine_instructions")
long_run, short_run = 3000, 1000


def code_ranges(path):
    """The executable segments of a position-dependent ELF file: (start, end) addresses."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2 or struct.unpack_from("<H", data, 0x10)[0] != 2:
        sys.exit(f"{path}: not a 64-bit position-dependent executable")
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    ranges = []
    for i in range(phnum):
        p_type, p_flags, _, vaddr, _, _, memsz = struct.unpack_from("<IIQQQQQ", data, phoff + i * phentsize)
        if p_type == 1 and p_flags & 1:
            ranges.append((vaddr, vaddr + memsz))
    return ranges


def count(frames, mode, path, kernel, ranges):
    """Instructions executed in the program and elsewhere, in one run."""
    run = subprocess.Popen(["qemu-aarch64-static", "-d", "in_asm,exec,nochain", program, str(frames), mode, path, kernel],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    instruction = re.compile(r"0x([0-9a-f]+):\s")
    executed = re.compile(r"Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")
    lengths, runs = {}, {}
    block = None
    for line in run.stderr:
        if line.startswith("Trace "):
            pc = int(executed.match(line).group(1), 16)
            runs[pc] = runs.get(pc, 0) + 1
        elif line.startswith("IN:"):
            block = None
        else:
            m = instruction.match(line)
            if m:
                if block is None:
                    block = int(m.group(1), 16)
                    lengths[block] = 0
                lengths[block] += 1
    report = run.stdout.read()
    if run.wait() != 0:
        sys.exit(f"{program} failed")
    inside = outside = 0
    for pc, n in runs.items():
        if pc not in lengths:
            sys.exit(f"a block at {pc:#x} ran but was never logged")
        if any(a <= pc < b for a, b in ranges):
            inside += n * lengths[pc]
        else:
            outside += n * lengths[pc]
    return inside, outside, report.strip()


def main():
    subprocess.run(["cmake", "--build", build, "--target", "korvel_engine_instructions"], check=True,
                   stdout=subprocess.DEVNULL)
    ranges = code_ranges(program)
    print(f"{'kernel':8} {'mode':8} {'path':6} {'in the program':>15} {'in libraries':>13} {'per frame':>10}")
    for kernel in ("neon", "generic"):
        for mode in ("safe", "default"):
            for path in ("block", "frame"):
                a = count(long_run, mode, path, kernel, ranges)
                b = count(short_run, mode, path, kernel, ranges)
                frames = long_run - short_run
                inside, outside = (a[0] - b[0]) / frames, (a[1] - b[1]) / frames
                print(f"{kernel:8} {mode:8} {path:6} {inside:15,.0f} {outside:13,.0f} {inside + outside:10,.0f}    ({a[2]})",
                      flush=True)


main()
