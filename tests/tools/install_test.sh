#!/bin/sh
# Installs a build under a scratch prefix and uses it as an outside project would: checks what was
# installed and what the shared library exports, builds examples/play.c with find_package (shared
# and static) and with pkg-config (shared and static), and the other examples with find_package, and plays SONG with
# each build of play.c, with sync.c and with callback.c (its own device) through SDL's disk audio
# driver into WORK/out-<build>.raw. Exit 77: this SDL has no disk audio driver.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR SONG.xm   (CMAKE, CC: the tools to use)
set -eu
build=$1 src=$2 work=$3 song=$4
cmake=${CMAKE:-cmake}
cc=${CC:-cc}
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
for f in bin/xmtool bin/vexomarin bin/vexomarin-capture include/vexomarin/music.h \
         include/vexomarin/offline.h include/vexomarin/music_sync.h include/vexomarin/player.h \
         share/man/man1/xmtool.1; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
pc=$(find "$prefix" -name vexomarin-player.pc)
[ -n "$pc" ] || { echo "not installed: vexomarin-player.pc"; exit 1; }
libdir=$(dirname "$(dirname "$pc")")

leaked=$(nm -D --defined-only "$libdir/libvexomarin-player.so" | awk '$3 !~ /^(music|vex)_/ {print $3}')
[ -z "$leaked" ] || { echo "exported besides music_* and vex_*:"; echo "$leaked"; exit 1; }

"$cmake" -S "$src/examples/out-of-tree" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log"
"$cmake" --build "$work/cmake" >>"$work/cmake.log"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046 # pkg-config's words are meant to split
"$cc" -std=c99 -Wall -Wextra -Werror -o "$work/play-pc" "$src/examples/play.c" \
  $(pkg-config --cflags --libs vexomarin-player)
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror -o "$work/play-pc-static" "$src/examples/play.c" \
  $(pkg-config --cflags --libs vexomarin-player-static)
if ldd "$work/play-pc-static" | grep -q libvexomarin-player; then
  echo "play-pc-static links the shared library"
  exit 1
fi

play() { # NAME PROGRAM
  echo "== $1"
  LD_LIBRARY_PATH="$libdir" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out-$1.raw" \
    "$2" "$song" || {
    code=$?
    [ -e "$work/out-$1.raw" ] || { echo "no disk audio driver"; exit 77; }
    echo "$1: exit code $code"
    exit 1
  }
}
play cmake "$work/cmake/play"
play cmake-static "$work/cmake/play_static"
play pkg-config "$work/play-pc"
play pkg-config-static "$work/play-pc-static"
play sync "$work/cmake/sync"
play callback "$work/cmake/callback"
