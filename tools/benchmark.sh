#!/usr/bin/env bash
# Measures the real program on a virtual X server and prints a table against the
# targets: start to title on screen, processor share at a waiting prompt and in an answer loop,
# key-to-display latency, peak memory and the sound's timing error over the title tune, with the
# machine it ran on. Sound goes to SDL's disk audio driver, and in a second session to a private
# PulseAudio server (its own processor share counted) for the prompt and the goodbye tune.
#
# Each display geometry (default: 640x480x24, 1920x1080x24, 1920x1080x16 and 3840x2160x24) gets
# its own virtual X server and table.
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
