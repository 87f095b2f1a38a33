#!/usr/bin/env bash
# Offline render speed, whole processes on one core: xmtool render (no loop) of the real songs of
# the corpus, the intro's song and the composed benchmark songs (build/bench/songs), then the same
# songs through xmp and openmpt123 (linear interpolation, 48000 Hz, 16-bit) when they are
# installed, as references. Each output in turn:
#   wav-ext4   WAV files into a directory of the build tree (the file system is printed)
#   pipe       raw PCM to standard output, read by cat on another core
#   wav-tmpfs  WAV files into /dev/shm
#
#   bench/render_speed.sh [BUILD_DIR] [CPU] [RUNS]     defaults: build 2 10
#   OUTPUTS="pipe" bench/render_speed.sh               some outputs only
#
# The programs take turns, run by run, so that a slow spell of a shared machine falls on all of
# them rather than on one program's runs. Per song and program: the median and the best of RUNS
# wall times, as seconds of sound per second (times real time). Per output: each program's
# speed over all the songs (sound summed over median times summed, and over best times summed),
# and xmtool's ratio to each reference, both that way and as the median of the per-song ratios.
# Then per program: its start-up (the best whole-process time for the intro song's first second,
# WAV) and its peak resident memory over all the songs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cpu="${2:-2}"
runs="${3:-10}"
corpus="${VEX_CORPUS_DIR:-../shared/corpus}"
xmtool="$build/bin/xmtool"
intro_song="$build/intro/assets/song/intro_song.xm"
[ -x "$xmtool" ] || { echo "render_speed: no $xmtool (build it first)" >&2; exit 2; }
[ -f "$intro_song" ] || cmake --build "$build" --target vex_song_compose >/dev/null
[ -f "$intro_song" ] || { echo "render_speed: no $intro_song" >&2; exit 2; }
[ -f "$build/bench/songs/stamp" ] || cmake --build "$build" --target bench_songs >/dev/null ||
  echo "render_speed: no composed songs (configure with -DVEX_BUILD_BENCH=ON)" >&2

ext4_dir="$build/render_speed.out"
mkdir -p "$ext4_dir"
trap 'rm -rf "$ext4_dir" /dev/shm/render_speed.$$' EXIT
mkdir -p /dev/shm/render_speed.$$

exec python3 - "$xmtool" "$cpu" "$runs" "$ext4_dir" "/dev/shm/render_speed.$$" "$intro_song" \
  "${OUTPUTS:-wav-ext4 pipe wav-tmpfs}" "$corpus"/song_*.xm "$intro_song" \
  "$build"/bench/songs/*.xm <<'PY'
import os, shutil, statistics, subprocess, sys, time

xmtool, cpu, runs, ext4_dir, tmpfs_dir, intro_song, outputs = sys.argv[1:8]
songs = [s for s in sys.argv[8:] if os.path.isfile(s)]
cpu, runs = int(cpu), int(runs)
reader_cpu = cpu + 1 if cpu + 1 < os.cpu_count() else cpu - 1

players = ["xmtool"] + [p for p in ("xmp", "openmpt123") if shutil.which(p)]

def command(player, song, out, seconds=None):
    """The command line writing song to out ("-": raw PCM to standard output)."""
    if player == "xmtool":
        return [xmtool, "render"] + (["--seconds", str(seconds)] if seconds else []) + [song, out]
    if player == "xmp":
        return (["xmp", "-q", "--nocmd", "--norc", "-i", "linear", "-f", "48000"] +
                (["-t", str(seconds)] if seconds else []) +
                (["-c"] if out == "-" else ["-o", out]) + [song])
    return (["openmpt123", "-q", "--batch", "--no-float", "--filter", "2", "--samplerate", "48000",
             "--force"] + (["--end-time", str(seconds)] if seconds else []) +
            (["--stdout"] if out == "-" else ["-o", out]) + [song])

def pin(core):
    return lambda: os.sched_setaffinity(0, {core})

def run(cmd, out):
    """Wall time of one run and its output's bytes; None if it failed.
    The previous output is removed first, so that no run pays for truncating it."""
    if out != "-" and os.path.exists(out):
        os.remove(out)
    t0 = time.perf_counter()
    if out == "-":
        p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             preexec_fn=pin(cpu))
        reader = subprocess.Popen(["wc", "-c"], stdin=p.stdout, stdout=subprocess.PIPE,
                                  preexec_fn=pin(reader_cpu))
        p.stdout.close()
        _, status, _ = os.wait4(p.pid, 0)
        counted = reader.communicate()[0]
        t = time.perf_counter() - t0
        size = int(counted.split()[0]) if counted else 0
    else:
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=pin(cpu))
        _, status, _ = os.wait4(p.pid, 0)
        t = time.perf_counter() - t0
        size = os.path.getsize(out) - 44 if os.path.exists(out) else 0
    if os.waitstatus_to_exitcode(status) != 0 or size <= 0:
        return None
    return t, size

def peak_kib(cmd):
    """The peak resident set of one run under /usr/bin/time (a forked Python's own pages would
    count in the child's figure)."""
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "taskset", "-c", str(cpu)] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    lines = r.stderr.strip().splitlines()
    return int(lines[-1]) if r.returncode == 0 and lines and lines[-1].isdigit() else 0

def name_of(song):
    return os.path.basename(song).rsplit(".", 1)[0]

peak = {p: 0 for p in players}
for output in outputs.split():
    directory = {"wav-ext4": ext4_dir, "wav-tmpfs": tmpfs_dir, "pipe": None}[output]
    fs = ""
    if directory:
        fs = subprocess.run(["stat", "-f", "-c", "%T", directory], capture_output=True,
                            text=True).stdout.strip()
    print(f"\n== {output}" + (f" ({fs}, {directory})" if directory else " (raw PCM, read by wc -c)") +
          f": times real time, median / best of {runs}")
    print(f"{'song':18s}{'sound':>8s}" + "".join(f"{p:>22s}" for p in players))
    medians = {p: 0.0 for p in players}
    bests = {p: 0.0 for p in players}
    sound_total = 0.0
    speeds = {p: {} for p in players}
    for song in songs:
        times = {p: [] for p in players}
        sizes = {}
        for _ in range(runs):
            for p in players:
                out = "-" if directory is None else os.path.join(directory, p + ".wav")
                r = run(command(p, song, out), out)
                if r is None:
                    times[p] = None
                    continue
                if times[p] is not None:
                    times[p].append(r[0])
                sizes[p] = r[1]
        sound = sizes.get("xmtool", 0) / 192000
        line = f"{name_of(song):18s}{sound:7.0f}s"
        for p in players:
            if not times[p]:
                line += f"{'failed':>22s}"
                continue
            s = sizes[p] / 192000
            m, b = statistics.median(times[p]), min(times[p])
            line += f"{s / m:11.0f}x /{s / b:6.0f}x "
            medians[p] += m * sound / s  # the time for xmtool's length of sound
            bests[p] += b * sound / s
            speeds[p][song] = s / m
        sound_total += sound
        print(line)
    line = f"{'all songs':18s}{sound_total:7.0f}s"
    for p in players:
        line += f"{sound_total / medians[p]:11.0f}x /{sound_total / bests[p]:6.0f}x "
    print(line)
    for p in players[1:]:
        per_song = [speeds["xmtool"][s] / speeds[p][s] for s in speeds[p] if s in speeds["xmtool"]]
        print(f"xmtool / {p}: {medians[p] / medians['xmtool']:.2f} over all songs by medians, "
              f"{bests[p] / bests['xmtool']:.2f} by bests; per song median "
              f"{statistics.median(per_song):.2f} (from {min(per_song):.2f} to {max(per_song):.2f})")

if os.path.exists("/usr/bin/time"):
    for song in songs:
        for p in players:
            peak[p] = max(peak[p], peak_kib(command(p, song, os.path.join(ext4_dir, p + ".wav"))))

print(f"\n{'program':18s}{'start-up':>14s}{'peak RSS':>14s}")
for p in players:
    out = os.path.join(ext4_dir, p + ".wav")
    best = None
    for _ in range(runs):
        r = run(command(p, intro_song, out, 1), out)
        if r:
            best = r[0] if best is None else min(best, r[0])
    start = f"{best * 1000:11.2f} ms" if best else f"{'failed':>14s}"
    print(f"{p:18s}{start}{peak[p] / 1024:10.1f} MiB")
PY
