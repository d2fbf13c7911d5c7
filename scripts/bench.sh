#!/usr/bin/env bash
# Prints how fast every module runs at its slowest factory program, against its real-time target,
# with the peak memory of one instance (each figure the median of three runs). Builds first if
# needed. A benchmark prints figures: it never fails on a slow machine. Quenbry answers only after
# a phrase and renders its replies on its own thread, so it plays 20 s per program at a host's pace
# (one run each: about ten minutes).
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
# How a module is played: extra bench arguments and the number of runs per program.
playing = {"Quenbry": (["--paced", "--seconds", str(max(20.0, float(seconds)))], 1)}

def run(*args):
    out = subprocess.run([host, *args], capture_output=True, text=True)
    try:
        return json.loads(out.stdout)
    except ValueError:
        return None

print(f"{'module':<16}{'slowest program':>16}{'real-time factor':>18}{'all threads':>13}{'target':>8}{'instance MB':>13}")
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
    for p, choice in enumerate(choices):
        # One run can land on a busy moment of a shared machine: take the median of three.
        extra, count = playing.get(name, (["--seconds", seconds], 3))
        runs = [r for r in (run("bench", bundle, *choice, *extra) for _ in range(count)) if r is not None]
        if not runs:
            continue
        median = lambda key: sorted(r.get(key, 0.0) for r in runs)[len(runs) // 2]
        factor = median("processRealtimeFactor")
        peak = max([peak] + [r.get("instanceResidentMB", 0.0) for r in runs])
        if slowest is None or factor < slowest[1]:
            slowest = (p, factor, median("realtimeFactor"))
    if slowest is None:
        print(f"{name:<16}{'(failed)':>16}")
        continue
    print(f"{name:<16}{slowest[0]:>16}{slowest[2]:>17.1f}x{slowest[1]:>12.1f}x{target:>7}x{peak:>13.0f}")
PY
exit 0
