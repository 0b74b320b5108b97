# shellcheck shell=bash
# Shared set-up of the end-to-end scripts; sourced, not run.
#
# After `e2e_start NAME BINARY`: BINARY is an absolute path, WORK a fresh directory, DISPLAY a
# virtual X server of 640x480x24 on a free display number, and PIDS a file to which the checks
# append the process id of every program they start (each leads its own process group). On exit
# the trap ends those process groups and the X server (by their ids) and removes WORK, unless the
# checks failed: then WORK, with the screenshots of the failed checks, is kept and named.

# Run on its own (as a loop over tests/e2e/*.sh does), it has nothing to check.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "common.sh: the shared set-up of window.sh, pipe.sh and sound.sh; nothing to check alone"
  exit 0
fi

e2e_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
e2e_xvfb_pid=""
e2e_checks_pid=""
e2e_status=1

e2e_cleanup() {
  local pid
  set +e  # a program that has ended already is no failure here
  if [ -n "$e2e_checks_pid" ]; then
    kill -TERM "$e2e_checks_pid" 2>/dev/null
    wait "$e2e_checks_pid" 2>/dev/null
  fi
  if [ -n "${PIDS:-}" ] && [ -f "$PIDS" ]; then
    while read -r pid; do
      [ -n "$pid" ] && kill -TERM -- "-$pid" 2>/dev/null
    done <"$PIDS"
    sleep 0.2
    while read -r pid; do
      [ -n "$pid" ] && kill -KILL -- "-$pid" 2>/dev/null
    done <"$PIDS"
  fi
  if [ -n "$e2e_xvfb_pid" ]; then
    kill -TERM "$e2e_xvfb_pid" 2>/dev/null
    wait "$e2e_xvfb_pid" 2>/dev/null
  fi
  if [ -n "${WORK:-}" ] && [ -d "$WORK" ]; then
    if [ "$e2e_status" -eq 0 ] && [ -z "${E2E_KEEP:-}" ]; then
      rm -rf "$WORK"
    else
      echo "screenshots and logs kept in $WORK"
    fi
  fi
  exit "$e2e_status"
}

# Starts the virtual X server: e2e_start NAME BINARY [GEOMETRY]
e2e_start() {
  local name="$1" binary="$2" geometry="${3:-640x480x24}"
  if [ -z "$binary" ] || [ ! -x "$binary" ]; then
    echo "usage: $name BINARY (an executable logic-trainer)" >&2
    exit 2
  fi
  BINARY="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
  WORK="$(mktemp -d "/tmp/e2e-$name.XXXXXX")"
  PIDS="$WORK/pids"
  : >"$PIDS"
  trap e2e_cleanup EXIT
  trap 'exit 1' INT TERM HUP
  # -displayfd makes the server pick a free display number and write it once it is listening.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$WORK/display" \
    >"$WORK/xvfb.log" 2>&1 &
  e2e_xvfb_pid=$!
  local waited=0
  while [ ! -s "$WORK/display" ]; do
    if ! kill -0 "$e2e_xvfb_pid" 2>/dev/null || [ "$waited" -ge 100 ]; then
      echo "FAIL the virtual X server did not start:" >&2
      cat "$WORK/xvfb.log" >&2
      exit 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
  export DISPLAY BINARY WORK PIDS
}

# Runs one of the Python checks with the common arguments and keeps its status for the trap.
e2e_run() {
  local script="$1"
  shift
  set +e
  # In the background, so that a signal to this script is handled at once, not when it ends.
  PYTHONDONTWRITEBYTECODE=1 python3 "$e2e_here/$script" "$BINARY" "$DISPLAY" "$WORK" "$@" &
  e2e_checks_pid=$!
  wait "$e2e_checks_pid"
  e2e_status=$?
  e2e_checks_pid=""
  set -e
  return "$e2e_status"
}
