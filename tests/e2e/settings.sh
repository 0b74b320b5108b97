#!/usr/bin/env bash
# The user's settings file decides how the real program starts, on a 1024x768 virtual X server:
# full-screen (a 1024x768 window) with no file or "screen = full", in a 640x480 window with
# "screen = window", the later line winning, and a bad line named on standard error with its line
# number and skipped, the rest of the file still counting. The machine's file,
# /etc/logic-trainer.conf, is read the same way (the lab repository's check reads it in a fresh
# root); this check leaves this machine's /etc alone.
#
# Usage: tests/e2e/settings.sh BINARY
set -euo pipefail
# shellcheck source=tests/e2e/common.sh
source "$(dirname "$0")/common.sh"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
e2e_start settings "${1:-}" 1024x768x24
e2e_status=1
# The system's file could hold anything; the cases are about the user's own.
if [ -e /etc/logic-trainer.conf ] && grep -Eq '^[[:blank:]]*[^#;[:blank:]]' /etc/logic-trainer.conf; then
  echo "note: /etc/logic-trainer.conf sets something; the cases below name every key they rely on"
fi

failures=0
# check NAME FILE_TEXT GEOMETRY WARNING: starts the program with FILE_TEXT as the user's settings
# file (keys through a pipe that stays open), waits for its window and compares its geometry;
# WARNING is the one line expected on standard error, or empty for none.
check() {
  local name="$1" text="$2" geometry="$3" warning="$4" config="$WORK/$1" window="" got="" waited=0
  mkdir -p "$config"
  printf '%b' "$text" >"$config/logic-trainer.conf"
  setsid bash -c 'sleep 60 | XDG_CONFIG_HOME="$1" exec "$2" 2>"$1/errors" >/dev/null' _ "$config" "$BINARY" &
  local group=$!
  echo "$group" >>"$PIDS"
  while [ "$waited" -lt 100 ]; do
    window="$(xdotool search --onlyvisible --class logic-trainer 2>/dev/null | head -n 1)" || true
    if [ -n "$window" ]; then
      got="$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')"
      [ "$got" = "$geometry" ] && break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -TERM -- "-$group" 2>/dev/null || true
  wait "$group" 2>/dev/null || true
  local errors
  errors="$(cat "$config/errors")"
  if [ "$got" = "$geometry" ] && [ "$errors" = "${warning:+logic-trainer: $config/logic-trainer.conf:$warning}" ]; then
    echo "PASS $name: a $got window${warning:+, warned: line $warning}"
  else
    echo "FAIL $name: window '${got:-none}' (want $geometry); standard error: '${errors}'"
    failures=$((failures + 1))
  fi
  # The next case's window must be its own.
  waited=0
  while xdotool search --onlyvisible --class logic-trainer >/dev/null 2>&1 && [ "$waited" -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

check "no setting" "# every key commented out\n#screen = window\n" 1024x768 ""
check "screen = full" "screen = full\n" 1024x768 ""
check "screen = window" "screen = window\n" 640x480 ""
check "the later line wins" "screen = window\nscreen = full\n" 1024x768 ""
check "a bad line skipped, the next still counting" \
  "screen = windowed\nlook = fill\nscreen = window\n" 640x480 \
  '1: "windowed" is not a value of screen (full, window); the line is skipped'
[ "$failures" -eq 0 ] && e2e_status=0
exit "$e2e_status"
