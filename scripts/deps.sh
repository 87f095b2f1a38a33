#!/usr/bin/env bash
# Installs the Debian packages a step needs when they are missing (as root), or prints the exact
# apt-get line and stops. Usage: scripts/deps.sh build|test|mingw|web|node|sound
# (scripts/fuzz installs its own)
set -euo pipefail

case "${1:-build}" in
build) pkgs=(cmake g++ make pkg-config libsdl2-dev libpulse-dev libstb-dev libsndfile1-dev) ;;
test) pkgs=(cmake g++ make pkg-config libsdl2-dev libpulse-dev libstb-dev libsndfile1-dev libgtest-dev libgmock-dev
            libbenchmark-dev xvfb xauth x11-utils xdotool) ;;
# The Windows build: the cross compiler, GoogleTest's sources, Wine (its 32-bit half from the
# i386 architecture) with Mesa's software OpenGL, and an X server for the window.
mingw) pkgs=(cmake g++ make pkg-config libsdl2-dev libstb-dev g++-mingw-w64-i686 googletest wine
             wine32:i386 libgl1-mesa-dri:i386 xvfb xauth) ;;
# The browser build: emscripten, and Chromium for its tests (driven from Node.js: set node).
web) pkgs=(cmake g++ make pkg-config libsdl2-dev libstb-dev emscripten chromium python3) ;;
node) pkgs=(nodejs npm) ;;
# Playback through a private PulseAudio server, Linux build and the Windows one under Wine,
# whose 32-bit winepulse needs the i386 PulseAudio client library.
sound) pkgs=(cmake g++ make pkg-config libsdl2-dev libpulse-dev libstb-dev libgtest-dev libgmock-dev
             libbenchmark-dev xvfb xauth pulseaudio pulseaudio-utils wine wine32:i386
             libpulse0:i386) ;;
*) echo "deps.sh: unknown set '$1'" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

add_arch=""
if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_arch="dpkg --add-architecture i386 && "
fi
line="${add_arch}apt-get update && apt-get install -y ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Run as root:" >&2
  echo "  $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
[ -n "$add_arch" ] && dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
