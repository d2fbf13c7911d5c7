#!/usr/bin/env python3
"""Counts the instructions of every block a module's audio thread runs, under callgrind.

    scripts/block-instructions.py MODULE [PROGRAM] [--block N] [--seconds S] [bench options...]

Runs `plughost bench` on build/vst3/MODULE.vst3 under valgrind's callgrind (apt-get install
valgrind), which writes one profile after each call the host makes into the module's process
entry, on the thread that made it, and prints the mean, 99.9th percentile and longest block in
instructions after the bench's warm-up, with the blocks that took the most.

A block's CPU time on a shared or virtual machine carries whatever else the machine did meanwhile
(another guest holding the core is charged to the thread that was running); its instructions do
not. A block with many more instructions than the mean is work that comes due at once; one that
only takes longer is the machine, or memory. Options after the program go to the bench as they are
(Quenbry: --paced --pauses 2,2 --set voices=1, so that its replies start)."""

import glob
import os
import re
import subprocess
import sys
import tempfile

ENTRY = "juce::JuceVST3Component::process(Steinberg::Vst::ProcessData&)"
WARMUP = 50


def block_counts(folder):
    """Instructions per dump of the thread that called the entry, in the order of the dumps."""
    per_thread = {}
    for path in glob.glob(os.path.join(folder, "cg.out.*-*")):
        match = re.search(r"\.out\.(\d+)-(\d+)$", path)
        if not match:
            continue
        dump, thread = int(match.group(1)), match.group(2)
        with open(path) as profile:
            for line in profile:
                if line.startswith("summary:") or line.startswith("totals:"):
                    per_thread.setdefault(thread, []).append((dump, int(line.split()[1])))
                    break
    if not per_thread:
        return []
    # The entry is called on one thread: the one with a dump after every block.
    thread = max(per_thread, key=lambda t: len(per_thread[t]))
    return [count for _, count in sorted(per_thread[thread])]


def main(argv):
    if not argv or argv[0].startswith("-"):
        print(__doc__)
        return 2
    module, rest = argv[0], argv[1:]
    bench = []
    if rest and not rest[0].startswith("-"):
        bench += ["--program", rest[0]]
        rest = rest[1:]
    if "--seconds" not in rest:
        bench += ["--seconds", "2"]
    bench += rest
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    host = os.path.join(root, "build/tools/plughost/plughost")
    bundle = os.path.join(root, "build/vst3", module + ".vst3")
    with tempfile.TemporaryDirectory() as folder:
        command = ["valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-instr=no",
                   "--dump-line=no", "--dump-after=" + ENTRY,
                   "--callgrind-out-file=" + os.path.join(folder, "cg.out"),
                   host, "bench", bundle] + bench
        run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            sys.stderr.write(run.stderr[-2000:])
            return 1
        counts = block_counts(folder)[WARMUP:]
    if not counts:
        print("no block was counted")
        return 1
    ordered = sorted(counts)
    mean = sum(counts) / len(counts)
    p999 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.999))]
    print(f"{module} {' '.join(bench)}: {len(counts)} blocks, mean {mean:.0f}, "
          f"99.9th {p999} ({p999 / mean:.2f} x mean), longest {ordered[-1]} ({ordered[-1] / mean:.2f} x mean)")
    heaviest = sorted(range(len(counts)), key=lambda i: -counts[i])[:8]
    print("heaviest blocks (number after warm-up: instructions):",
          ", ".join(f"{i}: {counts[i]}" for i in sorted(heaviest)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
