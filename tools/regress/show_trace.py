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
P1, P2, P3, P4, P5 = (0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9,
                      0x85EBCA77C2B2AE63, 0x27D4EB2F165667C5)


def rotl(v, bits):
    return (v << bits | v >> (64 - bits)) & M64


def mix(acc, word):
    return rotl((acc + word * P2) & M64, 31) * P1 & M64


def xxh64(data):
    """The trace's hash (XXH64, seed 0), as the program computes it."""
    word = lambda at: int.from_bytes(data[at:at + 8], "little")
    n, at = len(data), 0
    if n >= 32:
        lanes = [(P1 + P2) & M64, P2, 0, -P1 & M64]
        while n - at >= 32:
            lanes = [mix(lane, word(at + 8 * i)) for i, lane in enumerate(lanes)]
            at += 32
        h = (rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18)) & M64
        for lane in lanes:
            h = ((h ^ mix(0, lane)) * P1 + P4) & M64
    else:
        h = P5
    h = (h + n) & M64
    while n - at >= 8:
        h = (rotl(h ^ mix(0, word(at)), 27) * P1 + P4) & M64
        at += 8
    if n - at >= 4:
        h = (rotl(h ^ int.from_bytes(data[at:at + 4], "little") * P1 & M64, 23) * P2 + P3) & M64
        at += 4
    for b in data[at:]:
        h = rotl(h ^ b * P5 & M64, 11) * P1 & M64
    h = (h ^ h >> 33) * P2 & M64
    h = (h ^ h >> 29) * P3 & M64
    return "%016x" % (h ^ h >> 32)


def grey_ramp():
    return bytes(v for i in range(256) for v in (i >> 2,) * 3)


GREY = xxh64(grey_ramp())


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
