#!/usr/bin/env bash
# Measures the real program on a virtual X server and prints a table against its targets, beside
# the floor (build/sdl-floor: a window waiting in SDL_WaitEvent, a sound device playing silence):
# processor share of all threads at a waiting prompt, in an answer loop and while a tune plays
# (10 s windows), start to title on screen, the goodbye tune's return to the process gone, key to
# display, key to sound at the device, peak memory and the title tune's timing. Each figure comes
# from three runs, with SDL's disk driver and with a private PulseAudio server on a null sink (its
# own share counted), and is printed as min-max. About six minutes per geometry.
#
# Each display geometry (default: 640x480x24, 1920x1080x24, 1920x1080x16 and 3840x2160x24) gets
# its own virtual X server and table. BENCHMARK_RUNS and BENCHMARK_WINDOW (seconds) shorten a trial.
#
# Usage: tools/benchmark.sh BINARY [GEOMETRY...]
set -euo pipefail
if [ -z "${BENCHMARK_GEOMETRY:-}" ]; then
  binary="${1:-}"
  shift || true
  geometries=("$@")
  [ ${#geometries[@]} -gt 0 ] || geometries=(640x480x24 1920x1080x24 1920x1080x16 3840x2160x24)
  status=0
  for geometry in "${geometries[@]}"; do
    echo "=== $geometry"
    BENCHMARK_GEOMETRY="$geometry" bash "$0" "$binary" || status=1
  done
  exit "$status"
fi
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/../tests/e2e/common.sh"
e2e_start benchmark "${1:-}" "$BENCHMARK_GEOMETRY"
e2e_run benchmark.py "$BENCHMARK_GEOMETRY"
