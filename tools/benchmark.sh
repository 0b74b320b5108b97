#!/usr/bin/env bash
# Measures the real program on a virtual X server (640x480x24) and prints a table against the
# targets: start to title on screen, processor share at a waiting prompt and in an answer loop,
# key-to-display latency, peak memory and the sound's timing error over the title tune, with the
# machine it ran on. Sound goes to SDL's disk audio driver.
#
# Usage: tools/benchmark.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/../tests/e2e/common.sh"
e2e_start benchmark "${1:-}"
e2e_run benchmark.py
