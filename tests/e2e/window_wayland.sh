#!/usr/bin/env bash
# The window check (tests/e2e/window.sh: two training runs with real key presses, screens checked
# pixel by pixel) on SDL's native Wayland driver: a Wayland compositor, in a runtime folder of its
# own, shows its 640x480 output in a window on the virtual X server and passes that server's keys
# on to the program. The compositor is weston, or mutter with WAYLAND_COMPOSITOR=mutter (nested,
# on a session bus of its own, with no XWayland).
#
# Usage: [WAYLAND_COMPOSITOR=weston|mutter] tests/e2e/window_wayland.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
compositor="${WAYLAND_COMPOSITOR:-weston}"
e2e_start "window_wayland_$compositor" "${1:-}"
runtime="$WORK/runtime"
mkdir -m 700 "$runtime"
log="$WORK/$compositor.log"
case "$compositor" in
  weston)
    XDG_RUNTIME_DIR="$runtime" setsid weston --backend=x11-backend.so --width=640 --height=480 \
      --socket=wayland-trainer --idle-time=0 >"$log" 2>&1 &
    ;;
  mutter)
    XDG_RUNTIME_DIR="$runtime" MUTTER_DEBUG_DUMMY_MODE_SPECS=640x480 setsid dbus-run-session -- \
      mutter --nested --wayland --no-x11 --wayland-display=wayland-trainer >"$log" 2>&1 &
    ;;
  *)
    echo "window_wayland.sh: unknown compositor '$compositor' (weston or mutter)" >&2
    exit 2
    ;;
esac
echo $! >>"$PIDS"
# Ready once its socket is there and its shell runs (weston says so; mutter's shell is its own).
ready() {
  [ -S "$runtime/wayland-trainer" ] || return 1
  [ "$compositor" != weston ] || grep -q "launching.*desktop-shell" "$log"
}
waited=0
until ready; do
  if [ "$waited" -ge 400 ]; then
    echo "FAIL $compositor did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
  waited=$((waited + 1))
done
sleep 1  # its first frame
export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-trainer SDL_VIDEODRIVER=wayland
e2e_run window.py
