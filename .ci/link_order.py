#!/usr/bin/env python3
"""The libraries' link graph, read from their symbols, against the one-way
order of the design.

    .ci/link_order.py BUILD_DIR

Every symbol a library leaves undefined and another library defines is a
link from the first to the second; each link must be one the order allows.
Prints every link that is not, with the symbols that make it, and exits 1.
"""
import pathlib
import subprocess
import sys

# Who may link whom: the program's modules top to bottom (main's module,
# then the effects over the display and the music, the music over the
# sound layer, all of them over the shared services), the services over
# the emulated PC, which stays hidden behind them; the host beside the
# program, on the emulated PC alone; the data generator on nothing of ours.
ALLOWED = {
    "tavimor_driver": {"tavimor_effects", "tavimor_display", "tavimor_music",
                       "tavimor_sounddev", "tavimor_services"},
    "tavimor_effects": {"tavimor_display", "tavimor_music", "tavimor_services"},
    "tavimor_display": {"tavimor_services"},
    "tavimor_music": {"tavimor_sounddev", "tavimor_services"},
    "tavimor_sounddev": {"tavimor_services"},
    "tavimor_services": {"tavimor_pc"},
    "tavimor_pc": set(),
    "tavimor_host": {"tavimor_pc"},
    "assetgen_lib": set(),
}


def symbols(archive):
    """(defined, undefined) mangled symbol names of a static library."""
    # gcc-nm reads the objects of a link-time-optimised build as well.
    out = subprocess.run(["gcc-nm", "-P", str(archive)], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue  # a member's heading
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        # Weak and vague definitions (inline functions, templates) live in
        # every library that uses them: they make no link.
        elif kind not in "wWvV":
            defined.add(name)
    return defined, undefined


def demangled(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True).stdout
    return out.split("\n")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: link_order.py BUILD_DIR")
    build = pathlib.Path(sys.argv[1])
    archives = {}
    for archive in sorted(build.glob("**/lib*.a")):
        name = archive.name[3:-2]
        if name in ALLOWED:
            archives[name] = archive
    missing = sorted(set(ALLOWED) - set(archives))
    if missing:
        sys.exit(f"link_order: no library {', '.join(missing)} under {build}")
    defined_by = {}
    undefined = {}
    for name, archive in archives.items():
        defined, undefined[name] = symbols(archive)
        for symbol in defined:
            defined_by.setdefault(symbol, set()).add(name)
    wrong = {}
    links = 0
    for name, wanted in undefined.items():
        for symbol in wanted:
            for owner in defined_by.get(symbol, ()):
                if owner == name:
                    continue
                links += 1
                if owner not in ALLOWED[name]:
                    wrong.setdefault((name, owner), []).append(symbol)
    for (user, owner), names in sorted(wrong.items()):
        shown = ", ".join(demangled(sorted(names)[:5])) + (" ..." if len(names) > 5 else "")
        print(f"link_order: {user} uses {owner}, against the order: {shown}")
    if wrong:
        sys.exit(1)
    print(f"link_order: {links} symbol links between {len(archives)} libraries, all downward")


if __name__ == "__main__":
    main()
