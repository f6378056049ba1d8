#!/usr/bin/env python3
"""The whole show under a golden check.

  show_trace.py record BUILD_DIR TRACE    run the show headless, write its trace
  show_trace.py compare EXPECTED ACTUAL   say what changed, section by section
  show_trace.py update BUILD_DIR          record the golden trace again and say
                                          what changed against the old one
  show_trace.py sections TRACE            the section of every frame

A trace has a line a frame with hashes of what was shown and heard (see
src/host/trace.h). The sections are told apart by what the display does:
the grey ramp of the interference, the globe's pages, the rotation's two
pages, the first palette change after them (the dance's), the scroller's
split line.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
GOLDEN = os.path.join(SOURCE, "tests", "e2e", "show.trace")
# The run the golden trace is of: a key 20 s into the scroller.
KEY_AT = os.path.join(SOURCE, "tests", "e2e", "show.key_at")
# The font the data set's letters were drawn with (the build checks it).
FONT = os.path.join(SOURCE, "tests", "e2e", "show.font")

SECTIONS = ["start", "title", "interference", "globe", "rotation", "dance", "scroller", "end"]


M64 = 0xFFFFFFFFFFFFFFFF
P32_1, P32_2, P32_3 = 0x9E3779B1, 0x85EBCA77, 0xC2B2AE3D
P1, P2, P3, P4, P5 = (0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9,
                      0x85EBCA77C2B2AE63, 0x27D4EB2F165667C5)
MIX1, MIX2 = 0x165667919E3779F9, 0x9FB21C651E98DF25
SECRET = bytes.fromhex(
    "b8fe6c3923a44bbe7c01812cf721ad1cded46de9839097db7240a4a4b7b3671f"
    "cb79e64eccc0e578825ad07dccff7221b8084674f743248ee03590e6813a264c"
    "3c2852bb91c300cb88d0658b1b532ea371644897a20df94e3819ef46a9deacd8"
    "a8fa763fe39c343ff9dcbbc7c70b4f1d8a51e04bcdb45931c89f7ec9d9787364"
    "eac5ac8334d3ebc3c581a0fffa1363eb170ddd51b7f0da49d316552629d4689e"
    "2b16be587d47a1fc8ff8b8d17ad031ce45cb3a8f95160428afd7fbcabb4b407e")


def rotl(v, bits):
    return (v << bits | v >> (64 - bits)) & M64


def le(data, at, size=8):
    return int.from_bytes(data[at:at + size], "little")


def fold(a, b):
    product = a * b
    return (product ^ product >> 64) & M64


def avalanche(h):
    h = (h ^ h >> 37) * MIX1 & M64
    return h ^ h >> 32


def avalanche64(h):
    h = (h ^ h >> 33) * P2 & M64
    h = (h ^ h >> 29) * P3 & M64
    return h ^ h >> 32


def mix16(data, at, secret_at):
    return fold(le(data, at) ^ le(SECRET, secret_at), le(data, at + 8) ^ le(SECRET, secret_at + 8))


def xxh3(data):
    """The trace's hash (XXH3, 64 bits, seed 0, the default secret), written
    from the algorithm as published, not from the program."""
    n = len(data)
    if n == 0:
        h = avalanche64(le(SECRET, 56) ^ le(SECRET, 64))
    elif n <= 3:
        c = data[0] << 16 | data[n >> 1] << 24 | data[n - 1] | n << 8
        h = avalanche64(c ^ (le(SECRET, 0, 4) ^ le(SECRET, 4, 4)))
    elif n <= 8:
        h = (le(data, n - 4, 4) + (le(data, 0, 4) << 32)) ^ (le(SECRET, 8) ^ le(SECRET, 16))
        h ^= rotl(h, 49) ^ rotl(h, 24)
        h = h * MIX2 & M64
        h = (h ^ ((h >> 35) + n)) * MIX2 & M64
        h ^= h >> 28
    elif n <= 16:
        low = le(data, 0) ^ le(SECRET, 24) ^ le(SECRET, 32)
        high = le(data, n - 8) ^ le(SECRET, 40) ^ le(SECRET, 48)
        swapped = int.from_bytes(low.to_bytes(8, "little"), "big")
        h = avalanche((n + swapped + high + fold(low, high)) & M64)
    elif n <= 128:
        acc = n * P1
        for i in range(4):
            if i == 0 or n > 32 * i:
                acc += mix16(data, 16 * i, 32 * i) + mix16(data, n - 16 * (i + 1), 32 * i + 16)
        h = avalanche(acc & M64)
    elif n <= 240:
        acc = n * P1 + sum(mix16(data, 16 * i, 16 * i) for i in range(8))
        acc = avalanche(acc & M64)
        acc += sum(mix16(data, 16 * i, 16 * (i - 8) + 3) for i in range(8, n // 16))
        h = avalanche((acc + mix16(data, n - 16, 136 - 17)) & M64)
    else:
        acc = [P32_3, P1, P2, P3, P4, P32_2, P5, P32_1]

        def stripe(at, secret_at):
            for i in range(8):
                value = le(data, at + 8 * i)
                key = value ^ le(SECRET, secret_at + 8 * i)
                acc[i ^ 1] = (acc[i ^ 1] + value) & M64
                acc[i] = (acc[i] + (key & 0xFFFFFFFF) * (key >> 32)) & M64

        blocks = (n - 1) // 1024
        for b in range(blocks):
            for k in range(16):
                stripe(1024 * b + 64 * k, 8 * k)
            for i in range(8):
                acc[i] = (acc[i] ^ acc[i] >> 47 ^ le(SECRET, 128 + 8 * i)) * P32_1 & M64
        for k in range((n - 1 - 1024 * blocks) // 64):
            stripe(1024 * blocks + 64 * k, 8 * k)
        stripe(n - 64, 192 - 64 - 7)
        acc_sum = n * P1 + sum(fold(acc[2 * i] ^ le(SECRET, 11 + 16 * i),
                                    acc[2 * i + 1] ^ le(SECRET, 19 + 16 * i)) for i in range(4))
        h = avalanche(acc_sum & M64)
    return "%016x" % h


def grey_ramp():
    return bytes(v for i in range(256) for v in (i >> 2,) * 3)


GREY = xxh3(grey_ramp())


class Frame:
    __slots__ = ("number", "time", "text", "start", "split", "pixels", "dac", "sound", "section")

    def __init__(self, fields):
        self.number = int(fields[0])
        self.time = int(fields[1])
        self.text = fields[2] == "1"
        self.start = int(fields[3])
        self.split = int(fields[4])
        self.pixels = fields[5]
        self.dac = fields[6]
        self.sound = (int(fields[7]), fields[8])
        self.section = None


def read(path):
    frames, console, tail = [], [], []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "F":
                frames.append(Frame(rest.split()))
            elif kind == "C":
                console.append(rest)
            else:
                tail.append(line.rstrip("\n"))
    label(frames)
    return frames, console, tail


def label(frames):
    """Each frame gets the section that showed it, in the show's order."""
    section = "start"
    seen_globe_front = False
    rotation_dac = None
    for f in frames:
        if section == "start" and not f.text:
            section = "title"
        if section == "title" and f.dac == GREY:
            section = "interference"
        elif section == "interference" and f.dac != GREY:
            section = "globe"
        elif section == "globe":
            # Phase 2 shows copy 2 from its first row; the rotation then
            # pages between the areas at 0 and 16000.
            if f.start == 32000:
                seen_globe_front = True
            elif seen_globe_front and f.start in (0, 16000):
                section = "rotation"
                rotation_dac = f.dac
        elif section == "rotation" and f.dac != rotation_dac:
            section = "dance"
        elif section == "dance" and f.split == 307:
            section = "scroller"
        elif section == "scroller" and f.text:
            section = "end"
        f.section = section


def seconds(ps):
    return ps / 1e12


def spans(frames):
    out = {}
    for f in frames:
        first, last, count = out.get(f.section, (f, f, 0))
        out[f.section] = (first, f, count + 1)
    return out


def compare(expected_path, actual_path, out=sys.stdout):
    """Prints what changed; returns True when nothing did."""
    exp, exp_console, exp_tail = read(expected_path)
    act, act_console, act_tail = read(actual_path)
    same = True
    exp_spans, act_spans = spans(exp), spans(act)
    by_number = {f.number: f for f in act}
    for name in SECTIONS:
        e, a = exp_spans.get(name), act_spans.get(name)
        if e is None and a is None:
            continue
        if e is None or a is None:
            same = False
            print("%-12s %s" % (name, "missing now" if a is None else "new"), file=out)
            continue
        moved = e[0].number != a[0].number or e[1].number != a[1].number
        pixels = dac = sound = 0
        first = None
        for f in exp:
            if f.section != name:
                continue
            g = by_number.get(f.number)
            if g is None:
                continue
            differs = False
            if g.pixels != f.pixels:
                pixels += 1
                differs = True
            if g.dac != f.dac:
                dac += 1
                differs = True
            if g.sound != f.sound:
                sound += 1
                differs = True
            if differs and first is None:
                first = f
        if not moved and pixels == dac == sound == 0:
            print("%-12s unchanged (frames %d to %d, %.2f s to %.2f s)"
                  % (name, e[0].number, e[1].number, seconds(e[0].time), seconds(e[1].time)),
                  file=out)
            continue
        same = False
        words = []
        if moved:
            words.append("frames %d..%d were %d..%d (%.2f s to %.2f s, was %.2f s to %.2f s)"
                         % (a[0].number, a[1].number, e[0].number, e[1].number,
                            seconds(a[0].time), seconds(a[1].time),
                            seconds(e[0].time), seconds(e[1].time)))
        if pixels or dac or sound:
            words.append("%d frames differ in pixels, %d in palette, %d in sound; first at frame %d"
                         " (%.2f s)" % (pixels, dac, sound, first.number, seconds(first.time)))
        print("%-12s CHANGED: %s" % (name, "; ".join(words)), file=out)
    if len(exp) != len(act):
        same = False
        print("frames: %d, were %d" % (len(act), len(exp)), file=out)
    if exp_console != act_console:
        same = False
        print("console CHANGED:", file=out)
        for line in exp_console:
            print("  - " + line, file=out)
        for line in act_console:
            print("  + " + line, file=out)
    if exp_tail != act_tail:
        same = False
        print("end CHANGED: %s, was %s" % (" | ".join(act_tail), " | ".join(exp_tail)), file=out)
    if same:
        print("the show is unchanged", file=out)
    return same


def record(build_dir, trace, key_at):
    build_dir = os.path.abspath(build_dir)
    env = {k: v for k, v in os.environ.items() if not k.startswith("TAVIMOR_")}
    env.update(TAVIMOR_PRESENTER="headless", TAVIMOR_TRACE=os.path.abspath(trace),
               TAVIMOR_KEY_AT=key_at)
    data = os.path.join(build_dir, "data")
    result = subprocess.run([os.path.join(build_dir, "tavimor")], cwd=data, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    if result.returncode != 0:
        sys.exit("show_trace: the show ended with status %d" % result.returncode)


def main(argv):
    if len(argv) == 4 and argv[1] == "record":
        with open(KEY_AT) as f:
            record(argv[2], argv[3], f.read().strip())
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        return 0 if compare(argv[2], argv[3]) else 1
    if len(argv) == 3 and argv[1] == "sections":
        for f in read(argv[2])[0]:
            print(f.number, f.section)
        return 0
    if len(argv) == 3 and argv[1] == "update":
        with open(KEY_AT) as f:
            key_at = f.read().strip()
        with tempfile.TemporaryDirectory() as scratch:
            new = os.path.join(scratch, "show.trace")
            record(argv[2], new, key_at)
            if os.path.exists(GOLDEN):
                compare(GOLDEN, new)
            with open(new, "rb") as src, open(GOLDEN, "wb") as dst:
                dst.write(src.read())
        with open(os.path.join(argv[2], "font.version")) as src, open(FONT, "w") as dst:
            dst.write(src.read())
        print("show_trace: wrote " + GOLDEN + " and " + FONT)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
