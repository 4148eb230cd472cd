#!/usr/bin/env python3
"""Writes three seconds of stereo programme as 32-bit float WAV: a chord, a bass that swells far
past full scale after Korvel's gains, and clicks. Short, because under the emulator the demo loop
would take minutes to render.

make_programme.py OUT.wav
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import float_wav  # noqa: E402

rate, n = 48000, 3 * 48000
random.seed(7)
left, right = [], []
for i in range(n):
    t = i / rate
    chord = 0.2 * sum(math.sin(2 * math.pi * f * t) for f in (220.0, 277.2, 329.6))
    bass = (0.1 + 0.5 * t / 3) * math.sin(2 * math.pi * 55.0 * t)
    click = 0.8 * random.uniform(-1, 1) if i % 12000 < 48 else 0.0
    left.append(chord + bass + click)
    right.append(0.7 * chord - bass)
float_wav.write(sys.argv[1], rate, [left, right])
