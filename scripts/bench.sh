#!/usr/bin/env bash
# Prints how fast every module runs at its slowest factory program, against its real-time target,
# with the peak memory of one instance (each figure the median of three runs), and how long its
# longest blocks take at 64 and 512-sample blocks, as shares of the time a block lasts: the
# longest block and the 99.9th percentile, after warm-up, the median of the runs at each program
# and then the worst program (its number after the figure); at 64 (Quenbry also at 512) the steady
# figures of three copies played side by side as well (see `copies` below). Builds first if needed. A benchmark
# prints figures: it never fails on a slow machine. Quenbry answers only after a phrase and
# renders its replies on its own thread, so it plays 20 s per program and block size at a host's
# pace, with three voices and an input of 2 s of noise then 2 s of silence over and over, so that
# replies keep starting (one run each: about twenty minutes). Korvalen also gets a line for all eight
# modules on in both sounds, mid-morph (plugins/korvalen/bench/all-eight-mid-morph.xml), its target's case.
#   scripts/bench.sh [seconds per program, default 2] [module name filter]
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-2}"
only="${2:-}"

if [ ! -x build/tools/plughost/plughost ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build >/dev/null || exit 0
fi

python3 - "$seconds" "$only" <<'PY'
import json, subprocess, sys

seconds, only = sys.argv[1], sys.argv[2]
host = "build/tools/plughost/plughost"
modules = [
    ("Wendrick", 100), ("Halvesk", 100), ("Orlenby", 100), ("Cresswin", 100), ("Gattery", 100),
    ("Brannix Morvel", 60), ("Brannix", 60), ("Korvalen", 40), ("Dravik", 40), ("Quenbry", 40),
]
# How a module is played: extra bench arguments and the number of runs per program and block size.
# States benched beside a module's programs, each printed on a line of its own (three runs at 512).
extra_states = {"Korvalen": [("all eight mid-morph", "plugins/korvalen/bench/all-eight-mid-morph.xml")]}
playing = {"Quenbry": (["--paced", "--seconds", str(max(20.0, float(seconds))), "--pauses", "2,2", "--set", "voices=1"], 1)}
blocks = (64, 512)
# Small blocks are where the machine's own moments show: another guest holding the core, an
# interrupt, charged to the block that was running. At 64 the bench plays three copies side by
# side, each its own blocks of the same input, and beside the first copy's figures prints the
# steady ones: per block the least any copy took, which keeps what a block costs every copy and
# drops a moment taken from one.
copies = {64: 3, 512: 1}
# At 512 a module's single blocks are bounded only for Quenbry, whose replies start in blocks a
# machine moment may land on as well: it plays three copies there too (it is paced, so this takes
# no longer), and its figures at 512 are the first copy's, the steady ones beside them.
more_copies = {"Quenbry": {512: 3}}
def copies_for(name, block):
    return more_copies.get(name, {}).get(block, copies[block])
steady = {"steadyLongestBlockShare": "steady longest", "steadyBlockShare999": "steady 99.9%"}
columns = {b: {"longestBlockShare": "longest", "blockShare999": "99.9%", **steady} for b in blocks}
def width(heading):
    return max(14, len(heading) + 6)
# Small blocks are many: a run of at least 4 s gives the 99.9th percentile a few blocks above it.
def seconds_for(block):
    return seconds if block >= 512 else str(max(4.0, float(seconds)))

def run(*args):
    out = subprocess.run([host, *args], capture_output=True, text=True)
    try:
        return json.loads(out.stdout)
    except ValueError:
        return None

def share(worst):
    return f"{worst[0] * 100:.0f}% ({worst[1]})" if worst else "-"

print(f"{'module':<16}{'slowest program':>16}{'real-time factor':>18}{'all threads':>13}{'target':>8}{'instance MB':>13}"
      + "".join(f"{heading + ' ' + str(b):>{width(heading)}}" for b in blocks for heading in columns[b].values()))
for name, target in modules:
    if only and only.lower() not in name.lower():
        continue
    bundle = f"build/vst3/{name}.vst3"
    info = run("info", bundle)
    if info is None:
        print(f"{name:<16}{'(not built)':>16}")
        continue
    # A module with one program shows the host no program list: bench it as it opens.
    programs = info.get("programs", [])
    choices = [["--program", str(p)] for p in range(len(programs))] or [[]]
    slowest = None
    peak = 0.0
    worst = {b: {key: None for key in columns[b]} for b in blocks}
    for p, choice in enumerate(choices):
        for b in blocks:
            extra, count = playing.get(name, (["--seconds", seconds_for(b)], 3))
            # One run can land on a busy moment of a shared machine: take the median of three.
            runs = [r for r in (run("bench", bundle, *choice, *extra, "--block", str(b), "--instances", str(copies_for(name, b))) for _ in range(count)) if r is not None]
            if not runs:
                continue
            median = lambda key, among=runs: sorted(r.get(key, 0.0) for r in among)[len(among) // 2]
            # A run shorter than the warm-up measures no single block.
            timed = [r for r in runs if r.get("measuredBlocks", 0) > 0]
            for key in (worst[b] if timed else ()):
                # One copy has no steady figures: its column shows "-".
                if key in steady and copies_for(name, b) == 1:
                    continue
                figure = median(key, timed)
                if worst[b][key] is None or figure > worst[b][key][0]:
                    worst[b][key] = (figure, p)
            if b != 512:
                continue
            factor = median("processRealtimeFactor")
            peak = max([peak] + [r.get("instanceResidentMB", 0.0) for r in runs])
            if slowest is None or factor < slowest[1]:
                slowest = (p, factor, median("realtimeFactor"))
    if slowest is None:
        print(f"{name:<16}{'(failed)':>16}")
        continue
    print(f"{name:<16}{slowest[0]:>16}{slowest[2]:>17.1f}x{slowest[1]:>12.1f}x{target:>7}x{peak:>13.0f}"
          + "".join(f"{share(worst[b][key]):>{width(heading)}}" for b in blocks for key, heading in columns[b].items()))
    for label, state in extra_states.get(name, []):
        runs = [r for r in (run("bench", bundle, "--state", state, "--seconds", seconds, "--block", "512") for _ in range(3)) if r is not None]
        if runs:
            middle = lambda key: sorted(r.get(key, 0.0) for r in runs)[len(runs) // 2]
            print(f"{'':<16}{label:>16}{middle('realtimeFactor'):>17.1f}x{middle('processRealtimeFactor'):>12.1f}x{target:>7}x")
PY
exit 0
