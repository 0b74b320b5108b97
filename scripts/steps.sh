# shellcheck shell=bash
# Runs the steps of scripts/test.sh side by side (sourced, not run).
#
# A step is a command with a name, a kind, the processors it keeps busy and the steps it needs
# first. Its kind is one of
#   build  it compiles, on as many processors as it is given;
#   quiet  it checks timings to a few milliseconds: it starts only once every build has ended;
#   plain  anything else.
# Steps start in the order they were declared, each as soon as the steps it needs have passed and
# enough processors are free (STEPS_CORES, by default the machine's count, are never overbooked;
# a step that asks for more gets them all). A step that needs a failed one is not run. Every step
# runs with no standard input and its output in a log of its own;
# when it ends the log is printed whole between the step's name and its outcome, so that the
# output of steps that ran side by side never mixes. At the end every step is listed with its
# time, the failed ones are named in the last lines, and steps_run returns 1 if any failed.
#
#   step NAME KIND CORES [NEEDED...] -- COMMAND [ARGUMENT...]   declares a step
#   steps_run LOG_FOLDER                                        runs them all

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "steps.sh: the step runner of scripts/test.sh; nothing to run alone"
  exit 0
fi

steps_cores=${STEPS_CORES:-$(nproc)}
steps_names=()
declare -A steps_kind=() steps_weight=() steps_needs=() steps_command=() steps_state=()
steps_pipe=""
declare -A steps_pid=() steps_began=() steps_seconds=() steps_log=()

# step NAME KIND CORES [NEEDED...] -- COMMAND [ARGUMENT...]
step() {
  local name="$1" kind="$2" cores="$3" needed=() command
  shift 3
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    [ -n "${steps_state[$1]:-}" ] || { echo "steps.sh: $name needs $1, which is not declared before it" >&2; exit 2; }
    needed+=("$1")
    shift
  done
  [ "${1:-}" = -- ] && [ "$#" -ge 2 ] || { echo "steps.sh: $name has no command" >&2; exit 2; }
  shift
  case "$kind" in build | quiet | plain) ;; *) echo "steps.sh: $name: unknown kind $kind" >&2; exit 2 ;; esac
  [ -z "${steps_state[$name]:-}" ] || { echo "steps.sh: $name is declared twice" >&2; exit 2; }
  printf -v command '%q ' "$@"
  steps_names+=("$name")
  steps_kind[$name]=$kind
  steps_weight[$name]=$((cores < steps_cores ? cores : steps_cores))
  # One name a line: names hold spaces.
  steps_needs[$name]=$(printf '%s\n' "${needed[@]}")
  steps_command[$name]=$command
  steps_state[$name]=waiting
}

# The processors the running steps keep busy; whether a step of KIND is in one of STATES.
steps_busy() {
  local name busy=0
  for name in "${steps_names[@]}"; do
    [ "${steps_state[$name]}" = running ] && busy=$((busy + steps_weight[$name]))
  done
  echo "$busy"
}
steps_any() {
  local kind="$1" states="$2" name
  for name in "${steps_names[@]}"; do
    [ "${steps_kind[$name]}" = "$kind" ] && [[ " $states " == *" ${steps_state[$name]} "* ]] && return 0
  done
  return 1
}

# Starts every waiting step that may start now, in the order of declaration; marks as skipped a
# step that needs one that failed or was skipped.
steps_start() {
  local logs="$1" name needed ready busy needs
  busy=$(steps_busy)
  for name in "${steps_names[@]}"; do
    [ "${steps_state[$name]}" = waiting ] || continue
    ready=1
    mapfile -t needs <<<"${steps_needs[$name]}"
    for needed in "${needs[@]}"; do
      [ -n "$needed" ] || continue
      case "${steps_state[$needed]}" in
        passed) ;;
        failed | skipped)
          steps_state[$name]=skipped
          printf '\n=== %s: not run, it needs %s\n' "$name" "$needed"
          ready=0
          break
          ;;
        *) ready=0 ;;
      esac
    done
    [ "$ready" -eq 1 ] || continue
    # Never more processors than there are, unless nothing else runs.
    [ "$busy" -eq 0 ] || [ $((busy + steps_weight[$name])) -le "$steps_cores" ] || continue
    # A quiet step waits until no build runs or is still to run.
    [ "${steps_kind[$name]}" != quiet ] || ! steps_any build "waiting running" || continue
    steps_log[$name]="$logs/$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '_').log"
    # The step in a subshell of its own, with errors ending it; the subshell around it says its
    # end and status on the runner's pipe. The step's processes hold no end of that pipe.
    (
      set +e
      (
        exec {steps_pipe}>&-
        set -euo pipefail
        eval "${steps_command[$name]}"
      ) </dev/null >"${steps_log[$name]}" 2>&1
      echo "$? $name" >&"$steps_pipe"
    ) &
    steps_pid[$name]=$!
    steps_began[$name]=$SECONDS
    steps_state[$name]=running
    busy=$((busy + steps_weight[$name]))
    printf -- '--> %s\n' "$name"
  done
}

# The process ids of a process's descendants, children first.
steps_descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$child"
    steps_descendants "$child"
  done
}

# Ends the running steps when the runner is interrupted or stops on an error of its own: every
# process each step started (by its id, as found now), then waits for the steps' ends.
steps_stop() {
  local name pids=()
  trap - INT TERM HUP EXIT
  for name in "${steps_names[@]}"; do
    [ "${steps_state[$name]}" = running ] || continue
    mapfile -t -O "${#pids[@]}" pids < <(steps_descendants "${steps_pid[$name]}")
  done
  [ "${#pids[@]}" -eq 0 ] || kill -TERM "${pids[@]}" 2>/dev/null || true
  wait
  echo "steps.sh: stopped; the running steps were ended" >&2
  exit 1
}

# steps_run LOG_FOLDER: runs the declared steps; returns 1 if any failed or was not run.
steps_run() {
  local logs="$1" status name outcome running=0 failed=() passed=0 skipped=0 pipe
  mkdir -p "$logs"
  pipe="$logs/.ends"
  rm -f "$pipe"
  mkfifo "$pipe"
  # Open for reading and writing, so that it never reads an end of file nor blocks a writer.
  exec {steps_pipe}<>"$pipe"
  rm -f "$pipe"
  trap steps_stop INT TERM HUP EXIT
  printf '\n=== %s steps on %s processors (logs in %s)\n' "${#steps_names[@]}" "$steps_cores" "$logs"
  while :; do
    steps_start "$logs"
    running=0
    for name in "${steps_names[@]}"; do
      [ "${steps_state[$name]}" != running ] || running=$((running + 1))
    done
    [ "$running" -gt 0 ] || break
    read -r -u "$steps_pipe" status name
    wait "${steps_pid[$name]}" || true
    steps_seconds[$name]=$((SECONDS - steps_began[$name]))
    if [ "$status" -eq 0 ]; then
      steps_state[$name]=passed
      outcome="passed"
    else
      steps_state[$name]=failed
      outcome="FAILED with exit code $status"
    fi
    printf '\n=== %s\n' "$name"
    cat "${steps_log[$name]}"
    printf -- '--- %s: %s in %s s\n' "$name" "$outcome" "${steps_seconds[$name]}"
  done
  trap - INT TERM HUP EXIT
  exec {steps_pipe}>&-
  printf '\n=== Steps\n'
  for name in "${steps_names[@]}"; do
    case "${steps_state[$name]}" in
      passed) passed=$((passed + 1)) ;;
      failed) failed+=("$name") ;;
      *) skipped=$((skipped + 1)) ;;
    esac
    printf '%6s s  %-7s %s\n' "${steps_seconds[$name]:--}" "${steps_state[$name]}" "$name"
  done
  for name in "${failed[@]}"; do
    printf 'FAILED: %s (its log: %s)\n' "$name" "${steps_log[$name]}"
  done
  printf 'Steps: %s passed, %s failed, %s skipped\n' "$passed" "${#failed[@]}" "$skipped"
  [ "${#failed[@]}" -eq 0 ] && [ "$skipped" -eq 0 ]
}
