#!/usr/bin/env bash
# The window check (tests/e2e/window.sh: two training runs with real key presses, screens checked
# pixel by pixel) on SDL's native Wayland driver: a weston compositor, in a runtime folder of its
# own, shows its 640x480 output in a window on the virtual X server and passes that server's keys
# on to the program.
#
# Usage: tests/e2e/window_wayland.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
e2e_start window_wayland "${1:-}"
runtime="$WORK/runtime"
mkdir -m 700 "$runtime"
XDG_RUNTIME_DIR="$runtime" setsid weston --backend=x11-backend.so --width=640 --height=480 \
  --socket=wayland-trainer --idle-time=0 >"$WORK/weston.log" 2>&1 &
echo $! >>"$PIDS"
waited=0
until [ -S "$runtime/wayland-trainer" ] && grep -q "launching.*desktop-shell" "$WORK/weston.log"; do
  if [ "$waited" -ge 200 ]; then
    echo "FAIL weston did not start:" >&2
    cat "$WORK/weston.log" >&2
    exit 1
  fi
  sleep 0.05
  waited=$((waited + 1))
done
sleep 0.5  # its shell's first frame
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-trainer SDL_VIDEODRIVER=wayland
e2e_run window.py
