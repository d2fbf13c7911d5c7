#!/usr/bin/env python3
"""Sums a build's step durations per target from its .ninja_log.

    scripts/build-times.py BUILD_DIR [TOP]

Run it after a cold build without a compiler cache: each step's duration is then about the CPU
time of one compile or link. An object belongs to the target whose CMakeFiles/<target>.dir holds
it; any other output (a link, a copied bundle) counts under its file name."""

import os
import re
import sys


def read_steps(build_dir):
    steps = {}
    with open(os.path.join(build_dir, ".ninja_log")) as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, _, output = int(fields[0]), int(fields[1]), fields[2], fields[3]
            # A step run again later replaces the earlier run.
            steps[output] = (start, end)
    return steps


def target_of(output):
    match = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    if match:
        return match.group(1)
    return os.path.basename(output)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build_dir = sys.argv[1]
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    steps = read_steps(build_dir)
    per_target = {}
    for output, (start, end) in steps.items():
        seconds, count = per_target.get(target_of(output), (0.0, 0))
        per_target[target_of(output)] = (seconds + (end - start) / 1000.0, count + 1)
    total = sum(s for s, _ in per_target.values())
    wall = (max(e for _, e in steps.values()) - min(s for s, _ in steps.values())) / 1000.0 if steps else 0
    ranked = sorted(per_target.items(), key=lambda item: -item[1][0])
    print(f"{'target':<48} {'s':>8} {'share':>6} {'steps':>6}")
    for name, (seconds, count) in ranked[:top]:
        print(f"{name:<48} {seconds:8.1f} {100 * seconds / total:5.1f}% {count:6d}")
    rest = sum(s for _, (s, _) in ranked[top:])
    print(f"{'(' + str(max(0, len(ranked) - top)) + ' other targets)':<48} {rest:8.1f} {100 * rest / total if total else 0:5.1f}%")
    print(f"{'total of step durations':<48} {total:8.1f}")
    print(f"{'first start to last end':<48} {wall:8.1f}")


if __name__ == "__main__":
    main()
