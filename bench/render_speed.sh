#!/usr/bin/env bash
# Offline render speed, whole processes on one core: xmtool render (no loop, WAV written) for the
# real songs of the corpus and the intro's song, then the same songs through xmp and openmpt123
# (linear interpolation, 48000 Hz, 16-bit WAV) when they are installed, as references.
#
#   bench/render_speed.sh [BUILD_DIR] [CPU] [RUNS]     defaults: build 2 10
#
# Each figure is the best of RUNS runs: seconds of sound written per second of wall time. The
# programs take turns, run by run, so that a slow spell of a shared machine falls on all of them
# rather than on one program's runs. Then,
# per program: its start-up, the best whole-process wall time for the intro song's first second
# (load, first blocks, a small WAV), and its peak resident memory over all the songs (one more
# run of each under /usr/bin/time).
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

songs=("$corpus"/song_*.xm "$intro_song")
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }

# time_run OUT CMD...: the wall time of one run, in seconds; OUT is removed first, so that no
# run pays for truncating the previous one's file.
time_run() {
  local out="$1" t0 t1
  shift
  rm -f "$out"
  t0=$(now)
  taskset -c "$cpu" "$@" >/dev/null 2>&1 || return 1
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

# best_of_each SONG [SECONDS]: RUNS turns of every player on the song; the shortest wall time
# of each into best[PLAYER] ("" when a run failed).
declare -A best
best_of_each() {
  local p t
  for p in "${players[@]}"; do best[$p]=""; done
  declare -A failed=()
  for _ in $(seq "$runs"); do
    for p in "${players[@]}"; do
      [ -n "${failed[$p]:-}" ] && continue
      player_command "$p" "$1" "$tmp/$p.wav" ${2:-}
      if ! t=$(time_run "$tmp/$p.wav" "${cmd[@]}"); then
        failed[$p]=1
        best[$p]=""
        continue
      fi
      if [ -z "${best[$p]}" ] || [ "$(echo "$t < ${best[$p]}" | bc -l)" = 1 ]; then best[$p]=$t; fi
    done
  done
}

# Seconds of 48000 Hz 16-bit stereo sound in a WAV file (44-byte header).
wav_seconds() { echo "($(stat -c %s "$1") - 44) / 192000" | bc -l; }

declare -A total_sound total_time
players=(xmtool)
command -v xmp >/dev/null && players+=(xmp)
command -v openmpt123 >/dev/null && players+=(openmpt123)

# player_command PLAYER SONG OUT [SECONDS]: the command line, into the array cmd; with SECONDS,
# only that much of the song.
player_command() {
  case "$1" in
    xmtool) cmd=("$xmtool" render ${4:+--seconds "$4"} "$2" "$3") ;;
    xmp) cmd=(xmp -q --nocmd --norc -i linear -f 48000 ${4:+-t "$4"} -o "$3" "$2") ;;
    openmpt123) cmd=(openmpt123 -q --batch --no-float --filter 2 --samplerate 48000 --force
                     ${4:+--end-time "$4"} -o "$3" "$2") ;;
  esac
}

# peak_kib CMD...: the peak resident set of one run, in KiB.
peak_kib() {
  local log="$tmp/time.log"
  taskset -c "$cpu" /usr/bin/time -f %M -o "$log" "$@" >/dev/null 2>&1 || return 1
  tail -n 1 "$log"
}
declare -A peak

printf '%-18s' song
for p in "${players[@]}"; do printf '%22s' "$p"; done
printf '\n'
for song in "${songs[@]}"; do
  printf '%-18s' "$(basename "$song" .xm)"
  best_of_each "$song"
  for p in "${players[@]}"; do
    out="$tmp/$p.wav"
    if [ -n "${best[$p]}" ]; then
      t=${best[$p]}
      # The sound of the last run, which is the same in every run.
      player_command "$p" "$song" "$out"
      [ -f "$out" ] || time_run "$out" "${cmd[@]}" >/dev/null
      s=$(wav_seconds "$out")
      total_sound[$p]=$(echo "${total_sound[$p]:-0} + $s" | bc -l)
      total_time[$p]=$(echo "${total_time[$p]:-0} + $t" | bc -l)
      printf '%14.0fx %5.0fs' "$(echo "$s / $t" | bc -l)" "$s"
      if [ -x /usr/bin/time ] && kib=$(peak_kib "${cmd[@]}") && [ "$kib" -gt "${peak[$p]:-0}" ]; then
        peak[$p]=$kib
      fi
    else
      printf '%22s' failed
    fi
  done
  printf '\n'
done
printf '%-18s' "all songs"
for p in "${players[@]}"; do
  printf '%14.0fx %5.0fs' "$(echo "${total_sound[$p]} / ${total_time[$p]}" | bc -l)" \
    "${total_sound[$p]}"
done
printf '\n'
for p in "${players[@]:1}"; do
  printf 'xmtool / %s: %.2f (speed in times real time, summed over the songs)\n' "$p" \
    "$(echo "(${total_sound[xmtool]} / ${total_time[xmtool]}) / (${total_sound[$p]} / ${total_time[$p]})" | bc -l)"
done

printf '\n%-18s%14s%14s\n' program start-up "peak RSS"
best_of_each "$intro_song" 1
for p in "${players[@]}"; do
  if [ -n "${best[$p]}" ]; then
    printf '%-18s%11.2f ms' "$p" "$(echo "${best[$p]} * 1000" | bc -l)"
  else
    printf '%-18s%14s' "$p" failed
  fi
  if [ -n "${peak[$p]:-}" ]; then
    printf '%9.1f MiB\n' "$(echo "${peak[$p]} / 1024" | bc -l)"
  else
    printf '%14s\n' "?"
  fi
done
