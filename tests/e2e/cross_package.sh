#!/usr/bin/env bash
# The Debian package for another architecture (arm64, armhf: the computers of many school labs),
# cross-built on this machine with Debian's cross compiler and the architecture's multiarch
# libraries: checked with lintian (no tag at all) and for its files, then its program is run under
# qemu-user: its command line and the no-display path (exit codes and messages), and the pipe
# end-to-end run on a virtual X server with its keys coming through a pipe; its class server, with
# the class server's end-to-end checks on the loopback. The armhf program is
# ARMv7's and does not run on an ARMv6 processor (qemu's arm1176, that of the Raspberry Pi 1 and
# Zero), as the README says of the boards.
#
# Usage: tests/e2e/cross_package.sh ARCHITECTURE   (builds in build-deb-ARCHITECTURE/)
# qemu-user runs the program directly (qemu-CPU-static -L /, the multiarch C library in /), not
# through binfmt_misc, whose handlers would be the whole machine's.
set -euo pipefail
cd "$(dirname "$0")/../.."
arch="${1:-}"
case "$arch" in
  arm64) qemu="qemu-aarch64-static" ;;
  armhf) qemu="qemu-arm-static" ;;
  *)
    echo "usage: cross_package.sh arm64|armhf" >&2
    exit 2
    ;;
esac
# shellcheck source=tests/e2e/deb_build.sh
source tests/e2e/deb_build.sh
work="$(mktemp -d "/tmp/cross-package-$arch.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "--- cross-building the $arch package (Debian's hardening flags for $arch)"
deb_build "build-deb-$arch" "$arch"
echo "package: $deb, $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
deb_lintian "$deb"
deb_contents "$deb" "$arch" "build-deb-$arch-web/page"

echo "--- the $arch program under $qemu"
dpkg-deb -x "$deb" "$work/tree"
# The instruction set the program is built for, as its ARM attributes say: Debian's armhf is
# ARMv7 with floating point in VFP registers, which no ARMv6 board (Raspberry Pi 1, Zero) runs.
if [ "$arch" = armhf ]; then
  attributes="$(readelf -A "$work/tree/usr/bin/logic-trainer")"
  cpu_arch="$(sed -n 's/^ *Tag_CPU_arch: //p' <<<"$attributes")"
  [ "$cpu_arch" = v7 ] || fail "the armhf program is built for $cpu_arch, not ARMv7"
  grep -q 'Tag_ABI_VFP_args: VFP registers' <<<"$attributes" || fail "armhf without floating point in VFP registers"
  echo "instruction set: ARMv7, floating point in VFP registers"
fi
# The program as the checks start it: qemu-user in front, and beside it the font source of the
# build that made it, so that the pipe run compares the texts on the screen glyph for glyph.
mkdir -p "$work/run/generated"
cat >"$work/run/logic-trainer" <<WRAPPER
#!/bin/sh
exec $qemu -L / "$work/tree/usr/bin/logic-trainer" "\$@"
WRAPPER
chmod +x "$work/run/logic-trainer"
ln -s "$PWD/build-deb-$arch/generated/font_data.cpp" "$work/run/generated/font_data.cpp"
[ "$("$work/run/logic-trainer" --version)" = "logic-trainer $version" ] ||
  fail "--version under $qemu: $("$work/run/logic-trainer" --version)"
echo "--version: $("$work/run/logic-trainer" --version)"
bash tests/e2e/command_line.sh "$work/run/logic-trainer" "$version"
# Keys through a pipe and no display to be had: one line on standard error, exit code 1.
set +e
message=$(printf ' 1\r' | env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
  "$work/run/logic-trainer" 2>&1 >/dev/null)
code=$?
set -e
if [ "$code" -ne 1 ] || [ "$(printf '%s\n' "$message" | wc -l)" -ne 1 ] || [[ "$message" != *"no display"* ]]; then
  fail "no display under $qemu: exit code $code, $message"
fi
echo "no display: exit code 1, $message"
echo "--- the pipe end-to-end run of the $arch program"
bash tests/e2e/pipe.sh "$work/run/logic-trainer"
echo "--- the $arch class server under $qemu on the loopback: real and hostile requests, SIGKILL and restart"
cat >"$work/run/logic-trainer-class" <<WRAPPER
#!/bin/sh
exec $qemu -L / "$work/tree/usr/bin/logic-trainer-class" "\$@"
WRAPPER
chmod +x "$work/run/logic-trainer-class"
[ "$("$work/run/logic-trainer-class" --version)" = "logic-trainer-class $version" ] ||
  fail "logic-trainer-class --version under $qemu: $("$work/run/logic-trainer-class" --version)"
python3 tests/e2e/class_server.py "$work/run/logic-trainer-class"
if [ "$arch" = armhf ]; then
  # What the README says of the boards: an ARMv6 processor cannot run the armhf program.
  set +e
  # In a subshell of its own, whose error output takes the shell's note of the signal too.
  ($qemu -cpu arm1176 -L / "$work/tree/usr/bin/logic-trainer" --version) >/dev/null 2>&1
  code=$?
  set -e
  [ "$code" -ne 0 ] || fail "the armhf program ran on an ARMv6 processor (arm1176)"
  echo "on an ARMv6 processor (qemu's arm1176) the armhf program does not run (exit code $code)"
fi
echo "$arch package: all checks passed"
