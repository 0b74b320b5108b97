#!/usr/bin/env bash
# Builds the web page into build-web/page (the native build first: it generates the font's glyphs
# that the cross-compiled console embeds) and, unless --build-only or --archive, serves it on
# localhost. --archive packs the page into build-web/logic-trainer-web-VERSION.zip and stops.
#
# Usage: scripts/web.sh [--build-only | --archive] [PORT]   (JOBS: the build's parallel jobs, by
# default as many as there are processors)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=serve
case "${1:-}" in
  --build-only) mode=build; shift ;;
  --archive) mode=archive; shift ;;
esac
port=${1:-8080}

# Installs what is missing and makes the native build, whose font the page embeds
# (TRAINER_SETUP=test: the set-up for the tests). Within the test command that set-up has been
# made already (TRAINER_SETUP=made) and is kept as it is, since other steps use it meanwhile.
[ "${TRAINER_SETUP:-web}" = made ] || scripts/setup.sh "${TRAINER_SETUP:-web}"
# The page's unit tests are built when the native build has its tests.
testing=$(sed -n 's/^BUILD_TESTING:BOOL=//p' build/CMakeCache.txt)
targets=(web_page)
[ "$testing" = ON ] && targets+=(web_unit_tests)
# Debian's emscripten optimises its JavaScript with the system's acorn.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="${testing:-OFF}" \
  -DTRAINER_FONT_DATA="$PWD/build/generated/font_data.cpp" \
  -DTRAINER_ICON_DIRECTORY="$PWD/build/packaging/icons" >/dev/null
cmake --build build-web -j"${JOBS:-$(nproc)}" --target "${targets[@]}"
echo "built the page in build-web/page: $(ls build-web/page | tr '\n' ' ')"
if [ "$mode" = archive ]; then
  cmake --build build-web --target web_archive
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-web/CMakeCache.txt)
  echo "packed the page into build-web/logic-trainer-web-$version.zip"
  exit 0
fi
[ "$mode" = build ] && exit 0

echo "serving the drill at http://127.0.0.1:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/page
