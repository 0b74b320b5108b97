#!/usr/bin/env bash
# The notices tell the truth about the font: each names the console font whose glyphs the build
# embeds and no other, names the Debian package and file it comes from, and reproduces word for
# word the notice that this package's copyright.fonts gives the BDF font they name as its source.
#
# Usage: tests/e2e/notices.sh FONT_FILE NOTICE...
#   FONT_FILE: the build's font (TRAINER_FONT_FILE); NOTICE: packaging/copyright, a package's
#   copyright file or the web archive's COPYRIGHT.txt
set -euo pipefail
font="${1:-}"
shift || true
if [ -z "$font" ] || [ "$#" -eq 0 ]; then
  echo "usage: notices.sh FONT_FILE NOTICE..." >&2
  exit 2
fi
fail() {
  echo "FAIL $*" >&2
  exit 1
}
[ -f "$font" ] || fail "no font file $font"
name="$(basename "$font")"
name="${name%.gz}"
name="${name%.psf}"
package="$(dpkg-query -S "$font" 2>/dev/null | sed -n '1s/: .*//p')"
[ -n "$package" ] || fail "$font belongs to no installed package"
fonts_notice="/usr/share/doc/$package/copyright.fonts.gz"
[ -f "$fonts_notice" ] || fail "$package has no $fonts_notice"
for notice in "$@"; do
  [ -f "$notice" ] || fail "no notice $notice"
  # Every console font face the notice names is the embedded one.
  named="$(grep -oE '\b[A-Za-z0-9]+-(VGA|Fixed|Terminus|TerminusBold|TerminusBoldVGA)[0-9x]+\b' \
    "$notice" | sort -u | tr '\n' ' ')"
  [ "$named" = "$name " ] ||
    fail "$notice names the font(s) '${named% }', the build embeds $name ($font)"
  grep -qF "(the glyphs of the font $name)" "$notice" || fail "$notice: no copyright line for $name"
  grep -qF "$font" "$notice" || fail "$notice does not name the font file $font"
  grep -qF "$package package" "$notice" || fail "$notice does not name the package $package"
  # The source's notice, in full: the licence paragraph "X11~<bdf>" against copyright.fonts.
  bdf="$(sed -n 's/^License: X11~\(.*\)$/\1/p' "$notice" | head -n 1)"
  [ -n "$bdf" ] || fail "$notice has no licence paragraph of the font's source"
  ours="$(awk -v head="License: X11~$bdf" '
    $0 == head { inside = 1; next }
    inside && !/^ / { exit }
    inside { line = substr($0, 2); print (line == "." ? "" : line) }' "$notice")"
  theirs="$(zcat "$fonts_notice" | awk -v head="== $bdf.bdf" '
    $0 == head { inside = 1; next }
    inside && /^== / { exit }
    inside { print }' | sed -e '/./,$!d')"
  theirs="$(printf '%s\n' "$theirs" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')"
  [ -n "$theirs" ] || fail "$fonts_notice has no notice for $bdf.bdf"
  [ "$ours" = "$theirs" ] || {
    diff <(printf '%s\n' "$ours") <(printf '%s\n' "$theirs") >&2 || true
    fail "$notice: the notice of $bdf.bdf differs from $fonts_notice"
  }
  echo "$notice: names $name of $package and carries the notice of $bdf.bdf in full"
done
