#!/usr/bin/env bash
# The program's command line: -h or --help and --version print and exit 0, in any order beside the
# other options; the look's and the screen's options are taken; any other argument prints one line
# on standard error and exits 2. Every case runs with no display to be had (no DISPLAY, and a
# DISPLAY naming no server): a program that tried to open its window would end with exit code 1
# and the no-display message instead.
#
# Usage: tests/e2e/command_line.sh BINARY [EXPECTED_VERSION]
set -euo pipefail
binary="${1:-}"
expected_version="${2:-}"
if [ -z "$binary" ] || [ ! -x "$binary" ]; then
  echo "usage: command_line.sh BINARY [EXPECTED_VERSION]" >&2
  exit 2
fi
work="$(mktemp -d /tmp/command-line.XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# run DISPLAY_SETTING ARGUMENT...: runs the binary; sets code, out and errors.
run() {
  local display="$1"
  shift
  set +e
  if [ "$display" = none ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$binary" "$@" </dev/null \
      >"$work/out" 2>"$work/errors"
  else
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" "$binary" "$@" </dev/null \
      >"$work/out" 2>"$work/errors"
  fi
  code=$?
  set -e
  out="$(cat "$work/out")"
  errors="$(cat "$work/errors")"
}

# check DESCRIPTION CONDITION...: counts a failed condition and shows what the program printed.
check() {
  local description="$1"
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok   $description"
  else
    echo "FAIL $description: exit code $code"
    echo "  standard output: $(head -c 300 "$work/out")"
    echo "  standard error:  $(head -c 300 "$work/errors")"
    failures=$((failures + 1))
  fi
}

lines() { if [ -z "$1" ]; then echo 0; else printf '%s\n' "$1" | wc -l; fi; }

usage_line="Usage: logic-trainer [--whole-factor | --fill] [--window | --full-screen]"
for display in none :65000; do
  # The usage, asked for in each way and with the other options beside it, in any order.
  for arguments in "--help" "-h" "--whole-factor --help" "--help --whole-factor" "-h --version" \
    "--version --help"; do
    # shellcheck disable=SC2086
    run "$display" $arguments
    check "$arguments (display $display): usage on standard output, exit 0" \
      test "$code" -eq 0 -a -z "$errors" -a "$(printf '%s\n' "$out" | head -n 1)" = "$usage_line"
  done
  run "$display" -h
  check "-h (display $display): names the three options" \
    grep -q -- '-h, --help      print this text and exit' "$work/out"
  check "-h (display $display): says what --whole-factor does" \
    grep -q -- '--whole-factor  scale the picture by whole factors only' "$work/out"
  check "-h (display $display): says which standard input carries the keys" \
    grep -q -- 'terminal or /dev/null, as a desktop menu gives, leaves the keys' "$work/out"
  check "-h (display $display): names the settings files" \
    grep -q -- '/etc/logic-trainer.conf and then ~/.config/logic-trainer.conf' "$work/out"

  # The look's and the screen's options are taken, in any order: the drill then starts, and with
  # no display to be had it ends with exit code 1 and the no-display line.
  for arguments in "--fill" "--window" "--full-screen" "--window --whole-factor" \
    "--fill --full-screen --whole-factor --window"; do
    # shellcheck disable=SC2086
    run "$display" $arguments
    check "$arguments (display $display): taken; no display, exit 1, one line" \
      test "$code" -eq 1 -a -z "$out" -a "$(lines "$errors")" -eq 1
    check "$arguments (display $display): says no display" grep -q "no display" "$work/errors"
  done

  for arguments in "--version" "--whole-factor --version" "--version --whole-factor" \
    "--version --version"; do
    # shellcheck disable=SC2086
    run "$display" $arguments
    check "$arguments (display $display): one line, exit 0" \
      test "$code" -eq 0 -a -z "$errors" -a "$(lines "$out")" -eq 1
    if [ -n "$expected_version" ]; then
      check "$arguments (display $display): logic-trainer $expected_version" \
        test "$out" = "logic-trainer $expected_version"
    else
      check "$arguments (display $display): logic-trainer and a version number" \
        grep -Eqx 'logic-trainer [0-9]+\.[0-9]+\.[0-9]+' "$work/out"
    fi
  done

  # Each wrong command line and the start of the one line it must print on standard error: a
  # wrong argument anywhere is refused, even beside --help.
  while IFS='|' read -r expected arguments; do
    eval "set -- $arguments"
    run "$display" "$@"
    check "[$arguments] (display $display): exit 2, one line on standard error, nothing else" \
      test "$code" -eq 2 -a -z "$out" -a "$(lines "$errors")" -eq 1
    check "[$arguments] (display $display): says $expected" \
      test "${errors#"$expected"}" != "$errors"
  done <<'CASES'
logic-trainer: unknown argument 'foo'|foo
logic-trainer: unknown argument '-x'|-x
logic-trainer: unknown argument '-H'|-H
logic-trainer: unknown argument '--verbose'|--verbose
logic-trainer: unknown argument '--help=1'|--help=1
logic-trainer: unknown argument ''|''
logic-trainer: unknown argument 'два'|два
logic-trainer: unknown argument 'extra'|--version extra
logic-trainer: unknown argument '--whole-factor=1'|--whole-factor=1
logic-trainer: unknown argument '--windowed'|--windowed
logic-trainer: unknown argument '--fullscreen'|--fullscreen
logic-trainer: unknown argument 'foo'|foo --help
logic-trainer: unknown argument 'foo'|--help foo
logic-trainer: unknown argument 'foo'|--whole-factor foo
CASES
done

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
