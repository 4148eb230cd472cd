#!/usr/bin/python3
"""Prints the coefficients of the NEON kernel's exp and log10 (source/dsp/NeonMaths.h), highest
first, as the header holds them: near-minimax polynomials from Chebyshev interpolation at 200
bits (mpmath's chebyfit), rounded to double, with the error of each fit before rounding.

  exp:   e^r = 1 + r + r^2 q(r) for |r| <= ln 2 / 2; q of degree 9
  log10: log10 m = s (2 log10 e + z P(z)), s = (m - 1) / (m + 1), z = s^2, for m from sqrt(1/2)
         to sqrt(2); P of degree 6
"""
import mpmath as mp

mp.mp.prec = 200
ln2 = mp.log(2)
log10e = 1 / mp.log(10)
z_max = ((mp.sqrt(2) - 1) / (mp.sqrt(2) + 1)) ** 2


def exp_tail(r):
    return mp.mpf(1) / 2 if abs(r) < mp.mpf("1e-30") else (mp.exp(r) - 1 - r) / r**2


def log10_tail(z):
    if z < mp.mpf("1e-40"):
        return 2 * log10e / 3
    s = mp.sqrt(z)
    return (2 * log10e * mp.atanh(s) / s - 2 * log10e) / z


def split(x):
    hi = float(x)
    return hi, float(x - mp.mpf(hi))


for name, f, interval, degree in (("expTail", exp_tail, [-ln2 / 2, ln2 / 2], 9),
                                  ("logTail", log10_tail, [0, z_max], 6)):
    coefficients, error = mp.chebyfit(f, interval, degree + 1, error=True)
    print(f"{name} (fit error {mp.nstr(error, 3)}):")
    print("    " + ", ".join(float(c).hex() if name == "expTail" else repr(float(c)) for c in coefficients))
for name, value in (("ln2", ln2), ("log10Two", mp.log10(2)), ("twoLog10E", 2 * log10e)):
    print(f"{name}Hi, {name}Lo = {split(value)[0]!r}, {split(value)[1]!r}")
print(f"invLn2 = {float(1 / ln2)!r}")
