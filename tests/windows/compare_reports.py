#!/usr/bin/env python3
"""Compares two korvel-render JSON reports of the same render on two systems.

compare_reports.py A.json B.json TOLERANCE
The settings must be the same, and every loudness and peak figure (everything under "before"
and "after") within TOLERANCE of the other's (dB, LU). Prints the largest difference and exits
1 when anything differs more, or when the reports do not hold the same files and figures.
"""
import json
import sys


def figures(report):
    out = {}
    for index, entry in enumerate(report["files"]):
        for stage in ("before", "after"):
            for key, value in entry[stage].items():
                out[(index, stage, key)] = value
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as a_file, open(sys.argv[2], encoding="utf-8") as b_file:
        a, b = json.load(a_file), json.load(b_file)
    tolerance = float(sys.argv[3])

    if [f["settings"] for f in a["files"]] != [f["settings"] for f in b["files"]]:
        print("the reports' settings differ")
        return 1
    fa, fb = figures(a), figures(b)
    if fa.keys() != fb.keys() or not fa:
        print(f"different figures: {sorted(fa.keys() ^ fb.keys())}")
        return 1

    worst = max(fa, key=lambda k: abs(fa[k] - fb[k]))
    difference = abs(fa[worst] - fb[worst])
    print(f"{len(fa)} figures, largest difference {difference:.3g} ({worst[1]} {worst[2]}: "
          f"{fa[worst]} and {fb[worst]}), tolerance {tolerance:g}")
    return 0 if difference <= tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
