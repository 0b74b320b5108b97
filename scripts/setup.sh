#!/usr/bin/env bash
# Installs the Debian packages the trainer needs to build, run and test, when they are missing,
# then configures and builds it in build/. Uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config            # compiler and build
  libsdl2-dev libpng-dev zlib1g-dev           # window, keys and sound; PNG screenshots; font reading
  console-setup-linux                         # the 8x16 console font embedded at build time
  googletest libgtest-dev                     # unit tests
  clang libclang-rt-14-dev                    # fuzzing and sanitizers
  xvfb xauth xdotool imagemagick x11-utils x11-apps  # the real window under a virtual X server (xwd)
  sox python3 clang-format                    # sound analysis, formatting check
  dpkg-dev file lintian                       # the Debian package: dependencies, checks
  desktop-file-utils appstream                # checks of the menu entry and the AppStream data
  emscripten node-acorn                       # the web page: the cross-compiler and its optimiser
  chromium chromium-driver chromium-sandbox   # the web page's tests in a real browser (its sandbox for any user)
  pulseaudio                                  # a private sound server for the end-to-end checks
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# Node.js with npm, for the browser tests' driver; a Node.js that brings its own npm is kept.
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  # Through env: sudo does not pass the caller's environment on, and a package that asks a
  # question (the console font's character set) fails when nobody can answer it.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

# The browser tests' driver, as pinned in their lockfile.
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
