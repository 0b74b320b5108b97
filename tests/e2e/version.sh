#!/usr/bin/env bash
# The version means one thing everywhere. The top CMakeLists.txt sets it once, in semantic
# versioning (MAJOR.MINOR.PATCH); the changelog's entries are releases whose versions fall from the
# first to the last, each dated no later than the one above it and each with items, the first
# being the project version. What a build made from it says the same: the program's --version and
# the class server's, the manual pages, the AppStream releases (every changelog entry, newest
# first), and where a web build is given, the page's title, its service worker's cache and its
# archive's name.
#
# Usage: tests/e2e/version.sh [NATIVE_BUILD [WEB_BUILD]]
#   with no build folder, the sources alone are checked
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-}"
web="${2:-}"
fail() {
  echo "FAIL $*" >&2
  exit 1
}

version="$(sed -n 's/^project(logic_trainer VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)"
[[ "$version" =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]] ||
  fail "the project version '$version' is not MAJOR.MINOR.PATCH"

changelog() { dpkg-parsechangelog -l packaging/changelog --format rfc822 --all -S "$1"; }
mapfile -t versions < <(changelog Version | grep .)
mapfile -t stamps < <(changelog Timestamp | grep .)
[ "${#versions[@]}" -ge 1 ] || fail "packaging/changelog has no entry"
[ "${versions[0]}" = "$version" ] ||
  fail "packaging/changelog's latest entry is ${versions[0]}, the project version is $version"
for ((i = 1; i < ${#versions[@]}; i++)); do
  dpkg --compare-versions "${versions[i - 1]}" gt "${versions[i]}" ||
    fail "packaging/changelog: ${versions[i - 1]} comes above ${versions[i]}, which is not older"
  [ "${stamps[i - 1]}" -ge "${stamps[i]}" ] ||
    fail "packaging/changelog: the entry ${versions[i - 1]} is dated before ${versions[i]}"
done
# Every entry says what changed: at least one item between its heading and its trailer.
awk '/^logic-trainer \(/ { name = $2; items = 0; next }
     /^  \* / { items++ }
     /^ -- / { if (items == 0) { print name; bad = 1 } }
     END { exit bad }' packaging/changelog >/dev/null ||
  fail "packaging/changelog has an entry without items"
echo "sources: version $version, the changelog's ${#versions[@]} entries from ${versions[0]} down to ${versions[-1]}"

if [ -n "$build" ]; then
  [ "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" = "$version" ] ||
    fail "$build was configured for another version; configure it again"
  said="$(env -u DISPLAY -u WAYLAND_DISPLAY "$build/logic-trainer" --version </dev/null)"
  [ "$said" = "logic-trainer $version" ] || fail "--version says '$said', not $version"
  head -n 1 "$build/packaging/logic-trainer.1" | grep -q "\"logic-trainer $version\"" ||
    fail "the manual page is not of $version: $(head -n 1 "$build/packaging/logic-trainer.1")"
  metainfo=("$build"/packaging/*.metainfo.xml)
  # Each release with its entry's date, as the changelog's trailer gives it.
  releases="$(sed -n 's/^ *<release version="\([^"]*\)" date="\([^"]*\)">$/\1 \2/p' "${metainfo[0]}")"
  expected="$(for ((i = 0; i < ${#versions[@]}; i++)); do
    echo "${versions[i]} $(date -u -d "@${stamps[i]}" +%F)"
  done)"
  [ "$releases" = "$expected" ] ||
    fail "the AppStream releases are '$(tr '\n' ' ' <<<"$releases")', the changelog's '$(tr '\n' ' ' <<<"$expected")'"
  head -n 1 "$build/packaging/logic-trainer.1" | grep -q "^\.TH LOGIC-TRAINER 1 \"$(date -u -d "@${stamps[0]}" +%F)\"" ||
    fail "the manual page is not dated as the changelog's latest entry"
  # The class server, where the build has it, and its manual page, where the build packs it.
  if [ -x "$build/logic-trainer-class" ]; then
    said="$("$build/logic-trainer-class" --version </dev/null)"
    [ "$said" = "logic-trainer-class $version" ] || fail "the class server's --version says '$said', not $version"
  fi
  if [ -f "$build/packaging/logic-trainer-class.1" ]; then
    head -n 1 "$build/packaging/logic-trainer-class.1" |
      grep -q "^\.TH LOGIC-TRAINER-CLASS 1 \"$(date -u -d "@${stamps[0]}" +%F)\" \"logic-trainer $version\"" ||
      fail "the class server's manual page is not of $version and the latest entry's date"
  fi
  echo "build $build: --version, the manual pages and the AppStream releases (with their dates) say $version"
fi

if [ -n "$web" ]; then
  grep -q "<title>Логические элементы $version</title>" "$web/page/index.html" ||
    fail "the page's title is not of $version"
  grep -qx "const VERSION = \"$version\";" "$web/page/sw.js" ||
    fail "the service worker's cache is not of $version"
  if compgen -G "$web/logic-trainer-web-*.zip" >/dev/null; then
    [ -f "$web/logic-trainer-web-$version.zip" ] || fail "no web archive logic-trainer-web-$version.zip"
  fi
  echo "web build $web: the page's title and its service worker's cache say $version"
fi
