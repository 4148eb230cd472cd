#!/usr/bin/python3
"""An independent true-peak reading for the renderer's tests.

Each WAV file named on the command line is read with scipy, surrounded by silence, and
interpolated by 32 through the FFT (band-limited interpolation with no filter to truncate);
the highest point, refined by a parabola through it and its neighbours, is printed in dBTP
with four decimals, one line per file. Nothing here shares code or method with korvel-render's
own meter (a polyphase filter bank).
"""
import sys
import warnings

import numpy as np
import scipy.io.wavfile
import scipy.signal

warnings.simplefilter("ignore")   # scipy names the chunks it skips (the renderer's PEAK chunk)

FACTOR = 32
SILENCE = 4096   # samples of silence either side, so the FFT's wrap-around meets only silence


def read(path):
    _, data = scipy.io.wavfile.read(path)
    if data.dtype == np.int16:
        data = data / 32768.0
    elif data.dtype == np.int32:   # 24-bit samples arrive in the top of 32 bits
        data = data / 2147483648.0
    data = np.asarray(data, dtype=np.float64)
    return data[:, None] if data.ndim == 1 else data


def true_peak(samples):
    highest = 0.0
    for channel in samples.T:
        padded = np.concatenate([np.zeros(SILENCE), channel, np.zeros(SILENCE)])
        y = scipy.signal.resample(padded, len(padded) * FACTOR)
        i = int(np.argmax(np.abs(y)))
        sign = np.sign(y[i])
        left, middle, right = sign * y[i - 1], sign * y[i], sign * y[i + 1]
        curvature = left - 2.0 * middle + right
        peak = middle - 0.125 * (left - right) ** 2 / curvature if curvature < 0 else middle
        highest = max(highest, peak)
    return 20.0 * np.log10(highest) if highest > 0 else float("-inf")


for name in sys.argv[1:]:
    print("%.4f" % true_peak(read(name)))
