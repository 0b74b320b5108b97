#!/usr/bin/env bash
# The program's command line: --help and --version print and exit 0, any other argument prints one
# line on standard error and exits 2. Every case runs with no display to be had (no DISPLAY, and a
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

for display in none :65000; do
  run "$display" --help
  check "--help (display $display): usage on standard output, exit 0" \
    test "$code" -eq 0 -a -z "$errors" -a "$(printf '%s\n' "$out" | head -n 1)" = \
    "Usage: logic-trainer [--whole-factor | --help | --version]"
  check "--help (display $display): names the three options" \
    grep -q -- '--version       print the version' "$work/out"
  check "--help (display $display): says what --whole-factor does" \
    grep -q -- '--whole-factor  scale the picture by whole factors only' "$work/out"

  run "$display" --version
  check "--version (display $display): one line, exit 0" \
    test "$code" -eq 0 -a -z "$errors" -a "$(lines "$out")" -eq 1
  if [ -n "$expected_version" ]; then
    check "--version (display $display): logic-trainer $expected_version" \
      test "$out" = "logic-trainer $expected_version"
  else
    check "--version (display $display): logic-trainer and a version number" \
      grep -Eqx 'logic-trainer [0-9]+\.[0-9]+\.[0-9]+' "$work/out"
  fi

  # Each wrong command line and the start of the one line it must print on standard error.
  while IFS='|' read -r expected arguments; do
    eval "set -- $arguments"
    run "$display" "$@"
    check "[$arguments] (display $display): exit 2, one line on standard error, nothing else" \
      test "$code" -eq 2 -a -z "$out" -a "$(lines "$errors")" -eq 1
    check "[$arguments] (display $display): says $expected" \
      test "${errors#"$expected"}" != "$errors"
  done <<'CASES'
logic-trainer: unknown argument 'foo'|foo
logic-trainer: unknown argument '-h'|-h
logic-trainer: unknown argument '--verbose'|--verbose
logic-trainer: unknown argument '--help=1'|--help=1
logic-trainer: unknown argument ''|''
logic-trainer: unknown argument 'два'|два
logic-trainer: --help takes no further argument|--help --version
logic-trainer: --version takes no further argument|--version extra
logic-trainer: --whole-factor takes no further argument|--whole-factor --help
logic-trainer: unknown argument '--whole-factor=1'|--whole-factor=1
logic-trainer: unknown argument 'foo'|foo --help
CASES
done

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
