#!/usr/bin/env python3
"""Sizes of what the project builds.

    bench/code_size.py                the README's size figures, each built first where its
                                      toolchain is installed: the intro stripped (Linux, 32-bit
                                      Windows), the shared library stripped, examples/play.c linked
                                      against the static library (plain and VEX_PLAYER_SMALL),
                                      the web pages and the bare core gzipped
    bench/code_size.py --no-build     the same from what is built already
    bench/code_size.py PROGRAM...     code size per area of linked programs: the bytes of the
                                      functions (text symbols) each area of the tree defines,
                                      found through the debug information's source lines, and the
                                      program's size stripped. ELF programs, and .exe files with
                                      the mingw-w64 tools installed; e.g. build/bin/xmtool
                                      build-mingw32/bin/vexomarin.exe

The builds are the presets' (build/, build-mingw32/, build-web/) and build-small/, the default
configuration with -DVEX_PLAYER_SMALL=ON, for the small library.
"""
import datetime
import glob
import gzip
import os
import shutil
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


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WEB_PAGES = {
    "the intro": ["vexomarin.html", "vex-core.js", "vex-audio.js"],
    "the player": ["player.html", "player-page.js", "vex-core.js", "vex-audio.js"],
}


def kib(n):
    return f"{n / 1024:.1f} KiB"


def gzipped(path):
    # As scripts/web and a server that compresses ahead of time: gzip -9.
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), compresslevel=9, mtime=0))


def cmake(*args):
    subprocess.run(["cmake", *args], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def configure(build_dir, *args):
    if not os.path.exists(os.path.join(ROOT, build_dir, "CMakeCache.txt")):
        cmake(*args)


def build(kind):
    """Builds what the figures of one kind read; the reason where its toolchain is missing."""
    jobs = str(min(8, os.cpu_count() or 1))
    if kind == "native":
        configure("build", "--preset", "default")
        cmake("--build", "--preset", "default", "-j", jobs, "--target", "vexomarin",
              "vexomarin_player_shared", "vexomarin_player_static", "make_sprite",
              "vex_song_compose")
    elif kind == "small":
        configure("build-small", "-S", ".", "-B", "build-small",
                  "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVEX_PLAYER_SMALL=ON",
                  "-DVEX_BUILD_TESTS=OFF", "-DVEX_BUILD_BENCH=OFF")
        cmake("--build", "build-small", "-j", jobs, "--target", "vexomarin_player_static")
    elif kind == "mingw32":
        if not shutil.which("i686-w64-mingw32-g++"):
            return "no mingw-w64 (scripts/mingw installs it)"
        configure("build-mingw32", "--preset", "mingw32")
        cmake("--build", "--preset", "mingw32", "-j", jobs, "--target", "vexomarin")
    elif kind == "web":
        if not shutil.which("emcc"):
            return "no emscripten (scripts/web installs it)"
        os.environ.setdefault("NODE_PATH", "/usr/share/nodejs")
        configure("build-web", "--preset", "web")
        cmake("--build", "--preset", "web", "-j", jobs, "--target", "vexomarin", "vex_core_js")
    return None


def static_play(archive):
    """examples/play.c linked against a static library as vexomarin-player-static.pc links it,
    with --gc-sections, stripped."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "play")
        subprocess.run(["cc", "-O2", "-I", os.path.join(ROOT, "player", "include"), "-I",
                        os.path.join(ROOT, "examples"), os.path.join(ROOT, "examples", "play.c"),
                        archive, "-lstdc++", "-lm", "-pthread", "-ldl", "-Wl,--gc-sections",
                        "-o", out], check=True)
        return stripped_size(out, "strip")


def figures(do_build):
    commit = subprocess.run(["git", "describe", "--always", "--dirty"], cwd=ROOT,
                            capture_output=True, text=True).stdout.strip()
    print(f"Sizes of {commit or 'this tree'}, {datetime.date.today().isoformat()} "
          "(bench/code_size.py)")

    def section(kind, title):
        why = build(kind) if do_build else None
        print(title + (f": skipped, {why}" if why else ""))
        return why is None

    def row(what, path, show):
        full = os.path.join(ROOT, path)
        value = show(full) if os.path.exists(full) else f"not built ({path})"
        print(f"  {what:<56} {value}")

    def size(n):
        return f"{n:,} bytes ({kib(n)})"

    if section("native", "Linux (build/)"):
        row("vexomarin, stripped", "build/bin/vexomarin", lambda p: size(stripped_size(p, "strip")))
        row("libvexomarin-player.so, stripped", "build/lib/libvexomarin-player.so",
            lambda p: size(stripped_size(os.path.realpath(p), "strip")))
        row("examples/play.c on libvexomarin-player.a, stripped",
            "build/lib/libvexomarin-player.a", lambda p: size(static_play(p)))
    if section("small", "Linux, -DVEX_PLAYER_SMALL=ON (build-small/)"):
        row("examples/play.c on libvexomarin-player.a, stripped",
            "build-small/lib/libvexomarin-player.a", lambda p: size(static_play(p)))
    if section("mingw32", "32-bit Windows (build-mingw32/)"):
        row("vexomarin.exe, stripped (at most 65,536 bytes)",
            "build-mingw32/bin/vexomarin.exe",
            lambda p: size(stripped_size(p, "i686-w64-mingw32-strip")))
    if section("web", "Browser (build-web/): gzip -9, and as built"):
        sizes = {}
        for name in dict.fromkeys(f for files in WEB_PAGES.values() for f in files):
            path = f"build-web/bin/{name}"
            if os.path.exists(os.path.join(ROOT, path)):
                sizes[name] = gzipped(os.path.join(ROOT, path))
            row(name, path, lambda p: f"{kib(gzipped(p))} ({kib(os.path.getsize(p))})")
        for page, files in WEB_PAGES.items():
            if all(f in sizes for f in files):
                print(f"  {page + ' in all':<56} {kib(sum(sizes[f] for f in files))}")
        row("vex-core.wasm alone (vex-core.js carries it as base64)",
            "build-web/core/vex-core.wasm",
            lambda p: f"{kib(gzipped(p))} ({kib(os.path.getsize(p))})")


def main():
    args = sys.argv[1:]
    if not args or args == ["--no-build"]:
        figures(do_build=not args)
        return
    if args[0].startswith("-"):
        sys.exit("usage: bench/code_size.py [--no-build] | PROGRAM...")
    print(f"{'program':<36}" + "".join(f"{a:>9}" for a in AREAS) + f"{'stripped':>10}")
    for program in args:
        pe = program.endswith(".exe")
        tools = "i686-w64-mingw32-" if pe else ""
        total = sizes(program, tools)
        print(f"{program:<36}" + "".join(f"{total[a]:>9}" for a in AREAS) +
              f"{stripped_size(program, tools + 'strip'):>10}")


main()
