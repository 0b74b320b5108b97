#!/usr/bin/env bash
# The real program in a window on a virtual X server, keys from real key presses (XTEST) with a
# terminal on standard input: two training runs, screens checked pixel by pixel, exit code 0.
#
# Usage: tests/e2e/window.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
# No loudspeaker during the checks: the sound runs on SDL's silent real-time device.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
e2e_start window "${1:-}"
e2e_run window.py
