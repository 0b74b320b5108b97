#!/usr/bin/env bash
# A lab's machine from its first install to its purge, through the lab's own package repository:
# builds the package of this commit and a newer build (the same commit with its version raised),
# makes a repository folder of the older one with tools/lab-repository.sh, and in a fresh Debian
# root (debootstrap's minbase variant, from the host's Debian mirror, of the host's release) that
# names the folder as a file: source ([trusted=yes] first, then signed with a key made for the
# check, named with signed-by) runs the README's commands for teachers one after the other:
# update and install (the SDL library and the rest come from Debian), the system-wide and the
# user's settings read (a bad line in each named with its line number), the newer build added to
# the folder, update and upgrade (the changed settings file kept), remove (the settings file
# stays), purge (it goes) and autoremove (the libraries go). Each step's time is
# printed.
#
# Usage: tests/e2e/lab_repository.sh   (as root, or through sudo: debootstrap, mount, chroot)
set -euo pipefail
cd "$(dirname "$0")/../.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# shellcheck source=tests/e2e/deb_build.sh
source tests/e2e/deb_build.sh
# shellcheck source=tools/debian-sources.sh
source tools/debian-sources.sh
[ -n "$mirror" ] || fail "no Debian mirror in the host's apt sources"
command -v debootstrap >/dev/null || fail "debootstrap is missing (scripts/setup.sh test installs it)"
suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
work="$(mktemp -d /var/tmp/lab-repository.XXXXXX)"
root="$work/root"
mounts=()
cleanup() {
  local status=$? index
  set +e
  for ((index = ${#mounts[@]} - 1; index >= 0; index--)); do
    $sudo umount "${mounts[index]}" 2>/dev/null || $sudo umount -l "${mounts[index]}"
  done
  if [ "$status" -eq 0 ] || [ -z "${KEEP:-}" ]; then
    $sudo rm -rf --one-file-system "$work"
  else
    echo "kept in $work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
started=$(date +%s)
lap=$started
timed() {
  local now
  now=$(date +%s)
  echo "    ($(("$now" - lap)) s)"
  lap=$now
}

# The README's commands for teachers, each one as a machine runs it (with sudo, which the root
# lacks, left out); every one of them must stand in the README as written here.
readme_command() {
  grep -qxF "    sudo $1" README.md || fail "the README's section for teachers has no line 'sudo $1'"
  echo "\$ sudo $1"
  in_root "$1"
}
# Runs a command in the root as its administrator would, without questions (apt's -y in its
# configuration, so that the README's commands run as written) and with no standard input.
in_root() {
  $sudo chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive TERM=dumb bash -c "$1" </dev/null
}
# The state dpkg keeps of the package in the root ("ii", "rc", or "un" when it knows none).
state() { in_root "dpkg-query -W -f='\${db:Status-Abbrev}' logic-trainer 2>/dev/null || echo un" | tr -d ' '; }

echo "--- the package of this commit, and a newer build"
deb_build build-deb
older="$deb"
older_version="$version"
git clone -q --no-hardlinks . "$work/newer"
git -C "$work/newer" checkout -q --detach "$(git rev-parse HEAD)"
IFS=. read -r major minor patch <<<"$older_version"
newer_version="$major.$minor.$((patch + 1))"
sed -i "s/^project(logic_trainer VERSION $older_version /project(logic_trainer VERSION $newer_version /" \
  "$work/newer/CMakeLists.txt"
latest_stamp="$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)"
{
  printf 'logic-trainer (%s) unstable; urgency=medium\n\n  * A newer build, for the upgrade check.\n\n' "$newer_version"
  printf ' -- The logic-trainer developers <no-address-yet@maintainer.invalid>  %s\n\n' \
    "$(date -u -R -d "@$((latest_stamp + 86400))")"
  cat packaging/changelog
} >"$work/newer/packaging/changelog"
cd "$work/newer"
deb_build build-deb
cd - >/dev/null
newer="$work/newer/$deb"
[ "$(dpkg-deb -f "$newer" Version)" = "$newer_version" ] || fail "the newer build is not $newer_version"
dpkg --compare-versions "$newer_version" gt "$older_version" || fail "$newer_version is not newer"
echo "older: $(basename "$older"), newer: $(basename "$newer")"
timed

echo "--- a fresh $suite root (debootstrap --variant=minbase from $mirror)"
$sudo debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 30 "$work/debootstrap.log"; fail "debootstrap"; }
printf '%s\n' "$sources" | while read -r uri suites; do
  for each in $suites; do echo "deb $uri $each main"; done
done | $sudo tee "$root/etc/apt/sources.list" >/dev/null
apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' |
  $sudo tee "$root/etc/apt/apt.conf.d/99host-validity" >/dev/null || true
echo 'APT::Get::Assume-Yes "true";' | $sudo tee "$root/etc/apt/apt.conf.d/99no-questions" >/dev/null
$sudo cp /etc/resolv.conf "$root/etc/resolv.conf"
for target in proc dev; do
  if [ "$target" = proc ]; then
    $sudo mount -t proc proc "$root/proc"
  else
    $sudo mount --bind /dev "$root/dev"
  fi
  mounts+=("$root/$target")
done
timed

echo "--- the lab's repository in the machine's shared folder /srv/logic-trainer, with $older_version"
$sudo tools/lab-repository.sh "$root/srv/logic-trainer" "$older"
echo "deb [trusted=yes] file:/srv/logic-trainer ./" |
  $sudo tee "$root/etc/apt/sources.list.d/logic-trainer.list" >/dev/null

echo "--- install"
readme_command "apt update" >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt update"; }
grep -E '^(W|E):' "$work/update.log" && fail "apt update warned"
readme_command "apt install logic-trainer" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt install"; }
[ "$(state)" = ii ] || fail "not installed: $(state)"
[ "$(in_root "logic-trainer --version")" = "logic-trainer $older_version" ] || fail "--version after install"
echo "installed: $(in_root "logic-trainer --version"), with $(grep -c '^Setting up' "$work/install.log") packages set up"
timed

echo "--- the settings: the machine's file, the user's own, a bad line in each"
cmp -s packaging/logic-trainer.conf "$root/etc/logic-trainer.conf" ||
  fail "/etc/logic-trainer.conf is not the package's"
in_root "dpkg-query -W -f='\${Conffiles}' logic-trainer" | grep -q '^ /etc/logic-trainer.conf ' ||
  fail "/etc/logic-trainer.conf is not a configuration file of the package"
system_line=$(($(wc -l <"$root/etc/logic-trainer.conf") + 2))
in_root "printf 'screen = window\nlook = wide\n' >>/etc/logic-trainer.conf
         mkdir -p /root/.config && printf 'look = whole-factor\nbad\n' >/root/.config/logic-trainer.conf"
cp "$root/etc/logic-trainer.conf" "$work/changed.conf"
set +e
in_root "logic-trainer" 2>"$work/errors" >/dev/null
code=$?
set -e
expected="logic-trainer: /etc/logic-trainer.conf:$system_line: \"wide\" is not a value of look (fill, whole-factor); the line is skipped
logic-trainer: /root/.config/logic-trainer.conf:2: not a \"key = value\" line; the line is skipped"
[ "$code" -eq 1 ] && [ "$(head -n 2 "$work/errors")" = "$expected" ] &&
  [ "$(wc -l <"$work/errors")" -eq 3 ] && grep -q "no display" <(tail -n 1 "$work/errors") || {
  cat "$work/errors"
  fail "the settings' bad lines are not named, each once, before the no-display line (exit code $code)"
}
cat "$work/errors"

echo "--- upgrade to the newer build, from the folder now signed with the school's own key"
# The key a school makes once, without a passphrase here; the machine names its public part.
export GNUPGHOME="$work/gnupg"
mkdir -m 0700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key "Our school's lab <lab@school.invalid>" \
  default sign never 2>/dev/null
$sudo env GNUPGHOME="$GNUPGHOME" tools/lab-repository.sh --sign "Our school's lab" \
  "$root/srv/logic-trainer" "$newer"
$sudo cp "$root/srv/logic-trainer/logic-trainer-lab.gpg" "$root/usr/share/keyrings/"
echo "deb [signed-by=/usr/share/keyrings/logic-trainer-lab.gpg] file:/srv/logic-trainer ./" |
  $sudo tee "$root/etc/apt/sources.list.d/logic-trainer.list" >/dev/null
readme_command "apt update" >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt update"; }
grep -E '^(W|E):' "$work/update.log" && fail "apt update warned about the signed folder"
readme_command "apt upgrade" >"$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log"; fail "apt upgrade"; }
[ "$(state)" = ii ] || fail "not installed after the upgrade: $(state)"
[ "$(in_root "logic-trainer --version")" = "logic-trainer $newer_version" ] ||
  fail "--version after the upgrade: $(in_root "logic-trainer --version")"
cmp -s "$work/changed.conf" "$root/etc/logic-trainer.conf" || fail "the upgrade lost the changed settings"
echo "upgraded: $(in_root "logic-trainer --version"), the changed /etc/logic-trainer.conf kept"
timed

echo "--- remove, purge, autoremove"
readme_command "apt remove logic-trainer" >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log"; fail "apt remove"; }
in_root "test ! -e /usr/bin/logic-trainer" || fail "the program is left after the removal"
[ "$(state)" = rc ] || fail "dpkg's state after the removal is $(state), not rc (its settings kept)"
cmp -s "$work/changed.conf" "$root/etc/logic-trainer.conf" || fail "the removal did not keep the settings"
echo "removed: dpkg's state $(state), /etc/logic-trainer.conf kept"
readme_command "apt purge logic-trainer" >"$work/purge.log" 2>&1 ||
  { cat "$work/purge.log"; fail "apt purge after apt remove"; }
[ "$(state)" = un ] || [ "$(state)" = pn ] || fail "dpkg still knows the package after the purge: $(state)"
in_root "test ! -e /etc/logic-trainer.conf" || fail "/etc/logic-trainer.conf is left after the purge"
echo "purged: dpkg's state $(state), /etc/logic-trainer.conf gone"
readme_command "apt autoremove" >"$work/autoremove.log" 2>&1 ||
  { cat "$work/autoremove.log"; fail "apt autoremove"; }
in_root "dpkg-query -W -f='\${db:Status-Abbrev}' libsdl2-2.0-0 2>/dev/null | grep -q '^ii'" &&
  fail "the SDL library is left after apt autoremove"
echo "autoremoved: $(grep -c '^Removing' "$work/autoremove.log") packages the drill had brought"
timed
echo "lab repository: install, upgrade, remove, purge and autoremove passed in $(($(date +%s) - started)) s"
