#!/usr/bin/env bash
# Two builds of one commit give the same bytes: the current commit is cloned twice, into folders
# of different paths, and the Debian package and the web archive are built from scratch in each,
# at different times and with different umasks (of the clones and of the builds; the package's
# build sets 022 for cpack, as dpkg-buildpackage does), and compared byte for byte. The web
# archive's notices are checked too: linked from the page, naming the embedded font. (Uncommitted changes
# are not part of a commit, and so not of this check.)
#
# Usage: tests/e2e/reproducible.sh [deb | web]   (both by default; web needs emscripten)
set -euo pipefail
cd "$(dirname "$0")/../.."
what="${1:-all}"
# shellcheck source=tests/e2e/deb_build.sh
source tests/e2e/deb_build.sh
work="$(mktemp -d /tmp/reproducible.XXXXXX)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# same NAME FIRST SECOND: fails, naming what differs, unless the two files are equal.
same() {
  local name="$1" first="$2" second="$3"
  if cmp -s "$first" "$second"; then
    echo "$name: the two builds are byte-identical ($(stat -c %s "$first") bytes)"
    return
  fi
  echo "$name: the two builds differ:" >&2
  case "$first" in
    *.deb)
      mkdir -p "$work/one" "$work/two"
      dpkg-deb -R "$first" "$work/one"
      dpkg-deb -R "$second" "$work/two"
      diff -r "$work/one" "$work/two" >&2 || true
      diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2 || true
      ;;
    *.zip)
      diff <(python3 -m zipfile -l "$first") <(python3 -m zipfile -l "$second") >&2 || true
      ;;
  esac
  fail "$name is not reproducible"
}

commit="$(git rev-parse HEAD)"
echo "commit $commit, cloned twice"
git clone -q --no-hardlinks . "$work/first"
(umask 002 && git clone -q --no-hardlinks . "$work/second/sources")
git -C "$work/first" checkout -q --detach "$commit"
git -C "$work/second/sources" checkout -q --detach "$commit"
builds=("$work/first" "$work/second/sources")

if [ "$what" != web ]; then
  echo "--- the Debian package, built twice"
  (cd "${builds[0]}" && umask 022 && deb_build build-deb)
  (cd "${builds[1]}" && umask 002 && deb_build build-deb)
  first="$(ls "${builds[0]}"/build-deb/logic-trainer_*.deb)"
  second="$(ls "${builds[1]}"/build-deb/logic-trainer_*.deb)"
  same "$(basename "$first")" "$first" "$second"
fi

if [ "$what" != deb ]; then
  echo "--- the web archive, built twice"
  # Debian's emscripten optimises its JavaScript with the system's acorn.
  export NODE_PATH=/usr/share/nodejs
  for build in "${builds[@]}"; do
    (
      cd "$build"
      [ "$build" = "${builds[1]}" ] && umask 002
      # The page embeds the font's glyphs from a native build.
      if [ ! -f build-deb/generated/font_data.cpp ]; then
        cmake -S . -B build-deb -DBUILD_TESTING=OFF -DTRAINER_WITH_SDL=OFF >/dev/null
        cmake --build build-deb -j"${JOBS:-8}" --target font_data >/dev/null
      fi
      emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DTRAINER_FONT_DATA="$PWD/build-deb/generated/font_data.cpp" >emcmake.log 2>&1 ||
        { cat emcmake.log; exit 1; }
      cmake --build build-web -j"${JOBS:-8}" --target web_archive >/dev/null
    )
  done
  first="$(ls "${builds[0]}"/build-web/logic-trainer-web-*.zip)"
  second="$(ls "${builds[1]}"/build-web/logic-trainer-web-*.zip)"
  same "$(basename "$first")" "$first" "$second"
  # The archive's notices, beside index.html and linked from it, name the embedded font.
  folder="$(basename "$first" .zip)"
  python3 -m zipfile -e "$first" "$work/unpacked"
  grep -q 'href="COPYRIGHT.txt"' "$work/unpacked/$folder/index.html" ||
    fail "the page does not link to its notices"
  bash tests/e2e/notices.sh "$(sed -n 's/^TRAINER_FONT_FILE:FILEPATH=//p' "${builds[0]}/build-deb/CMakeCache.txt")" \
    "$work/unpacked/$folder/COPYRIGHT.txt"
fi
