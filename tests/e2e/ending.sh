#!/usr/bin/env bash
# The program ends on request whatever its sound server and its standard descriptors do: a
# private PulseAudio server frozen with SIGSTOP at start and before Esc, standard error closed,
# and descriptors 0-2 closed; each time the process is gone within 1 s. The X server killed under
# the drill (on X servers of the checks' own, with and without a window manager): gone within 1 s
# with exit code 1 and one line, by the program's own end; so too when a Wayland compositor is
# killed under it.
#
# Usage: tests/e2e/ending.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
e2e_start ending "${1:-}"
e2e_run ending.py
