#!/usr/bin/env bash
# How the real window feels on a virtual X server: the answer loop's flicker sampled from the
# screen, and a storm of full-screen toggles followed by SIGTERM.
#
# Usage: tests/e2e/window_feel.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
e2e_start window_feel "${1:-}"
e2e_run window_feel.py
