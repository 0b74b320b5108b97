#!/usr/bin/env bash
# The web archive's words for the teacher and its notices: COPYRIGHT.txt opens with a Russian
# paragraph (the page's link to it is Russian) and names every file of the archive in a Files
# paragraph of its own, logic-trainer.html and the icons among them; README.txt is there in
# Russian and in English, of the archive's version, and names every file of the archive, the
# web server, https and plain http, and the notices. Both carry a byte-order mark, so that a
# browser shows them right whatever character set a web server announces.
#
# Usage: tests/e2e/web_archive_notes.sh ARCHIVE.zip
set -euo pipefail
archive="${1:-}"
[ -f "$archive" ] || {
  echo "usage: web_archive_notes.sh logic-trainer-web-VERSION.zip" >&2
  exit 2
}
fail() {
  echo "FAIL $*" >&2
  exit 1
}
work="$(mktemp -d /tmp/web-archive-notes.XXXXXX)"
trap 'rm -rf "$work"' EXIT
python3 -m zipfile -e "$archive" "$work"
folder="$work/$(basename "$archive" .zip)"
version="${folder##*/logic-trainer-web-}"
[ -d "$folder" ] || fail "the archive holds no folder $(basename "$folder")"
mapfile -t files < <(cd "$folder" && find . -type f | sed 's|^\./||' | sort)
notices="$folder/COPYRIGHT.txt"
readme="$folder/README.txt"
[ -f "$notices" ] && [ -f "$readme" ] || fail "no COPYRIGHT.txt or README.txt in the archive"

bom=$'\xEF\xBB\xBF'
for text in "$notices" "$readme"; do
  [ "$(head -c 3 "$text")" = "$bom" ] || fail "$(basename "$text") has no byte-order mark"
done
# The first paragraph is Russian: its first line is in Cyrillic letters.
first="$(tail -c +4 "$notices" | head -n 1)"
printf '%s' "$first" | grep -qP '^\p{Cyrillic}' || fail "COPYRIGHT.txt opens with '$first', not a Russian paragraph"

# The names of every Files paragraph, the field's continuation lines included.
named="$(awk '/^Files:/ { inside = 1; sub(/^Files:/, ""); print; next }
              inside && /^ / { print; next }
              { inside = 0 }' "$notices" | tr ' ' '\n' | grep . | sort -u)"
for file in "${files[@]}"; do
  grep -qxF "$file" <<<"$named" || fail "COPYRIGHT.txt has no Files paragraph that names $file"
  grep -qwF "$file" "$readme" || fail "README.txt does not say what $file is"
done
echo "COPYRIGHT.txt: a Russian paragraph first, then a Files paragraph for each of the ${#files[@]} files"

grep -qF "Логические элементы $version" "$readme" || fail "README.txt: no Russian title of version $version"
grep -qF "Logic elements $version" "$readme" || fail "README.txt: no English title of version $version"
for text in "logic-trainer-web-$version" "https" "http" "localhost" "COPYRIGHT.txt" \
  "веб-сервер" "флешк" "web server" "USB stick"; do
  grep -qF "$text" "$readme" || fail "README.txt does not mention $text"
done
echo "README.txt: Russian and English, version $version, every file, servers, https and http, disks, notices"
