#!/usr/bin/env bash
# How a song rendered natively at 44100 and 96000 Hz compares with its 48000 Hz render resampled
# to that rate by sox at very high quality, for xmtool and, side by side, for openmpt123 (run as
# a black box, when installed): the log-spectral distance and the SNR (bench/rate_compare.cpp),
# and each render's length against 48000's.
# Usage: bench/rate_quality.sh [SONG.xm...]   (default: the corpus's song_*.xm); BUILD=build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
xmtool=$build/bin/xmtool compare=$build/bin/rate_compare
seconds=${SECONDS_RENDERED:-15} # short: each program's tick rounding drifts the renders apart
[ -x "$xmtool" ] && [ -x "$compare" ] || { echo "build xmtool and rate_compare first" >&2; exit 1; }
command -v sox >/dev/null || { echo "needs sox (apt-get install sox)" >&2; exit 1; }
songs=("$@")
[ ${#songs[@]} -gt 0 ] || songs=(../shared/corpus/song_*.xm)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

frames() { soxi -s "$1"; }
printf '%-16s %-10s %6s  %-28s %-28s\n' song program rate "native vs sox (lsd, snr)" "length vs 48000"
for song in "${songs[@]}"; do
  name=$(basename "$song" .xm)
  "$xmtool" render --seconds $seconds "$song" "$work/x48.wav"
  have_openmpt=0
  if command -v openmpt123 >/dev/null; then
    openmpt123 --quiet --batch --force --no-float --dither 0 --samplerate 48000 --end-time $seconds \
      --output "$work/o48.wav" "$song" >/dev/null 2>&1 && have_openmpt=1
  fi
  for rate in 44100 96000; do
    "$xmtool" render --seconds $seconds --rate $rate "$song" "$work/x$rate.wav"
    sox "$work/x48.wav" -r $rate "$work/xs$rate.wav" rate -v
    printf '%-16s %-10s %6s  %-28s %s / %s\n' "$name" xmtool $rate \
      "$("$compare" "$work/xs$rate.wav" "$work/x$rate.wav")" \
      "$(frames "$work/x$rate.wav")" "$(frames "$work/xs$rate.wav")"
    if [ $have_openmpt = 1 ]; then
      openmpt123 --quiet --batch --force --no-float --dither 0 --samplerate $rate --end-time $seconds \
        --output "$work/o$rate.wav" "$song" >/dev/null 2>&1
      sox "$work/o48.wav" -r $rate "$work/os$rate.wav" rate -v
      printf '%-16s %-10s %6s  %-28s %s / %s\n' "$name" openmpt123 $rate \
        "$("$compare" "$work/os$rate.wav" "$work/o$rate.wav")" \
        "$(frames "$work/o$rate.wav")" "$(frames "$work/os$rate.wav")"
    fi
  done
done
