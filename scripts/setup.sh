#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs, when they are missing, then configures and
# builds the trainer in build/. Uses sudo when not run as root.
#
# Usage: scripts/setup.sh [run | web | test]
#   run   (the default) what building and running the trainer and the class server need; the
#         build has no tests
#   web   that, and the cross-compiler for the web page
#   test  everything the tests need on top: the unit tests' framework, sanitizers and fuzzing, the
#         virtual X server and its tools, a sound server, the package checks, the browser and the
#         browser tests' driver from npm (tests/web/package-lock.json), the cross compilers and
#         libraries for the arm64 and armhf packages and qemu-user; the build has its tests
set -euo pipefail
cd "$(dirname "$0")/.."
purpose=${1:-run}

# What building and running need.
run_packages=(
  build-essential cmake pkg-config            # compiler and build
  libsdl2-dev libpng-dev zlib1g-dev           # window, keys and sound; PNG pictures; font reading
  console-setup-linux                         # the 8x16 console font embedded at build time
  libcpp-httplib-dev libsqlite3-dev           # the class server: its HTTP server, its records
  libqrencode-dev                             # and the QR code of the pupils' address
)
# The web page, on top of that.
web_packages=(
  emscripten node-acorn node-terser           # the cross-compiler, its optimiser, the minifier
)
# The tests, on top of both.
test_packages=(
  googletest libgtest-dev                     # unit tests
  clang libclang-rt-dev                       # fuzzing and sanitizers
  xvfb xauth xdotool imagemagick x11-apps     # the real window under a virtual X server (xwd)
  python3 clang-format                        # the end-to-end scripts, formatting check
  dpkg-dev file lintian                       # the Debian package: dependencies, checks
  desktop-file-utils appstream                # checks of the menu entry and the AppStream data
  apt-utils debootstrap gpg                   # the lab's package repository (apt-ftparchive, signed), tried in a fresh root
  chromium chromium-sandbox                   # the web page's tests in a real browser (its sandbox for any user)
  firefox-esr                                 # the web page's tests in Firefox (WebDriver BiDi)
  webkit2gtk-driver                           # and in WebKit: WebKitWebDriver, with WebKitGTK's MiniBrowser
  pulseaudio                                  # a private sound server for the end-to-end checks
  weston xwayland openbox x11-utils           # other desktops: a Wayland compositor, XWayland, a window manager, xprop
  mutter                                      # and GNOME's window manager and compositor, on X11 and Wayland
  libglib2.0-bin dbus-daemon                  # the menu's start (gio launch) and a session bus that stops answering
  iproute2                                    # the class checks' network namespaces (ip link)
  # The packages for arm64 and armhf (Raspberry Pi computers), cross-built and run under qemu-user:
  crossbuild-essential-arm64 crossbuild-essential-armhf  # Debian's cross compilers
  libsdl2-dev:arm64 libsdl2-dev:armhf         # the architectures' own libraries (multiarch; they
  libpng-dev:arm64 libpng-dev:armhf           # install beside this machine's, nothing is replaced)
  libcpp-httplib-dev:arm64 libcpp-httplib-dev:armhf  # and the class server's and the drill's
  libsqlite3-dev:arm64 libsqlite3-dev:armhf          # class client's, so that those packages
  libqrencode-dev:arm64 libqrencode-dev:armhf        # hold them too
  qemu-user-static                            # runs their programs here, without binfmt_misc
)
# The architectures whose multiarch libraries the test set installs.
test_architectures=(arm64 armhf)

packages=("${run_packages[@]}")
testing=OFF
case "$purpose" in
  run) ;;
  web) packages+=("${web_packages[@]}") ;;
  test)
    packages+=("${web_packages[@]}" "${test_packages[@]}")
    testing=ON
    ;;
  *)
    echo "setup.sh: unknown purpose '$purpose' (run, web or test)" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# Node.js with npm, for the browser tests' driver; a Node.js that brings its own npm is kept.
[ "$purpose" = test ] && ! command -v npm >/dev/null && missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ "$purpose" = test ]; then
    for architecture in "${test_architectures[@]}"; do
      dpkg --print-foreign-architectures | grep -qx "$architecture" ||
        $sudo dpkg --add-architecture "$architecture"
    done
  fi
  $sudo apt-get update -qq
  # Through env: sudo does not pass the caller's environment on, and a package that asks a
  # question (the console font's character set) fails when nobody can answer it. The lock timeout
  # waits for another apt run to finish instead of failing.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
    "${missing[@]}" >/dev/null
fi

# The tests are built when asked for, or when an earlier set-up asked for them; a first set-up for
# running alone builds none, and so needs no test framework.
testing_option=()
if [ "$testing" = ON ] || [ ! -f build/CMakeCache.txt ]; then
  testing_option=(-DBUILD_TESTING="$testing")
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing_option[@]}" >/dev/null
cmake --build build -j"$(nproc)"

if [ "$purpose" = test ]; then
  # The browser tests' driver, as pinned in their lockfile.
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
