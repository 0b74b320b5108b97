#!/usr/bin/env bash
# Checks that the README's commands work on a truly fresh Debian 12 machine: builds a minimal
# Debian root (debootstrap's minbase variant, plus git, sudo and ca-certificates) in a folder,
# puts a clean clone of the repository's current commit into it, and runs the commands of the
# README's "On a fresh Debian machine" section inside it with chroot, as an ordinary user with
# sudo rights (--as-root: as root, as CI does). No display is there: the command that starts the
# trainer must build it and end with its one-line "no display" message and exit code 1; every
# other command must exit 0.
#
# Usage (as root): tools/fresh-root-check.sh [--as-root] [--keep] [FOLDER]
#   FOLDER  where the root is built (must not exist yet); a fresh one under /var/tmp by default
#   --keep  leave the root in place afterwards (it is removed otherwise)
#
# The Debian mirror is the one the host's apt sources name, read at run time. Takes a while (the
# packages of the set-up script, and every test): run it by hand, not on every CI run.
set -euo pipefail

as_root=0
keep=0
root=""
for argument in "$@"; do
  case "$argument" in
    --as-root) as_root=1 ;;
    --keep) keep=1 ;;
    -h | --help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "fresh-root-check: unknown option $argument" >&2
      exit 2
      ;;
    *) root="$argument" ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-check: must run as root (debootstrap, mount, chroot)" >&2
  exit 2
fi
repo="$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)"
commit="$(git -C "$repo" rev-parse HEAD)"
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-root-check: note: uncommitted changes are not checked; the root gets commit $commit"
fi

step() { printf '\n=== fresh root: %s\n' "$*"; }

# --- The mirror: the first Debian source of the host's apt configuration ------------------------
# Prints "URI SUITE..." for every Debian source (one-line and deb822 formats), main archive first.
debian_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                       print $i, $(i + 1) }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk 'function flush() { if (types ~ /(^| )deb( |$)/ && uris != "") print uris, suites;
                            types = uris = suites = "" }
         /^[ \t]*$/ { flush(); next }
         /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
         /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $1 }
         /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
         END { flush() }' "$file"
  done
}
sources="$(debian_sources | awk '$1 ~ /\/debian(-security)?\/?$/')"
mirror="$(printf '%s\n' "$sources" | awk '$1 ~ /\/debian\/?$/ { print $1; exit }')"
if [ -z "$mirror" ]; then
  echo "fresh-root-check: no Debian mirror in the host's apt sources" >&2
  exit 1
fi

if ! command -v debootstrap >/dev/null; then
  step "installing debootstrap on the host"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

if [ -z "$root" ]; then
  root="$(mktemp -d /var/tmp/fresh-root.XXXXXX)"
else
  if [ -e "$root" ] && [ -n "$(ls -A "$root")" ]; then
    echo "fresh-root-check: $root exists and is not empty" >&2
    exit 2
  fi
  mkdir -p "$root"
fi
root="$(cd "$root" && pwd)"
# The root's own top folder must be open to its ordinary user (mktemp makes it 0700).
chmod 0755 "$root"

# --- Clean-up: processes left in the root, the mounts in reverse order, the root itself --------
mounts=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local status=$? process index
  set +e
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ] && kill -KILL "${process#/proc/}" 2>/dev/null
  done
  for ((index = ${#mounts[@]} - 1; index >= 0; index--)); do
    umount "${mounts[index]}" 2>/dev/null || umount -l "${mounts[index]}"
  done
  if [ "$keep" -eq 1 ] || [ "$status" -ne 0 ]; then
    echo "fresh root kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

step "debootstrap --variant=minbase bookworm into $root"
debootstrap --variant=minbase --include=git,sudo,ca-certificates bookworm "$root" "$mirror" \
  >"$root.debootstrap.log" 2>&1 || { tail -n 30 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"

# The root's apt sources: the host's Debian suites, main component only; the host's validity
# settings for the release files (a mirror may serve a dated snapshot).
printf '%s\n' "$sources" | while read -r uri suites; do
  for suite in $suites; do echo "deb $uri $suite main"; done
done >"$root/etc/apt/sources.list"
apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' >"$root/etc/apt/apt.conf.d/99host-validity" || true
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The certificate authorities this machine's network adds to the system's (a proxy of its own, as
# in a school's network): without them the root could not reach the npm registry. They are the
# host's, not the project's set-up.
extra_authorities=0
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null
  extra_authorities=1
fi
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"  # sudo looks the host name up

for target in proc sys dev dev/pts tmp; do
  case "$target" in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sysfs "$root/sys" ;;
    dev) mount --bind /dev "$root/dev" ;;
    dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
    tmp) mount -t tmpfs -o mode=1777 tmpfs "$root/tmp" ;;
  esac
  mounts+=("$root/$target")
done
mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
mounts+=("$root/dev/shm")

# --- The user and the clone -----------------------------------------------------------------------
user=root
home=/root
if [ "$as_root" -eq 0 ]; then
  user=developer
  home=/home/developer
  chroot "$root" useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chmod 0440 "$root/etc/sudoers.d/$user"
fi
step "cloning commit $commit as $user"
git clone --quiet --no-local --no-checkout "$repo" "$root$home/logic-trainer"
git -C "$root$home/logic-trainer" checkout --quiet --detach "$commit"
chroot "$root" chown -R "$user:$user" "$home/logic-trainer"

# --- The README's commands ------------------------------------------------------------------------
mapfile -t commands < <(awk '/^## / { inside = ($0 == "## On a fresh Debian machine"); next }
                             inside && /^    [^ ]/ { sub(/^    /, ""); print }' \
  "$root$home/logic-trainer/README.md")
if [ "${#commands[@]}" -eq 0 ]; then
  echo "fresh-root-check: no commands in the README's \"On a fresh Debian machine\" section" >&2
  exit 1
fi

in_root() {
  # A login-like environment with no display and no standard input, as on a machine's console.
  local authorities=()
  # Node's own list leaves the system's out unless told.
  if [ "$extra_authorities" -eq 1 ]; then
    authorities=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
  fi
  chroot "$root" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 \
    "${authorities[@]}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    /usr/sbin/runuser -u "$user" -- bash -c "cd ~/logic-trainer && $1" </dev/null
}

failed=0
for command in "${commands[@]}"; do
  step "$command"
  log="$root/tmp/command.log"
  set +e
  in_root "$command" >"$log" 2>&1
  code=$?
  set -e
  if [[ "$command" == scripts/run.sh* ]]; then
    # Starts the trainer: with no display it must end with the one-line message.
    tail -n 5 "$log"
    last="$(tail -n 1 "$log")"
    if [ "$code" -eq 1 ] && [[ "$last" == *"no display"* ]]; then
      echo "PASS $command: built, and ended with: $last"
    else
      echo "FAIL $command: exit code $code"
      failed=1
    fi
  else
    tail -n 25 "$log"
    if [ "$code" -eq 0 ]; then
      echo "PASS $command"
    else
      cp "$log" "$root.$(echo "$command" | tr -c 'a-z0-9' '_').log"
      echo "FAIL $command: exit code $code (whole output in $root.*.log)"
      failed=1
    fi
  fi
done

[ "$failed" -eq 0 ] && echo "fresh root: every README command passed" || echo "fresh root: FAILED"
exit "$failed"
