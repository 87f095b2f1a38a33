#!/usr/bin/env bash
# One pass of every corpus module that xmp also plays, in seconds: xmtool info's length, the
# length of xmtool render's output, xmp's rendering at 48000 Hz and openmpt123's --info
# duration. Usage: bench/pass_lengths.sh [CORPUS_DIR] (xmtool from build/bin).
set -uo pipefail
cd "$(dirname "$0")/.."
corpus="${1:-../shared/corpus}"
xmtool=build/bin/xmtool
for tool in xmp openmpt123; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
seconds() { awk -v b="$1" 'BEGIN { printf "%.3f", b / 192000 }'; }
printf '%-44s %9s %9s %9s %9s  %s\n' module info render xmp openmpt ends
for f in "$corpus"/*; do
  xmp_bytes=$(timeout 120 xmp --norc -q -f 48000 -t 1200 -o - "$f" 2>/dev/null | wc -c)
  [ "$xmp_bytes" -gt 0 ] || continue
  json=$("$xmtool" info --json "$f" 2>/dev/null) || continue
  info=$(sed -n 's/.*"duration_ms": \([0-9]*\).*/\1/p' <<<"$json")
  loops=$(sed -n 's/.*"loops_to": \(null\|{[^}]*}\).*/\1/p' <<<"$json" | tr -d ' "')
  render=$("$xmtool" render "$f" - 2>/dev/null | wc -c)
  mpt=$(timeout 60 openmpt123 --info "$f" 2>/dev/null | sed -n 's/^Duration\.*: *//p')
  printf '%-44s %9s %9s %9s %9s  %s\n' "$(basename "$f")" \
    "$(awk -v m="$info" 'BEGIN { printf "%.3f", m / 1000 }')" "$(seconds "$render")" \
    "$(seconds "$xmp_bytes")" "${mpt:--}" "${loops:-?}"
done
