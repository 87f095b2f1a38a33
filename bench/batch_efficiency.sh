#!/usr/bin/env bash
# How well a batch render uses several cores: JOBS copies of each song rendered by
# `xmtool render -j JOBS -o DIR` on JOBS cores, against the same copies with -j 1 on one of them;
# beside it JOBS xmp processes at once against one after another (when xmp is installed). The
# parallel efficiency is T(one at a time) / (JOBS x T(all at once)), 100 % when the cores do not
# slow each other down. Each figure is the median of RUNS runs, the programs taking turns. A job
# of a few tens of milliseconds is lost in the scheduler's noise more than a long one, so xmp is
# also timed on the first S seconds of the song (-t S), S chosen so that one such job takes as
# long as one xmtool render, and so is busy_loop (integer work in registers, as many instructions
# a cycle as a render): what the machine gives work of xmtool's length and kind when the copies
# share nothing but the processor. Last, every copy of
# every song in one batch, where a worker that a busy core holds back takes fewer songs (xmp's
# copies through xargs -P).
#
#   bench/batch_efficiency.sh [BUILD_DIR] [JOBS] [FIRST_CPU] [RUNS] [SONG...]
#   defaults: build 8 2 5, the corpus's song_*.xm and build/bench/songs/*.xm
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
jobs="${2:-8}"
first="${3:-2}"
runs="${4:-5}"
shift $(($# < 4 ? $# : 4))
corpus="${VEX_CORPUS_DIR:-../shared/corpus}"
xmtool="$build/bin/xmtool"
[ -x "$xmtool" ] || { echo "batch_efficiency: no $xmtool (build it first)" >&2; exit 2; }
songs=("$@")
[ ${#songs[@]} -gt 0 ] || songs=("$corpus"/song_*.xm "$build"/bench/songs/*.xm)
cpus="$first-$((first + jobs - 1))"
tmp="$(mktemp -d -p "$build")"
trap 'rm -rf "$tmp"' EXIT

# seconds CMD...: the wall time of one run.
seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

xmp_each() { # SONG [XMP OPTION...]: one after another on the first core
  local song="$1"
  shift
  for ((i = 0; i < jobs; ++i)); do taskset -c "$first" xmp -q --nocmd --norc -i linear -f 48000 \
    "$@" -o "$tmp/out/xmp$i.wav" "$song"; done
}
xmp_all() { # SONG [XMP OPTION...]: all at once on the JOBS cores
  local song="$1"
  shift
  for ((i = 0; i < jobs; ++i)); do taskset -c "$cpus" xmp -q --nocmd --norc -i linear -f 48000 \
    "$@" -o "$tmp/out/xmp$i.wav" "$song" & done
  wait
}

busy="$build/bin/busy_loop"
busy_each() { for ((i = 0; i < jobs; ++i)); do taskset -c "$first" "$busy" "$1"; done; }
busy_all() {
  for ((i = 0; i < jobs; ++i)); do taskset -c "$cpus" "$busy" "$1" & done
  wait
}

# RUNS rounds over the inputs in $tmp/in, in turns: xmtool -j 1 and -j JOBS, then (where xmp is
# installed) XMP_ONE and XMP_MANY with ARGS; their times into one, many, x_one and x_many.
time_rounds() { # XMP_ONE XMP_MANY [ARGS...]
  local xmp_one=$1 xmp_many=$2
  shift 2
  one=() many=() x_one=() x_many=()
  for _ in $(seq "$runs"); do
    rm -f "$tmp/out"/*
    one+=("$(seconds taskset -c "$first" "$xmtool" render -j 1 -o "$tmp/out" "$tmp/in"/*.xm)")
    rm -f "$tmp/out"/*
    many+=("$(seconds taskset -c "$cpus" "$xmtool" render -j "$jobs" -o "$tmp/out" "$tmp/in"/*.xm)")
    if command -v xmp >/dev/null; then
      rm -f "$tmp/out"/*
      x_one+=("$(seconds "$xmp_one" "$@")")
      rm -f "$tmp/out"/*
      x_many+=("$(seconds "$xmp_many" "$@")")
    fi
  done
}

printf '%-18s%12s%12s%12s%12s%12s%12s%12s%12s\n' song "xmtool -j1" "-j$jobs" efficiency \
  "xmp 1 by 1" "$jobs at once" efficiency "same length" "busy loop"
all_one=0 all_many=0 xmp_one=0 xmp_many=0 same_one=0 same_many=0 busy_one=0 busy_many=0
for song in "${songs[@]}"; do
  rm -rf "$tmp/in" "$tmp/out"
  mkdir -p "$tmp/in" "$tmp/out"
  for ((i = 0; i < jobs; ++i)); do ln -s "$(realpath "$song")" "$tmp/in/copy$i.xm"; done
  time_rounds xmp_each xmp_all "$song"
  t1=$(median "${one[@]}") tn=$(median "${many[@]}")
  all_one=$(echo "$all_one + $t1" | bc -l) all_many=$(echo "$all_many + $tn" | bc -l)
  line=$(printf '%-18s%11.3fs%11.3fs%11.0f%%' "$(basename "$song" .xm)" "$t1" "$tn" \
    "$(echo "100 * $t1 / ($jobs * $tn)" | bc -l)")
  if [ ${#x_one[@]} -gt 0 ]; then
    x1=$(median "${x_one[@]}") xn=$(median "${x_many[@]}")
    xmp_one=$(echo "$xmp_one + $x1" | bc -l) xmp_many=$(echo "$xmp_many + $xn" | bc -l)
    line+=$(printf '%11.3fs%11.3fs%11.0f%%' "$x1" "$xn" "$(echo "100 * $x1 / ($jobs * $xn)" | bc -l)")
    # xmp on as much of the song as it renders in xmtool's time for the whole.
    ms=$("$xmtool" info --json "$song" | sed -n 's/.*"duration_ms": *\([0-9]*\).*/\1/p')
    cut=$(echo "$ms / 1000 * $t1 / $x1 + 1" | bc)
    s_one=() s_many=()
    for _ in $(seq "$runs"); do
      rm -f "$tmp/out"/*
      s_one+=("$(seconds xmp_each "$song" -t "$cut")")
      rm -f "$tmp/out"/*
      s_many+=("$(seconds xmp_all "$song" -t "$cut")")
    done
    s1=$(median "${s_one[@]}") sn=$(median "${s_many[@]}")
    same_one=$(echo "$same_one + $s1" | bc -l) same_many=$(echo "$same_many + $sn" | bc -l)
    line+=$(printf '%11.0f%%' "$(echo "100 * $s1 / ($jobs * $sn)" | bc -l)")
  fi
  if [ -x "$busy" ]; then
    # Rounds for one render's time, from a run of 10^7.
    per=$(seconds taskset -c "$first" "$busy" 10000000)
    rounds=$(echo "10000000 * $t1 / $jobs / $per" | bc)
    b_one=() b_many=()
    for _ in $(seq "$runs"); do
      b_one+=("$(seconds busy_each "$rounds")")
      b_many+=("$(seconds busy_all "$rounds")")
    done
    b1=$(median "${b_one[@]}") bn=$(median "${b_many[@]}")
    busy_one=$(echo "$busy_one + $b1" | bc -l) busy_many=$(echo "$busy_many + $bn" | bc -l)
    line+=$(printf '%11.0f%%' "$(echo "100 * $b1 / ($jobs * $bn)" | bc -l)")
  fi
  echo "$line"
done
line=$(printf '%-18s%11.3fs%11.3fs%11.0f%%' "all songs" "$all_one" "$all_many" \
  "$(echo "100 * $all_one / ($jobs * $all_many)" | bc -l)")
if [ "$xmp_one" != 0 ]; then
  line+=$(printf '%11.3fs%11.3fs%11.0f%%%11.0f%%' "$xmp_one" "$xmp_many" \
    "$(echo "100 * $xmp_one / ($jobs * $xmp_many)" | bc -l)" \
    "$(echo "100 * $same_one / ($jobs * $same_many)" | bc -l)")
fi
[ "$busy_one" != 0 ] && line+=$(printf '%11.0f%%' "$(echo "100 * $busy_one / ($jobs * $busy_many)" | bc -l)")
echo "$line"

# One batch of every copy of every song, against the same one song at a time.
rm -rf "$tmp/in" "$tmp/out"
mkdir -p "$tmp/in" "$tmp/out"
n=0
for song in "${songs[@]}"; do
  for ((i = 0; i < jobs; ++i)); do ln -s "$(realpath "$song")" "$tmp/in/s$(printf %02d $n)_$i.xm"; done
  n=$((n + 1))
done
xmp_pool() { # PARALLEL CPUS: every copy through xmp, PARALLEL at a time
  printf '%s\n' "$tmp/in"/*.xm | taskset -c "$2" xargs -P "$1" -n 1 sh -c \
    'exec xmp -q --nocmd --norc -i linear -f 48000 -o "$0/$(basename "$1" .xm).wav" "$1"' "$tmp/out"
}
xmp_pool_one() { xmp_pool 1 "$first"; }
xmp_pool_many() { xmp_pool "$jobs" "$cpus"; }
time_rounds xmp_pool_one xmp_pool_many
t1=$(median "${one[@]}") tn=$(median "${many[@]}")
line=$(printf '%-18s%11.3fs%11.3fs%11.0f%%' "one batch" "$t1" "$tn" \
  "$(echo "100 * $t1 / ($jobs * $tn)" | bc -l)")
if [ ${#x_one[@]} -gt 0 ]; then
  x1=$(median "${x_one[@]}") xn=$(median "${x_many[@]}")
  line+=$(printf '%11.3fs%11.3fs%11.0f%%' "$x1" "$xn" "$(echo "100 * $x1 / ($jobs * $xn)" | bc -l)")
fi
echo "$line"
