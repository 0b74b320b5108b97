#!/usr/bin/env bash
# The real program on a virtual X server with its keys coming through a pipe on standard input:
# a scripted run with pauses, screens checked at chosen moments; the end of input, an Esc from
# printf and an empty standard input end the program with exit code 0.
#
# Usage: tests/e2e/pipe.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
# No loudspeaker during the checks: the sound runs on SDL's silent real-time device.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
e2e_start pipe "${1:-}"
e2e_run pipe.py
