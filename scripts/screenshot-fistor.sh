#!/bin/sh
# Captures the test window on a virtual X display (Xvfb) so that a person can
# look at its layout: the window at start (default build/fistor.png) and, beside
# it with "-ativa" in the name, after a search that found a simulated Bematech
# printer. The capture is taken by the window's test program.
#
#   scripts/screenshot-fistor.sh [output.png]
#   VORN_BUILD_DIR  build folder to use (default build/test, as `make test`)
#   JOBS            parallel build jobs (default 3)
set -eu

raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
build=${VORN_BUILD_DIR:-build/test}
saida=${1:-build/fistor.png}

if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "screenshot-fistor: xvfb-run not found (Debian package xvfb)" >&2
  exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON
fi
cmake --build "$build" -j "${JOBS:-3}" --target app_fistor_test

mkdir -p "$(dirname "$saida")"
saida=$(cd "$(dirname "$saida")" && pwd)/$(basename "$saida")
rm -f "$saida"

# The X platform brings the system's D-Bus library, whose own allocations the
# leak checker of a sanitized build would report: not ours to judge here.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
VORN_FISTOR_PNG="$saida" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/app_fistor_test" --gtest_filter=Fistor.Captura

if [ ! -s "$saida" ]; then
  echo "screenshot-fistor: no capture was written to $saida" >&2
  exit 1
fi
echo "screenshot-fistor: $saida"
