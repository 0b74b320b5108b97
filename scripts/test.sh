#!/usr/bin/env bash
# Sets everything up (packages, build) and runs every test: the unit tests first, then the
# formatting check, the sanitizer builds, the real program in a window and through a pipe, the
# recorded sound, its end whatever the sound server and the standard descriptors do, a bounded
# fuzzing run, the Debian package and the web page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
# The web page's script keeps this set-up rather than making its own.
export TRAINER_SETUP=test
jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

step "Unit tests"
(cd build && ctest --output-on-failure -j"$jobs")

step "Formatting"
clang-format --dry-run -Werror app/*.cpp app/*.h console/*.cpp console/*.h backends/*/*.cpp backends/*/*.h \
  trainer/*.cpp trainer/*.h class/*.cpp class/*.h \
  tests/*.cpp tests/*.h tests/class/*.cpp tools/*.cpp

step "Address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -DTRAINER_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 build-asan/tests/unit_tests --gtest_brief=1
# The real program under the sanitizers through storms of full-screen toggles: its leak report
# (which leaves the exit code alone) must not grow with the toggles.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=exitcode=0 WINDOW_FEEL_LEAK_CHECK=1 \
  bash tests/e2e/window_feel.sh build-asan/logic-trainer

step "Thread sanitizer (the unit tests, with the real-time tone player)"
cmake -S . -B build-tsan -DTRAINER_TSAN=ON -DTRAINER_WITH_SDL=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target unit_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/unit_tests --gtest_brief=1

step "Thread sanitizer (the real program: window, keys, player thread and sound device)"
cmake -S . -B build-tsan-app -DTRAINER_TSAN=ON >/dev/null
cmake --build build-tsan-app -j"$jobs" --target logic-trainer
tsan_log=$(mktemp)
(sleep 3; printf ' '; sleep 1.5; printf '1\r'; sleep 1.5; printf ' \r\t'; sleep 1; printf '0\x1b'; sleep 3) |
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null TSAN_OPTIONS=exitcode=66 \
    xvfb-run -a -s "-screen 0 640x480x24" build-tsan-app/logic-trainer 2>"$tsan_log" ||
  { cat "$tsan_log"; exit 1; }
if grep -q "ThreadSanitizer" "$tsan_log"; then cat "$tsan_log"; exit 1; fi
echo "no data race reported"
rm -f "$tsan_log"

step "Thread sanitizer: the real program joined to a class, its sender's thread end to end (a race ends the drill with exit code 66)"
TSAN_OPTIONS=exitcode=66 python3 tests/e2e/class_lab.py build/logic-trainer-class build-tsan-app/logic-trainer

step "Fuzzing the key streams (bounded)"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTRAINER_FUZZ=ON -DTRAINER_SANITIZE=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DTRAINER_WITH_SDL=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz-keys fuzz-class-requests
corpus=$(mktemp -d)
cp tests/fuzz_corpus/* "$corpus"/
build-fuzz/fuzz-keys -max_total_time="${FUZZ_SECONDS:-60}" -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
rm -rf "$corpus"

step "Fuzzing the class server's request checks (bounded)"
corpus=$(mktemp -d)
cp tests/fuzz_class_corpus/* "$corpus"/
build-fuzz/fuzz-class-requests -max_total_time="${FUZZ_SECONDS:-60}" -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
rm -rf "$corpus"

for script in window window_feel small_display pipe sound ending desktops window_wayland settings; do
  step "End to end: the real program, $script"
  bash "tests/e2e/$script.sh" build/logic-trainer
done
step "End to end: the real program, window_wayland under mutter"
WAYLAND_COMPOSITOR=mutter bash tests/e2e/window_wayland.sh build/logic-trainer

step "No display to be had: one line on standard error, exit code 1"
set +e
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER build/logic-trainer </dev/null 2>&1 >/dev/null)
code=$?
set -e
echo "$message"
[ "$code" -eq 1 ] && [ "$(printf '%s\n' "$message" | wc -l)" -eq 1 ] &&
  [[ "$message" == *"no display"* ]] || { echo "FAIL: exit code $code"; exit 1; }

step "Command line: --help, --version, a wrong argument; no window opened"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
bash tests/e2e/command_line.sh build/logic-trainer "$version"

step "Class server: the real program on the loopback, real requests, the hostile ones, SIGKILL and restart, taken ports"
python3 tests/e2e/class_server.py build/logic-trainer-class

step "A lab computer in a class: the real drill with --class on the loopback, its export, the server killed and restarted"
python3 tests/e2e/class_lab.py build/logic-trainer-class build/logic-trainer

step "Class server under the thread sanitizer: the same end-to-end run (a race ends a run with exit code 66)"
cmake -S . -B build-tsan-class -DTRAINER_TSAN=ON -DTRAINER_WITH_SDL=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-tsan-class -j"$jobs" --target logic-trainer-class
TSAN_OPTIONS=exitcode=66 python3 tests/e2e/class_server.py build-tsan-class/logic-trainer-class

step "Soak: 1000 training runs in one process"
build/soak

step "Debian package: build, lintian, menu entry, AppStream, install, run from the PATH, remove"
bash tests/e2e/package.sh

step "The lab's package repository in a fresh Debian root: install, upgrade to a newer build, settings, remove, purge, autoremove (about a minute)"
bash tests/e2e/lab_repository.sh

for arch in arm64 armhf; do
  step "Debian package for $arch: cross-built, lintian, its files, its program under qemu-user (command line, no display, pipe run)"
  bash tests/e2e/cross_package.sh "$arch"
done

step "Reproducible: the Debian package and the web archive, each built twice from the commit, byte for byte; the archive's notices"
bash tests/e2e/reproducible.sh

step "Web page: built with emscripten and packed, its unit tests under node, the page and the unpacked archive in Chromium, Firefox and WebKit"
scripts/web.sh --archive
bash tests/e2e/version.sh build build-web
bash tests/e2e/web_archive_notes.sh build-web/logic-trainer-web-"$version".zip
node --no-experimental-fetch build-web/tests/web/web_unit_tests.js --gtest_brief=1
# One test file at a time: the sound's timing is checked to a few milliseconds, which browsers
# running side by side on a busy machine miss now and then.
(cd tests/web && NATIVE_BUILD="$PWD/../../build" WEB_PAGE_DIRECTORY="$PWD/../../build-web/page" \
  node --test --test-concurrency=1)

step "Web page: its sound in the three engines through a sound server at 48 kHz, the context's own rate (Chromium too renders to it then), and a start that reaches the worklet late"
(cd tests/web && WEB_SOUND_RATE=48000 NATIVE_BUILD="$PWD/../../build" \
  WEB_PAGE_DIRECTORY="$PWD/../../build-web/page" \
  node --test --test-concurrency=1 \
    --test-name-pattern="sound matches the native voice|start reaches the worklet late" web.test.mjs)

step "A class in the browsers: pupils in Chromium, Firefox and WebKit at a host name on the loopback (no secure context) join the class server and play runs, the teacher's page shows them, the server killed and restarted mid-run, the bad inputs"
(cd tests/web && NATIVE_BUILD="$PWD/../../build" WEB_PAGE_DIRECTORY="$PWD/../../build-web/page" \
  node --test class_lesson.mjs)
