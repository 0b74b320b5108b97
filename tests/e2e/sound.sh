#!/usr/bin/env bash
# Records the real program's sound with SDL's disk audio driver during a scripted run on a virtual
# X server and checks the title tune, a praise sweep, an error tune and the goodbye tune: notes,
# frequencies, lengths and gaps to within a millisecond.
#
# Usage: tests/e2e/sound.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
e2e_start sound "${1:-}"
e2e_run sound.py
