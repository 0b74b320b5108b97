#!/usr/bin/env bash
# The Debian package from start to end: builds it in build-deb/ with Debian's build flags, checks
# it with lintian (no tag at all), checks its files, its notices, the menu entry, the AppStream
# metadata, the manual page and the README,
# installs it with apt-get, runs the installed program from the PATH (its version, its command
# line, the pipe end-to-end run, and the drill started from its menu entry as a desktop starts
# it) and the installed class server (started from its menu entry's command in a network
# namespace of its own, serving the installed page and the teacher's page; then the class
# server's end-to-end checks on the loopback), and removes it, then purges it, as the README
# tells it, checking that nothing is left.
#
# Usage: tests/e2e/package.sh   (from anywhere; uses sudo when not run as root)
# Installs and removes the package logic-trainer on this machine: an installed copy is replaced.
set -euo pipefail
cd "$(dirname "$0")/../.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Waits for another apt or dpkg run to finish instead of failing on its lock.
apt_get() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@"; }
# shellcheck source=tests/e2e/deb_build.sh
source tests/e2e/deb_build.sh
work="$(mktemp -d /tmp/package.XXXXXX)"
installed_by_us=0
cleanup() {
  local status=$?
  set +e
  if [ "$installed_by_us" -eq 1 ] && dpkg-query -W logic-trainer >/dev/null 2>&1; then
    apt_get purge logic-trainer >/dev/null
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# --- Build ---------------------------------------------------------------------------------------
echo "--- building the package (Debian's hardening flags)"
deb_build build-deb
echo "package: $deb, $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
# The dependencies come from the binary: the SDL library it links must be among them.
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2.0-0' || fail "no dependency on the SDL library"

# --- Checks of the package and its files ---------------------------------------------------------
echo "--- lintian and the package's files"
deb_lintian "$deb"
deb_contents "$deb" "$(dpkg --print-architecture)" build-deb-web/page
bash tests/e2e/notices.sh "$(sed -n 's/^TRAINER_FONT_FILE:FILEPATH=//p' build-deb/CMakeCache.txt)" \
  packaging/copyright

echo "--- menu entry and AppStream metadata"
dpkg-deb -x "$deb" "$work/tree"
desktop=("$work"/tree/usr/share/applications/org.example.logic_trainer.desktop)
class_desktop="$work/tree/usr/share/applications/org.example.logic_trainer.class.desktop"
desktop-file-validate "${desktop[0]}" || fail "desktop-file-validate"
grep -qx 'Name\[ru\]=Логические элементы' "${desktop[0]}" || fail "Russian name"
grep -qx 'Name=Logic elements' "${desktop[0]}" || fail "English name"
grep -Eqx 'Categories=Education;.*' "${desktop[0]}" || fail "Education category"
# The class server's entry opens it in a terminal, where it prints its addresses and QR code.
desktop-file-validate "$class_desktop" || fail "desktop-file-validate of the class server's entry"
grep -qx 'Name\[ru\]=Логические элементы: класс' "$class_desktop" || fail "the class server's Russian name"
grep -qx 'Terminal=true' "$class_desktop" || fail "the class server's entry does not open a terminal"
grep -Eqx 'Categories=Education;.*' "$class_desktop" || fail "the class server's Education category"
# The lab's examples: the autostart entry and the kiosk session's entry start what the package
# and its kiosk script (copied to /usr/local/bin as the script itself says) provide.
examples="$work/tree/usr/share/doc/logic-trainer/examples"
for entry in logic-trainer-autostart.desktop logic-trainer-kiosk.desktop; do
  desktop-file-validate "$examples/$entry" || fail "desktop-file-validate $entry"
done
grep -qx 'Exec=logic-trainer' "$examples/logic-trainer-autostart.desktop" || fail "the autostart entry's command"
grep -qx 'Exec=/usr/local/bin/logic-trainer-kiosk' "$examples/logic-trainer-kiosk.desktop" ||
  fail "the kiosk session's command"
grep -q '/usr/local/bin/logic-trainer-kiosk' "$examples/logic-trainer-kiosk" || fail "the kiosk script's own place"
sh -n "$examples/logic-trainer-kiosk" || fail "the kiosk script is not a shell script"
# validate-tree also checks that the metainfo's desktop entry and icon are in the package. Both
# run with the network, as a distribution's checks do: an address that cannot be reached (this
# machine reaches no general internet) fails them, so every address left must be a real one.
appstreamcli validate-tree --pedantic "$work/tree" || fail "appstreamcli validate-tree"
for metainfo in "$work"/tree/usr/share/metainfo/*.xml; do
  appstreamcli validate --pedantic "$metainfo" || fail "appstreamcli validate"
  # Every changelog entry is a release, newest first, with the changelog's date.
  releases="$(sed -n 's/^ *<release version="\([^"]*\)" date="\([^"]*\)">$/\1 \2/p' "$metainfo")"
  changelog() { dpkg-parsechangelog -l packaging/changelog --format rfc822 --all -S "$1" | grep .; }
  expected="$(paste -d ' ' <(changelog Version) <(changelog Timestamp | while read -r stamp; do
    date -u -d "@$stamp" +%F; done))"
  [ "$releases" = "$expected" ] || fail "metainfo releases '$releases', changelog '$expected'"
  # The same categories as the menu entry.
  categories="$(sed -n 's/^ *<category>\(.*\)<\/category>$/\1;/p' "$metainfo" | tr -d '\n')"
  [ "Categories=$categories" = "$(grep '^Categories=' "${desktop[0]}")" ] ||
    fail "metainfo categories $categories differ from the menu entry's"
  grep -q 'example\.org' "$metainfo" && fail "metainfo names a made-up example.org address"
done
dpkg-deb -f "$deb" Maintainer Homepage | grep -q 'example\.org' && fail "made-up example.org address"
for size in 16 22 24 32 48 64 128 256; do
  icon="$work/tree/usr/share/icons/hicolor/${size}x$size/apps/logic-trainer.png"
  file -b "$icon" | grep -q "PNG image data, $size x $size," || fail "icon $size: $(file -b "$icon")"
done
for page in "logic-trainer:KEYS" "logic-trainer-class:PRIVACY"; do
  name="${page%%:*}"
  manual="$work/tree/usr/share/man/man1/$name.1.gz"
  zcat "$manual" | grep -q "^\.TH ${name^^} 1 .*logic-trainer $version" ||
    fail "manual page $name of version $version"
  for section in OPTIONS "${page#*:}" "EXIT STATUS" FILES BUGS AUTHOR "SEE ALSO"; do
    zcat "$manual" | grep -qx "\.SH \"\?$section\"\?" || fail "manual page $name without $section"
  done
  man --warnings -l "$manual" 2>&1 >/dev/null | grep . && fail "warnings from the manual page $name"
done
# The teacher's README: the keys, the settings, the examples, the purge, the web option and the
# class.
for text in "Alt+Enter" "Esc" "Tab" "logic-trainer-web-VERSION.zip" "index.html" "/etc/logic-trainer.conf" \
  "examples/" "apt purge logic-trainer" "logic-trainer-class" "--class http://"; do
  grep -qF -e "$text" "$work/tree/usr/share/doc/logic-trainer/README" || fail "README without $text"
done
echo "menu entry, metainfo, icons, manual page and README: ok"

# --- Install, use, remove --------------------------------------------------------------------
echo "--- apt-get install ./$deb"
if dpkg-query -W -f='${Status}' logic-trainer 2>/dev/null | grep -q "install ok installed"; then
  echo "an installed logic-trainer $(dpkg-query -W -f='${Version}' logic-trainer) is replaced"
fi
installed_by_us=1
apt_get install --reinstall "./$deb" >/dev/null
dpkg-query -W -f='${Status} ${Version}\n' logic-trainer | grep -qx "install ok installed $version" ||
  fail "the package is not installed"
dpkg-query -L logic-trainer | sort >"$work/files"

program="$(command -v logic-trainer)" || fail "logic-trainer is not on the PATH"
echo "on the PATH: $program"
[ "$program" = /usr/bin/logic-trainer ] || fail "logic-trainer at $program, not /usr/bin"
[ "$("$program" --version)" = "logic-trainer $version" ] || fail "--version: $("$program" --version)"
echo "--version: $("$program" --version)"
exec_line="$(sed -n 's/^Exec=//p' "/usr/share/applications/$(basename "${desktop[0]}")")"
command -v "${exec_line%% *}" >/dev/null || fail "the menu entry's command $exec_line is not on the PATH"
bash tests/e2e/command_line.sh "$program" "$version"
echo "--- the class server started from its menu entry, in a network namespace of its own"
[ "$(logic-trainer-class --version)" = "logic-trainer-class $version" ] ||
  fail "logic-trainer-class --version: $(logic-trainer-class --version)"
# A network namespace needs root: the server is run there as root (sudo when not run as root).
$sudo unshare --net sh -c 'ip link set lo up && exec python3 tests/e2e/class_package.py "$@"' sh \
  "/usr/share/applications/$(basename "$class_desktop")" /usr/share/logic-trainer/page ||
  fail "the class server from its menu entry"
echo "--- the installed class server on the loopback: real and hostile requests, SIGKILL and restart"
python3 tests/e2e/class_server.py /usr/bin/logic-trainer-class
echo "--- the pipe end-to-end run against the installed program"
# Run through a link in a folder that also holds the font source of the build that made the
# package, so that the checks compare the texts on the screen glyph for glyph.
mkdir -p "$work/installed/generated"
ln -s "$program" "$work/installed/logic-trainer"
ln -s "$PWD/build-deb/generated/font_data.cpp" "$work/installed/generated/font_data.cpp"
bash tests/e2e/pipe.sh "$work/installed/logic-trainer"
echo "--- started as a desktop menu starts it: the installed menu entry through gio launch"
# Standard input /dev/null and the keys from the window: the two training runs to their end.
WINDOW_LAUNCH_ENTRY="/usr/share/applications/$(basename "${desktop[0]}")" \
  bash tests/e2e/window.sh "$work/installed/logic-trainer"

# As the README tells it: remove (the settings file stays), then purge (it goes), after an
# install from the file, which no repository of this machine knows.
echo "--- apt-get remove logic-trainer, then apt-get purge logic-trainer"
cmp -s packaging/logic-trainer.conf /etc/logic-trainer.conf || fail "/etc/logic-trainer.conf is not the package's"
dpkg-query -W -f='${Conffiles}' logic-trainer | grep -q '^ /etc/logic-trainer.conf ' ||
  fail "/etc/logic-trainer.conf is not a configuration file of the package"
apt_get remove logic-trainer >/dev/null
[ "$(dpkg-query -W -f='${db:Status-Abbrev}' logic-trainer)" = "rc " ] ||
  fail "after the removal: $(dpkg-query -W -f='${Status}' logic-trainer), not its settings kept"
[ -f /etc/logic-trainer.conf ] || fail "the removal took the settings file"
apt_get purge logic-trainer >/dev/null || fail "apt-get purge after apt-get remove"
installed_by_us=0
if dpkg-query -W -f='${Status}' logic-trainer 2>/dev/null | grep -q "installed"; then
  fail "still installed after the removal: $(dpkg-query -W -f='${Status}' logic-trainer)"
fi
[ ! -e /etc/logic-trainer.conf ] || fail "the purge left /etc/logic-trainer.conf"
left=0
while read -r path; do
  # Directories shared with other packages stay; every file and link of the package must go.
  if [ -e "$path" ] && [ ! -d "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done <"$work/files"
[ "$left" -eq 0 ] || fail "files left after the removal"
! command -v logic-trainer >/dev/null || fail "logic-trainer still on the PATH"
echo "removed cleanly: none of the package's $(wc -l <"$work/files") paths is left but shared folders"
echo "package: all checks passed"
