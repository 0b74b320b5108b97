#!/usr/bin/env bash
# Checks that the README's commands work on a truly fresh Debian 12 machine, each on its own: builds
# a minimal Debian root (debootstrap's minbase variant, plus git, sudo and ca-certificates) once,
# and for every command of the README's "On a fresh Debian machine" section runs it in a fresh copy
# of that root with chroot, in a clean clone of the repository's current commit, as an ordinary
# user with sudo rights (--as-root: as root, as CI does). No display is there: the command that
# starts the trainer must build it and end with its one-line "no display" message and exit code 1;
# every other command must exit 0. Each command's time and the space it added to its root are
# reported at the end.
#
# Usage (as root): tools/fresh-root-check.sh [--as-root] [--keep] [--only TEXT] [--commit REV] [FOLDER]
#   FOLDER  where the roots are built (must not exist yet or be empty); under /var/tmp by default
#   --keep  leave the roots in place afterwards (they are removed otherwise)
#   --only  run only the README commands that contain TEXT (for example run.sh)
#   --commit  check that commit (its README's commands) instead of the current one
#
# The Debian mirror is the one the host's apt sources name, read at run time. Takes a while (the
# packages of the set-up script, and every test): run it by hand, not on every CI run.
set -euo pipefail

as_root=0
keep=0
only=""
revision=HEAD
top=""
while (($#)); do
  case "$1" in
    --as-root) as_root=1 ;;
    --keep) keep=1 ;;
    --only)
      only="${2:?--only needs a text}"
      shift
      ;;
    --commit)
      revision="${2:?--commit needs a revision}"
      shift
      ;;
    -h | --help)
      sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "fresh-root-check: unknown option $1" >&2
      exit 2
      ;;
    *) top="$1" ;;
  esac
  shift
done

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-check: must run as root (debootstrap, mount, chroot)" >&2
  exit 2
fi
repo="$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)"
commit="$(git -C "$repo" rev-parse "$revision^{commit}")"
if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
  echo "fresh-root-check: note: uncommitted changes are not checked; the root gets commit $commit"
fi

step() { printf '\n=== fresh root: %s\n' "$*"; }

# --- The mirror: the first Debian source of the host's apt configuration ------------------------
# shellcheck source=tools/debian-sources.sh
source "$repo/tools/debian-sources.sh"
if [ -z "$mirror" ]; then
  echo "fresh-root-check: no Debian mirror in the host's apt sources" >&2
  exit 1
fi

if ! command -v debootstrap >/dev/null; then
  step "installing debootstrap on the host"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

if [ -z "$top" ]; then
  top="$(mktemp -d /var/tmp/fresh-root.XXXXXX)"
else
  if [ -e "$top" ] && [ -n "$(ls -A "$top")" ]; then
    echo "fresh-root-check: $top exists and is not empty" >&2
    exit 2
  fi
  mkdir -p "$top"
fi
top="$(cd "$top" && pwd)"
base="$top/base"

# --- Clean-up: processes left in the roots, the mounts in reverse order, the roots themselves ---
mounts=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local status=$? process index
  set +e
  for process in /proc/[0-9]*; do
    [[ "$(readlink "$process/root" 2>/dev/null)" == "$top"/* ]] && kill -KILL "${process#/proc/}" 2>/dev/null
  done
  for ((index = ${#mounts[@]} - 1; index >= 0; index--)); do
    umount "${mounts[index]}" 2>/dev/null || umount -l "${mounts[index]}"
  done
  if [ "$keep" -eq 1 ] || [ "$status" -ne 0 ]; then
    echo "fresh roots kept in $top"
  else
    rm -rf --one-file-system "$top"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- The base root, made once: what a fresh minimal machine has ----------------------------------
step "debootstrap --variant=minbase bookworm into $base"
mkdir -p "$base"
debootstrap --variant=minbase --include=git,sudo,ca-certificates bookworm "$base" "$mirror" \
  >"$top/debootstrap.log" 2>&1 || { tail -n 30 "$top/debootstrap.log"; exit 1; }
rm -f "$top/debootstrap.log"
# The root's own top folder must be open to its ordinary user.
chmod 0755 "$base"

# The root's apt sources: the host's Debian suites, main component only; the host's validity
# settings for the release files (a mirror may serve a dated snapshot).
printf '%s\n' "$sources" | while read -r uri suites; do
  for suite in $suites; do echo "deb $uri $suite main"; done
done >"$base/etc/apt/sources.list"
apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' >"$base/etc/apt/apt.conf.d/99host-validity" || true
cp /etc/resolv.conf "$base/etc/resolv.conf"
# The certificate authorities this machine's network adds to the system's (a proxy of its own, as
# in a school's network): without them the root could not reach the npm registry. They are the
# host's, not the project's set-up.
extra_authorities=0
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$base/usr/local/share/ca-certificates/"
  chroot "$base" update-ca-certificates >/dev/null
  extra_authorities=1
fi
echo "127.0.1.1 $(hostname)" >>"$base/etc/hosts" # sudo looks the host name up

user=root
home=/root
if [ "$as_root" -eq 0 ]; then
  user=developer
  home=/home/developer
  chroot "$base" useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$base/etc/sudoers.d/$user"
  chmod 0440 "$base/etc/sudoers.d/$user"
fi
# apt's downloaded lists and packages are a machine's own, not the base's: every copy starts
# without them, as a fresh machine does.
chroot "$base" apt-get clean

# --- The README's commands ------------------------------------------------------------------------
mapfile -t commands < <(git -C "$repo" show "$commit:README.md" |
  awk '/^## / { inside = ($0 == "## On a fresh Debian machine"); next }
       inside && /^    [^ ]/ { sub(/^    /, ""); print }')
if [ "${#commands[@]}" -eq 0 ]; then
  echo "fresh-root-check: no commands in the README's \"On a fresh Debian machine\" section" >&2
  exit 1
fi

# Makes a fresh copy of the base root for one command, with its mounts and the clone.
make_root() {
  local root="$1" target
  cp -a "$base" "$root"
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
  git clone --quiet --no-local --no-checkout "$repo" "$root$home/logic-trainer"
  git -C "$root$home/logic-trainer" checkout --quiet --detach "$commit"
  chroot "$root" chown -R "$user:$user" "$home/logic-trainer"
}

# Runs one command in a root: a login-like environment with no display and no standard input, as
# on a machine's console.
in_root() {
  local root="$1" authorities=()
  # Node's own list leaves the system's out unless told.
  if [ "$extra_authorities" -eq 1 ]; then
    authorities=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
  fi
  chroot "$root" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 \
    "${authorities[@]}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    /usr/sbin/runuser -u "$user" -- bash -c "cd ~/logic-trainer && $2" </dev/null
}

# A root's size in megabytes (its own file system only: not the mounts inside it).
size_mb() { du -sxm "$1" | cut -f1; }

failed=0
summary=()
number=0
for command in "${commands[@]}"; do
  [ -n "$only" ] && [[ "$command" != *"$only"* ]] && continue
  number=$((number + 1))
  root="$top/root-$number"
  step "$command, on a fresh root of its own ($root), commit $commit as $user"
  make_root "$root"
  before=$(size_mb "$root")
  log="$root/tmp/command.log"
  start=$(date +%s)
  set +e
  in_root "$root" "$command" >"$log" 2>&1
  code=$?
  set -e
  seconds=$(($(date +%s) - start))
  after=$(size_mb "$root")
  figures="${seconds} s, ${before} MB -> ${after} MB (+$((after - before)) MB)"
  if [[ "$command" == scripts/run.sh* ]]; then
    # Starts the trainer: with no display it must end with the one-line message.
    tail -n 5 "$log"
    last="$(tail -n 1 "$log")"
    if [ "$code" -eq 1 ] && [[ "$last" == *"no display"* ]]; then
      verdict="PASS (built, and ended with: $last)"
    else
      verdict="FAIL (exit code $code)"
      failed=1
    fi
  else
    tail -n 25 "$log"
    if [ "$code" -eq 0 ]; then
      verdict="PASS"
    else
      verdict="FAIL (exit code $code)"
      failed=1
    fi
  fi
  [ "$code" -eq 0 ] || [[ "$verdict" == PASS* ]] || cp "$log" "$top/command-$number.log"
  echo "$verdict $command: $figures"
  summary+=("$command: $verdict; $figures")
done

step "summary (time; the root's size before and after)"
printf '  %s\n' "${summary[@]}"
[ "$failed" -eq 0 ] && echo "fresh roots: every README command passed" || echo "fresh roots: FAILED (logs in $top)"
exit "$failed"
