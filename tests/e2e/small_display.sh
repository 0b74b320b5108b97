#!/usr/bin/env bash
# The real program on a 320x240 virtual display: every line of exercise 20 stays visible in the
# shrunk picture.
#
# Usage: tests/e2e/small_display.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
shots="$(cd "$(dirname "${1:-.}")" && pwd)/exercise-shots"
e2e_start small_display "${1:-}" 320x240x24
e2e_run small_display.py "$shots"
