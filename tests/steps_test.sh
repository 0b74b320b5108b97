#!/usr/bin/env bash
# The step runner of scripts/test.sh (scripts/steps.sh) with small steps of its own: steps run
# side by side; the processors are never overbooked; a quiet step waits for every build; a failed
# step fails the run, its log whole and apart from the others', its name in the last lines, and a
# step that needs it is not run; an interrupted run ends its steps' processes.
#
# Usage: tests/steps_test.sh   (KEEP=1 keeps its folder in /tmp)
set -uo pipefail
runner="$(cd "$(dirname "$0")/.." && pwd)/scripts/steps.sh"
work="$(mktemp -d /tmp/steps-test.XXXXXX)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
check() {
  local name="$1"
  shift
  if "$@"; then echo "PASS $name"; else echo "FAIL $name"; fi
}

# run NAME CORES SCRIPT: runs SCRIPT (steps declared with `step`, then steps_run) in a fresh shell
# with the runner sourced and STEPS_CORES=CORES; its output in $work/NAME.out, its status in code.
run() {
  local name="$1" cores="$2" script="$3"
  mkdir -p "$work/$name"
  (cd "$work/$name" && STEPS_CORES="$cores" bash -c "set -euo pipefail; source '$runner'; $script" \
    >"$work/$name.out" 2>&1)
  code=$?
}

# Waits up to 10 s for a file; used by steps that must run side by side.
cat >"$work/await" <<'SCRIPT'
for _ in $(seq 100); do [ -e "$1" ] && exit 0; sleep 0.1; done
exit 1
SCRIPT
# Marks a step running for a moment and notes how many were running with it.
cat >"$work/hold" <<'SCRIPT'
touch "running.$1"
echo "$1 $(ls running.* | wc -l)" >>"counts"
sleep 0.2
rm "running.$1"
SCRIPT

# The sections run side by side, each in folders of its own; their results are printed in order.

# --- Side by side, within the processors ---------------------------------------------------------
(
  run together 2 "
  step first plain 1 -- bash -c 'touch first; bash $work/await second'
  step second plain 1 -- bash -c 'touch second; bash $work/await first'
  steps_run logs"
  check "two one-processor steps on two processors run side by side" [ "$code" -eq 0 ]
  check "both are reported passed" grep -q 'Steps: 2 passed, 0 failed, 0 skipped' "$work/together.out"

  run bounded 2 "
  for n in 1 2 3 4 5 6; do step \"hold \$n\" plain 1 -- bash $work/hold \$n; done
  step wide plain 5 -- bash $work/hold wide
  steps_run logs"
  check "six one-processor steps on two processors pass" [ "$code" -eq 0 ]
  check "never more than two at once" [ "$(cut -d ' ' -f 2 "$work/bounded/counts" | sort -n | tail -n 1)" -le 2 ]
  check "side by side at some moment" grep -q ' 2$' "$work/bounded/counts"
  check "a step asking for more processors than there are runs, alone" grep -qx 'wide 1' "$work/bounded/counts"
  echo "section ended"
) >"$work/section-0" 2>&1 &

# --- Quiet steps and builds ----------------------------------------------------------------------
(
  run quiet 8 "
  step compile build 2 -- bash -c 'sleep 0.2; touch compiled'
  step prepare plain 1 -- sleep 0.6
  step timing quiet 1 -- bash -c '[ -e compiled ] && [ -e compiled-late ]'
  step late-compile build 2 prepare -- bash -c 'sleep 0.2; touch compiled-late'
  steps_run logs"
  check "a quiet step starts only after every build, also one declared after it that waits" [ "$code" -eq 0 ]
  echo "section ended"
) >"$work/section-1" 2>&1 &

# --- A failed step -------------------------------------------------------------------------------
(
  run failing 4 "
  step chatty plain 1 -- bash -c 'for n in 1 2 3 4 5; do echo chatty \$n; sleep 0.05; done'
  step 'a broken step' plain 1 -- bash -c 'echo broken one; sleep 0.2; echo broken two; exit 3'
  step after-broken plain 1 'a broken step' -- touch ran-after-broken
  step 'after the chatty one' plain 1 chatty -- true
  steps_run logs"
  check "a failed step fails the run" [ "$code" -ne 0 ]
  check "its exit code is reported" grep -q -- '--- a broken step: FAILED with exit code 3' "$work/failing.out"
  check "its log is printed whole between its name and its outcome" \
    diff <(sed -n '/^=== a broken step$/,/^--- a broken step:/p' "$work/failing.out" | sed 's/ in [0-9]* s$//') \
    <(printf '=== a broken step\nbroken one\nbroken two\n--- a broken step: FAILED with exit code 3\n')
  check "the other step's log is whole and apart" \
    diff <(sed -n '/^=== chatty$/,/^--- chatty:/p' "$work/failing.out" | grep -c '^chatty ') <(echo 5)
  check "a step that needs the failed one is not run" [ ! -e "$work/failing/ran-after-broken" ]
  check "and is said to be not run" grep -q '=== after-broken: not run, it needs a broken step' "$work/failing.out"
  check "a step that needs a passed one runs" grep -q 'passed  after the chatty one' "$work/failing.out"
  check "the failed step is named in the last lines" \
    bash -c "tail -n 2 '$work/failing.out' | grep -q '^FAILED: a broken step'"
  check "the last line counts the steps" \
    bash -c "tail -n 1 '$work/failing.out' | grep -qx 'Steps: 2 passed, 1 failed, 1 skipped'"
  check "a step's command is a function of the calling script" bash -c "
    cd '$work' && STEPS_CORES=2 bash -c 'source \"$runner\"; says() { echo \"said \$1\"; }
      step saying plain 1 -- says \"two words\"; steps_run logs' | grep -qx 'said two words'"
  echo "section ended"
) >"$work/section-2" 2>&1 &

# --- Interrupted ---------------------------------------------------------------------------------
(
  mkdir -p "$work/stopped"
  (
    cd "$work/stopped" &&
      STEPS_CORES=2 exec bash -c "source '$runner'
        step sleeper plain 1 -- bash -c 'sleep 60 & echo \$! >sleeper.pid; wait'
        steps_run logs" >"$work/stopped.out" 2>&1
  ) &
  runner_pid=$!
  bash "$work/await" "$work/stopped/sleeper.pid"
  sleep 0.2
  kill -TERM "$runner_pid"
  wait "$runner_pid"
  code=$?
  check "an interrupted run fails" [ "$code" -ne 0 ]
  sleeper="$(cat "$work/stopped/sleeper.pid")"
  gone() { for _ in $(seq 50); do kill -0 "$sleeper" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
  check "and ends the processes its steps started" gone

  # The runner stops on an error of its own (here: a step took its log away before its end).
  mkdir -p "$work/broken-runner"
  (
    cd "$work/broken-runner" &&
      STEPS_CORES=2 exec bash -c "set -euo pipefail; source '$runner'
        step sleeper plain 1 -- bash -c 'sleep 60 & echo \$! >sleeper.pid; wait'
        step vanishing plain 1 -- bash -c 'bash $work/await sleeper.pid && rm logs/vanishing.log'
        steps_run logs" >"$work/broken-runner.out" 2>&1
  )
  code=$?
  check "a runner that stops on an error of its own fails" [ "$code" -ne 0 ]
  check "and says so" grep -q '^steps.sh: stopped' "$work/broken-runner.out"
  sleeper="$(cat "$work/broken-runner/sleeper.pid")"
  check "and ends the processes its steps started" gone
  echo "section ended"
) >"$work/section-3" 2>&1 &

wait
failures=0
for section in "$work"/section-*; do
  grep -v '^section ended$' "$section"
  # A section that stopped on an error of its own has not ended.
  [ "$(tail -n 1 "$section")" = "section ended" ] || { echo "FAIL ${section##*/} stopped early"; failures=1; }
  ! grep -q '^FAIL' "$section" || failures=1
done
[ "$failures" -eq 0 ] || { echo "some checks failed"; exit 1; }
echo "all checks passed"
