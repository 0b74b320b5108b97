#!/usr/bin/env bash
# The real program on the desktops pupils have, each a display server of its own at 1366x768:
# X11 without a window manager, in a kiosk where another program left the focus at None, with
# openbox and with mutter; XWayland under weston, nested and headless; and SDL's native Wayland
# driver under weston and under mutter, each nested on an Xvfb. On each the picture fills the
# screen's height, ten Alt+Enter round trips leave it exactly as it was (and, where the program
# places it, the window in the same place on the screen), keys go through and the program ends
# with exit code 0; weston's XWayland outlives the end. DESKTOPS_ONLY=TEXT runs the desktops whose
# names hold TEXT.
#
# Usage: tests/e2e/desktops.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
binary="${1:-}"
if [ -z "$binary" ] || [ ! -x "$binary" ]; then
  echo "usage: desktops.sh BINARY (an executable logic-trainer)" >&2
  exit 2
fi
BINARY="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
WORK="$(mktemp -d /tmp/e2e-desktops.XXXXXX)"
PIDS="$WORK/pids"
: >"$PIDS"
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP
set +e
PYTHONDONTWRITEBYTECODE=1 python3 "$e2e_here/desktops.py" "$BINARY" "$WORK" &
e2e_checks_pid=$!
wait "$e2e_checks_pid"
e2e_status=$?
e2e_checks_pid=""
