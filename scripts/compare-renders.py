#!/usr/bin/env python3
"""Renders every factory program of a module with two builds and prints, per program, how far the
second build's output lies from the first's: the RMS of the difference relative to the first's RMS,
in dB (-inf when the samples are the same to the bit). A faster version must stay below -80 dB.

    scripts/compare-renders.py OLD.vst3 NEW.vst3 [seconds, default 10] [programs, e.g. 0-80]
        [--block N] [--state FILE]

--block renders in host blocks of N samples (plughost's own size otherwise); --state renders that
one saved state (its random seed fixed as the programs') instead of the programs.
"""
import array, json, math, os, random, re, struct, subprocess, sys, tempfile

host = os.path.join(os.path.dirname(__file__), "..", "build", "tools", "plughost", "plughost")


def write_noise(path, seconds, rate=48000):
    rng = random.Random(1)
    frames = int(seconds * rate)
    data = array.array("f", (rng.uniform(-0.25, 0.25) for _ in range(2 * frames)))
    body = data.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 2, rate, rate * 8, 8, 32)
    header += b"data" + struct.pack("<I", len(body))
    with open(path, "wb") as f:
        f.write(header + body)


def read_float_wav(path):
    raw = open(path, "rb").read()
    pos = 12
    while pos < len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        if tag == b"data":
            return array.array("f", raw[pos + 8:pos + 8 + size])
        pos += 8 + size + (size & 1)
    raise ValueError("no data in " + path)


def program_state(bundle, program, path):
    """The program's state with a fixed random seed, so both builds draw the same accidents."""
    xml = subprocess.run([host, "state", bundle, "xml", "--program", str(program)], check=True, capture_output=True,
                         text=True).stdout
    with open(path, "w") as f:
        f.write(re.sub(r'seed="-?[0-9]+"', 'seed="1"', xml))


def fixed_seed_copy(source, path):
    with open(source) as f:
        xml = f.read()
    with open(path, "w") as f:
        f.write(re.sub(r'seed="-?[0-9]+"', 'seed="1"', xml))


def render(bundle, state, noise, out, block=None):
    extra = ["--block", str(block)] if block else []
    subprocess.run([host, "render", bundle, "--state", state] + extra + [noise, out], check=True, capture_output=True)
    return read_float_wav(out)


def take_option(args, name):
    if name not in args:
        return None
    i = args.index(name)
    value = args[i + 1]
    del args[i:i + 2]
    return value


def main():
    args = sys.argv[1:]
    block = take_option(args, "--block")
    state_file = take_option(args, "--state")
    old, new = args[0], args[1]
    seconds = float(args[2]) if len(args) > 2 else 10.0
    info = json.loads(subprocess.run([host, "info", new], capture_output=True, text=True).stdout)
    count = len(info.get("programs", [])) or 1
    first, last = 0, count - 1
    if len(args) > 3:
        first, last = (int(v) for v in args[3].split("-"))
    if state_file:
        first = last = -1
    worst = -math.inf
    with tempfile.TemporaryDirectory() as tmp:
        noise = os.path.join(tmp, "noise.wav")
        write_noise(noise, seconds)
        for p in range(first, last + 1):
            state = os.path.join(tmp, "state.xml")
            if state_file:
                fixed_seed_copy(state_file, state)
            else:
                program_state(new, p, state)
            a = render(old, state, noise, os.path.join(tmp, "a.wav"), block)
            b = render(new, state, noise, os.path.join(tmp, "b.wav"), block)
            if len(a) != len(b):
                print(f"program {p}: lengths differ ({len(a)} against {len(b)})")
                worst = math.inf
                continue
            signal = sum(x * x for x in a)
            error = sum((x - y) * (x - y) for x, y in zip(a, b))
            db = -math.inf if error == 0 else 10 * math.log10(error / max(signal, 1e-30))
            worst = max(worst, db)
            print(f"{'state' if state_file else f'program {p:3d}'}: {db:8.1f} dB", flush=True)
    print(f"worst: {worst:.1f} dB")
    return 0 if worst < -80 else 1


if __name__ == "__main__":
    sys.exit(main())
