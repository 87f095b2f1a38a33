#!/usr/bin/env python3
"""Code size per area of linked programs: the bytes of the functions (text symbols) each area of
the tree defines, found through the debug information's source lines, and the program's size
stripped. ELF programs, and .exe files with the mingw-w64 tools installed.

    bench/code_size.py PROGRAM...     e.g. build/bin/xmtool build-mingw32/bin/vexomarin.exe
"""
import os
import subprocess
import sys
import tempfile

AREAS = ["song", "engine", "render", "output", "device", "kit", "intro", "xmtool", "runtime"]


def area_of(path):
    for part, area in (("/player/song/", "song"), ("/player/engine/", "engine"),
                       ("/player/device/", "device")):
        if part in path:
            return area
    name = os.path.basename(path)
    if "/player/" in path:
        if name in ("lifecycle.cpp", "output_thread.cpp") or name.startswith("thread"):
            return "output"
        return "render"
    if "/kit/" in path or "/stb/" in path:
        return "kit"
    if "/intro/" in path:
        return "intro"
    if "/tools/xmtool/" in path:
        return "xmtool"
    return "runtime"


def sizes(program, tools):
    # nm gives the symbols; addr2line their source files (nm -l cannot read PE's DWARF).
    out = subprocess.run([tools + "nm", "-S", "--size-sort", "--defined-only", program], check=True,
                         capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        words = line.split()
        if len(words) >= 4 and words[2] in ("T", "t"):
            symbols.append((words[0], int(words[1], 16)))
    paths = subprocess.run([tools + "addr2line", "-e", program], input="\n".join(
        a for a, _ in symbols), check=True, capture_output=True, text=True).stdout.splitlines()
    total = dict.fromkeys(AREAS, 0)
    for (_, size), path in zip(symbols, paths):
        total[area_of(path.rsplit(":", 1)[0])] += size
    return total


def stripped_size(program, strip):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "stripped")
        subprocess.run([strip, "-o", out, program], check=True)
        return os.path.getsize(out)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: bench/code_size.py PROGRAM...")
    print(f"{'program':<36}" + "".join(f"{a:>9}" for a in AREAS) + f"{'stripped':>10}")
    for program in sys.argv[1:]:
        pe = program.endswith(".exe")
        tools = "i686-w64-mingw32-" if pe else ""
        total = sizes(program, tools)
        print(f"{program:<36}" + "".join(f"{total[a]:>9}" for a in AREAS) +
              f"{stripped_size(program, tools + 'strip'):>10}")


main()
