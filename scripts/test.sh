#!/usr/bin/env bash
# Sets everything up (packages, build) and runs every test: the unit tests and the formatting
# check first, then, side by side, the sanitizer builds, the real program in a window and through
# a pipe, the recorded sound, its end whatever the sound server and the standard descriptors do,
# a bounded fuzzing run, the Debian packages and the web page in three browsers.
#
# The steps after the first two share nothing (each its own X server, sound server, folders,
# ports and build folder) and run side by side through scripts/steps.sh: the builds first, on a
# share of the processors each, and the checks of what they built as each build ends; the checks
# of timings to a few milliseconds (the browsers' sound, the recorded sound, the frame's flicker)
# once no build runs. Never more processors are kept busy than the machine has (STEPS_CORES
# says how many to use). Each step's output is printed whole when it ends; the steps that failed
# are named in the last lines. Every step's log is kept in build/test-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
# The web page's script keeps the set-up made here rather than making it again.
export TRAINER_SETUP=made
source scripts/steps.sh
cores=$steps_cores
# A build's share of the processors: three builds side by side on a large machine, one at a time
# on all of a small one's.
build_jobs=$((cores >= 6 ? (cores + 2) / 3 : cores))
export JOBS=$build_jobs
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)

printf '\n=== Unit tests\n'
(cd build && ctest --output-on-failure -j"$cores")

printf '\n=== Formatting\n'
clang-format --dry-run -Werror app/*.cpp app/*.h console/*.cpp console/*.h backends/*/*.cpp backends/*/*.h \
  trainer/*.cpp trainer/*.h class/*.cpp class/*.h \
  tests/*.cpp tests/*.h tests/class/*.cpp tools/*.cpp

# --- The steps' commands -------------------------------------------------------------------------

# configure_and_build FOLDER TARGETS CMAKE_OPTION...: a build of its own in FOLDER.
configure_and_build() {
  local folder="$1" targets="$2"
  shift 2
  cmake -S . -B "$folder" "$@" >/dev/null
  # shellcheck disable=SC2086  # the targets are words
  cmake --build "$folder" -j"$JOBS" ${targets:+--target $targets}
}

# A Debian package's build folder made before its checks, which then find it built.
package_build() {
  source tests/e2e/deb_build.sh
  deb_build "$@"
  echo "built $deb"
}

thread_sanitized_run() {
  local log
  log=$(mktemp)
  (sleep 3; printf ' '; sleep 1.5; printf '1\r'; sleep 1.5; printf ' \r\t'; sleep 1; printf '0\x1b'; sleep 3) |
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null TSAN_OPTIONS=exitcode=66 \
      xvfb-run -a -s "-screen 0 640x480x24" build-tsan-app/logic-trainer 2>"$log" ||
    { cat "$log"; exit 1; }
  if grep -q "ThreadSanitizer" "$log"; then cat "$log"; exit 1; fi
  echo "no data race reported"
  rm -f "$log"
}

# fuzz TARGET CORPUS_FOLDER: a bounded run on a copy of the corpus (the fuzzer adds what it finds).
fuzz() {
  local corpus
  corpus=$(mktemp -d)
  cp "$2"/* "$corpus"/
  "build-fuzz/$1" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
}

no_display() {
  local message code
  set +e
  message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER build/logic-trainer </dev/null 2>&1 >/dev/null)
  code=$?
  set -e
  echo "$message"
  [ "$code" -eq 1 ] && [ "$(printf '%s\n' "$message" | wc -l)" -eq 1 ] &&
    [[ "$message" == *"no display"* ]] || { echo "FAIL: exit code $code"; exit 1; }
}

web_page_checks() {
  bash tests/e2e/version.sh build build-web
  bash tests/e2e/web_archive_notes.sh build-web/logic-trainer-web-"$version".zip
  node --no-experimental-fetch build-web/tests/web/web_unit_tests.js --gtest_brief=1
}

# browser_tests [ENVIRONMENT...] -- FILE...: the browser tests of those files, one file at a time
# (the sound's timing is checked to a few milliseconds, which browsers running side by side on a
# busy machine miss now and then).
browser_tests() {
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  cd tests/web
  env "${environment[@]}" NATIVE_BUILD="$PWD/../../build" WEB_PAGE_DIRECTORY="$PWD/../../build-web/page" \
    node --test --test-concurrency=1 "$@"
}

# --- The steps -----------------------------------------------------------------------------------
# In the order they start when they can: the longest chains first.

step "Web page: built with emscripten and packed, with its unit tests" build "$build_jobs" -- \
  scripts/web.sh --archive
step "Address and undefined-behaviour sanitizers: the build" build "$build_jobs" -- \
  configure_and_build build-asan "" -DTRAINER_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
step "Thread sanitizer: the unit tests' build" build "$build_jobs" -- \
  configure_and_build build-tsan unit_tests -DTRAINER_TSAN=ON -DTRAINER_WITH_SDL=OFF
step "Thread sanitizer: the real program's build" build "$build_jobs" -- \
  configure_and_build build-tsan-app logic-trainer -DTRAINER_TSAN=ON
step "Thread sanitizer: the class server's build" build "$build_jobs" -- \
  configure_and_build build-tsan-class logic-trainer-class -DTRAINER_TSAN=ON -DTRAINER_WITH_SDL=OFF \
  -DBUILD_TESTING=OFF
step "Fuzzing: the build" build "$build_jobs" -- \
  configure_and_build build-fuzz "fuzz-keys fuzz-class-requests" -DCMAKE_CXX_COMPILER=clang++ \
  -DTRAINER_FUZZ=ON -DTRAINER_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DTRAINER_WITH_SDL=OFF
step "Debian package: the build (Debian's hardening flags)" build "$build_jobs" -- package_build build-deb
for arch in arm64 armhf; do
  step "Debian package for $arch: the cross-build" build "$build_jobs" -- package_build "build-deb-$arch" "$arch"
done

step "Reproducible: the Debian package and the web archive, each built twice from the commit, byte for byte; the archive's notices" \
  plain "$build_jobs" -- bash tests/e2e/reproducible.sh
step "Debian package: lintian, menu entry, AppStream, install, run from the PATH, remove" plain 2 \
  "Debian package: the build (Debian's hardening flags)" -- bash tests/e2e/package.sh
# After the package's check: both build in build-deb. Its own build (of a newer version) is short;
# the rest is the fresh root's downloads and installs.
step "The lab's package repository in a fresh Debian root: install, upgrade to a newer build, settings, remove, purge, autoremove (about a minute)" \
  plain 2 "Debian package: lintian, menu entry, AppStream, install, run from the PATH, remove" -- \
  bash tests/e2e/lab_repository.sh
for arch in arm64 armhf; do
  step "Debian package for $arch: lintian, its files, its program under qemu-user (command line, no display, pipe run)" \
    plain 1 "Debian package for $arch: the cross-build" -- bash tests/e2e/cross_package.sh "$arch"
done

step "Address and undefined-behaviour sanitizers: the unit tests" plain 2 \
  "Address and undefined-behaviour sanitizers: the build" -- \
  env ASAN_OPTIONS=detect_leaks=1 build-asan/tests/unit_tests --gtest_brief=1
# Its leak report (which leaves the exit code alone) must not grow with the toggles.
step "Address and undefined-behaviour sanitizers: the real program through storms of full-screen toggles" quiet 2 \
  "Address and undefined-behaviour sanitizers: the build" -- \
  env ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=exitcode=0 WINDOW_FEEL_LEAK_CHECK=1 \
  bash tests/e2e/window_feel.sh build-asan/logic-trainer
step "Thread sanitizer (the unit tests, with the real-time tone player)" quiet 2 \
  "Thread sanitizer: the unit tests' build" -- \
  env TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/unit_tests --gtest_brief=1
step "Thread sanitizer (the real program: window, keys, player thread and sound device)" plain 2 \
  "Thread sanitizer: the real program's build" -- thread_sanitized_run
step "Thread sanitizer: the real program joined to a class, its sender's thread end to end (a race ends the drill with exit code 66)" \
  plain 2 "Thread sanitizer: the real program's build" -- \
  env TSAN_OPTIONS=exitcode=66 python3 tests/e2e/class_lab.py build/logic-trainer-class build-tsan-app/logic-trainer
step "Class server under the thread sanitizer: the same end-to-end run (a race ends a run with exit code 66)" \
  plain 2 "Thread sanitizer: the class server's build" -- \
  env TSAN_OPTIONS=exitcode=66 python3 tests/e2e/class_server.py build-tsan-class/logic-trainer-class
step "Fuzzing the key streams (bounded)" plain 1 "Fuzzing: the build" -- fuzz fuzz-keys tests/fuzz_corpus
step "Fuzzing the class server's request checks (bounded)" plain 1 "Fuzzing: the build" -- \
  fuzz fuzz-class-requests tests/fuzz_class_corpus

step "Web page: the build's version, the archive's notes, the unit tests under node" plain 1 \
  "Web page: built with emscripten and packed, with its unit tests" -- web_page_checks
# The browser tests: the files whose cases run in each engine of WEB_ENGINES (those that name
# ENGINES), an engine a step; the other files in a step of their own. The tests that hold the
# page's waits to a few milliseconds of their ticks are left out of those (WEB_TIMING=elsewhere)
# and run in steps that nothing runs beside (they ask for more processors than any machine has):
# browsers side by side on a busy machine hold each other's main threads past a tick. The other
# browser steps count as five processors each (a browser keeps several busy), three at most at once
# on this machine's fifteen: WebKit's driver lost a script's result with five side by side.
alone=100000
browser=5
engine_files=()
other_files=()
for file in tests/web/*.test.mjs; do
  if grep -q '\bENGINES\b' "$file"; then engine_files+=("${file##*/}"); else other_files+=("${file##*/}"); fi
done
for engine in firefox webkit chromium; do
  # WebKit's driver now and then loses the browser's answer to a command ("Could not parse element
  # info"; webdriver.mjs asks once more), more often with other browsers beside it: it runs alone.
  weight=$browser
  [ "$engine" = webkit ] && weight=$alone
  step "Web page in $engine: ${engine_files[*]}" quiet "$weight" \
    "Web page: built with emscripten and packed, with its unit tests" -- \
    browser_tests WEB_ENGINES="$engine" WEB_TIMING=elsewhere -- "${engine_files[@]}"
done
step "Web page: ${other_files[*]}" quiet "$browser" "Web page: built with emscripten and packed, with its unit tests" -- \
  browser_tests WEB_TIMING=elsewhere -- "${other_files[@]}"
step "Web page: its sound and its waits in the three engines, alone on the machine: the native voice, a start that reaches the worklet late, a device that starts late, a tab in the background, the voice as buffers where there is no worklet" \
  quiet "$alone" "Web page: built with emscripten and packed, with its unit tests" -- \
  browser_tests -- \
  --test-name-pattern="sound matches the native voice|start reaches the worklet late|device that starts late|tab in the background|plays its voice as buffers" \
  web.test.mjs page.test.mjs
step "Web page: its sound in the three engines through a sound server at 48 kHz, the context's own rate (Chromium too renders to it then), and a start that reaches the worklet late" \
  quiet "$alone" "Web page: built with emscripten and packed, with its unit tests" -- \
  browser_tests WEB_SOUND_RATE=48000 -- \
  --test-name-pattern="sound matches the native voice|start reaches the worklet late" web.test.mjs

step "A class in the browsers: pupils in Chromium, Firefox and WebKit at a host name on the loopback (no secure context) join the class server and play runs, the teacher's page shows them, the server killed and restarted mid-run, the bad inputs" \
  quiet "$browser" "Web page: built with emscripten and packed, with its unit tests" -- \
  browser_tests WEB_TIMING=elsewhere -- class_lesson.mjs
step "A class in the browsers: a pupil who has joined hears the drill's sound with its waits on their ticks while the records are sent, alone on the machine" \
  quiet "$alone" "Web page: built with emscripten and packed, with its unit tests" -- \
  browser_tests -- --test-name-pattern="hears the drill's sound" class_lesson.mjs

for script in window small_display pipe ending desktops window_wayland settings; do
  step "End to end: the real program, $script" plain 1 -- bash "tests/e2e/$script.sh" build/logic-trainer
done
step "End to end: the real program, window_wayland under mutter" plain 1 -- \
  env WAYLAND_COMPOSITOR=mutter bash tests/e2e/window_wayland.sh build/logic-trainer
for script in window_feel sound; do
  step "End to end: the real program, $script" quiet 1 -- bash "tests/e2e/$script.sh" build/logic-trainer
done
step "No display to be had: one line on standard error, exit code 1" plain 1 -- no_display
step "Command line: --help, --version, a wrong argument; no window opened" plain 1 -- \
  bash tests/e2e/command_line.sh build/logic-trainer "$version"
step "Class server: the real program on the loopback, real requests, the hostile ones, SIGKILL and restart, taken ports" \
  plain 1 -- python3 tests/e2e/class_server.py build/logic-trainer-class
step "A lab computer in a class: the real drill with --class on the loopback, its export, the server killed and restarted" \
  plain 1 -- python3 tests/e2e/class_lab.py build/logic-trainer-class build/logic-trainer
step "Soak: 1000 training runs in one process" plain 1 -- build/soak

rm -rf build/test-logs
steps_run build/test-logs
