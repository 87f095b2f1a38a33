#!/usr/bin/env bash
# In-process render speed beside libxmp and libopenmpt (build/bin/bench_peers, built when both are
# installed), pinned to one core, the players taking turns in a random order, REPS repetitions:
# per song the median time per output frame of each, and each library's time over ours, then the
# same over all songs (frames summed over times summed) and the median of the per-song ratios.
#
#   bench/in_process.sh [BUILD_DIR] [CPU] [REPS] [FILTER]     defaults: build 2 10 (all)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cpu="${2:-2}"
reps="${3:-10}"
filter="${4:-.}"
bench="$build/bin/bench_peers"
[ -x "$bench" ] || { echo "in_process: no $bench (libxmp-dev and libopenmpt-dev installed?)" >&2; exit 2; }
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
taskset -c "$cpu" "$bench" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.01 \
  --benchmark_format=json --benchmark_out="$json" --benchmark_out_format=json >/dev/null
python3 - "$json" <<'PY'
import collections, json, statistics, sys
runs = collections.defaultdict(list)
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration" or "per_frame" not in b:
        continue
    song, player = b["run_name"].split("/")[:2]
    runs[(song, player)].append(b["per_frame"] * 1e9)
order = lambda s: (0 if s.startswith("song_") else 1 if not s.startswith("bench_") else 2, s)
songs = sorted(dict.fromkeys(s for s, _ in runs), key=order)
players = ["vexomarin", "libxmp", "libopenmpt"]
print(f"{'song':16s}" + "".join(f"{p + ' ns':>16s}" for p in players) +
      f"{'libxmp/ours':>13s}{'openmpt/ours':>14s}")
ratios = {p: [] for p in players[1:]}
total = {p: 0.0 for p in players}
for s in songs:
    med = {p: statistics.median(runs[(s, p)]) for p in players if runs.get((s, p))}
    spread = {p: (min(runs[(s, p)]), max(runs[(s, p)])) for p in med}
    line = f"{s:16s}"
    for p in players:
        line += f"{med[p]:9.2f} {spread[p][0]:.1f}-{spread[p][1]:.1f}".rjust(16) if p in med else f"{'-':>16s}"
    for p in players[1:]:
        if p in med and "vexomarin" in med:
            ratios[p].append(med[p] / med["vexomarin"])
            line += f"{med[p] / med['vexomarin']:13.2f}" if p == "libxmp" else f"{med[p] / med['vexomarin']:14.2f}"
    for p in med:
        total[p] += med[p]
    print(line)
print(f"{'mean of songs':16s}" + "".join(f"{total[p] / len(songs):16.2f}" for p in players) +
      f"{total['libxmp'] / total['vexomarin']:13.2f}{total['libopenmpt'] / total['vexomarin']:14.2f}")
for p in players[1:]:
    r = ratios[p]
    print(f"{p} / ours per song: median {statistics.median(r):.2f}, from {min(r):.2f} to {max(r):.2f}")
PY
