# shellcheck shell=bash
# Shared by package.sh and cross_package.sh (sourced, not run): building the Debian package with
# Debian's build flags, and the checks of the built package that do not install it.

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "deb_build.sh: the shared part of package.sh and cross_package.sh; nothing to check alone"
  exit 0
fi

fail() {
  echo "FAIL $*" >&2
  exit 1
}

# deb_build BUILD_DIRECTORY [DEBIAN_ARCHITECTURE]: configures and builds the package in
# BUILD_DIRECTORY with Debian's hardening and large-file flags for the architecture (by default
# this machine's; another one is cross-built with packaging/cross.cmake) and packs it, with the
# umask 022; sets deb and version. Where the build has the class server, the web page it serves
# is built too, in BUILD_DIRECTORY-web (from this build's font and icons), and packed beside it.
deb_build() {
  local build="$1" arch="${2:-}" toolchain=()
  (
    # As dpkg-buildpackage does: cpack gives the package's members the modes of the files it
    # writes, so the builder's umask would show in them.
    umask 022
    export DEB_BUILD_MAINT_OPTIONS="hardening=+all future=+lfs"
    if [ -n "$arch" ]; then
      # dpkg-buildflags gives the flags of the architecture named here.
      eval "$(dpkg-architecture -a"$arch" -s 2>/dev/null)"
      toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/packaging/cross.cmake" -DTRAINER_DEBIAN_ARCH="$arch")
    fi
    local cppflags
    cppflags="$(dpkg-buildflags --get CPPFLAGS)"
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${toolchain[@]}" \
      -DTRAINER_CLASS_PAGE_FOLDER="$PWD/$build-web/page" >/dev/null
    cmake --build "$build" -j"${JOBS:-8}" --target package_programs package_files >/dev/null
    if grep -qx 'TRAINER_PACKAGE_CLASS_SERVER:INTERNAL=ON' "$build/CMakeCache.txt"; then
      # The page is the same for every architecture; built as scripts/web.sh builds it (Debian's
      # emscripten optimises its JavaScript with the system's acorn), without Debian's flags,
      # which are the native compiler's.
      export NODE_PATH=/usr/share/nodejs
      emcmake cmake -S . -B "$build-web" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DTRAINER_FONT_DATA="$PWD/$build/generated/font_data.cpp" \
        -DTRAINER_ICON_DIRECTORY="$PWD/$build/packaging/icons" >/dev/null
      cmake --build "$build-web" -j"${JOBS:-8}" --target web_page >/dev/null
    fi
    rm -f "$build"/logic-trainer_*.deb
    (cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
  ) || fail "building the package in $build"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  deb="$(ls "$build"/logic-trainer_"$version"_*.deb)"
  [ -f "$deb" ] || fail "no package logic-trainer_${version}_*.deb in $build/"
}

# deb_lintian DEB: lintian down to pedantic and experimental remarks; any tag fails.
deb_lintian() {
  local output status
  set +e
  output="$(lintian --info --display-info --pedantic --display-experimental \
    --fail-on error,warning,info,pedantic,experimental "$1" 2>&1)"
  status=$?
  set -e
  printf '%s\n' "$output" | grep -v '^running with root privileges' || true  # lintian's note to root
  [ "$status" -eq 0 ] || fail "lintian (exit code $status) on $1"
  echo "lintian: no tag"
}

# deb_contents DEB ARCHITECTURE PAGE_FOLDER: the package is for ARCHITECTURE, holds exactly the
# files it should, the class server's page the very files of PAGE_FOLDER (the page its build
# made), its copyright file is packaging/copyright, and its programs are binaries for that
# architecture.
deb_contents() {
  local deb="$1" arch="$2" page="$3" want got tree page_files
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
    fail "$deb is for $(dpkg-deb -f "$deb" Architecture), not $arch"
  dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2.0-0' || fail "$deb: no dependency on the SDL library"
  dpkg-deb -f "$deb" Depends | grep -q 'libsqlite3-0' || fail "$deb: no dependency on the SQLite library"
  [ -f "$page/index.html" ] && [ -f "$page/index.js" ] && [ -f "$page/index.wasm" ] ||
    fail "no built page in $page"
  page_files="$(cd "$page" && find . -type f | sed 's|^\./|./usr/share/logic-trainer/page/|')"
  want="./etc/logic-trainer.conf
./usr/bin/logic-trainer
./usr/bin/logic-trainer-class
./usr/share/applications/org.example.logic_trainer.desktop
./usr/share/applications/org.example.logic_trainer.class.desktop
./usr/share/doc/logic-trainer/README
./usr/share/doc/logic-trainer/changelog.gz
./usr/share/doc/logic-trainer/copyright
./usr/share/doc/logic-trainer/examples/logic-trainer-autostart.desktop
./usr/share/doc/logic-trainer/examples/logic-trainer-kiosk
./usr/share/doc/logic-trainer/examples/logic-trainer-kiosk.desktop
./usr/share/doc/logic-trainer/screenshot-exercise.png
$(for size in 16 22 24 32 48 64 128 256; do
    echo "./usr/share/icons/hicolor/${size}x$size/apps/logic-trainer.png"
  done)
$page_files
./usr/share/man/man1/logic-trainer.1.gz
./usr/share/lintian/overrides/logic-trainer
./usr/share/man/man1/logic-trainer-class.1.gz
./usr/share/metainfo/org.example.logic_trainer.metainfo.xml"
  got="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')"
  [ "$(printf '%s\n' "$want" | sort)" = "$(printf '%s\n' "$got" | sort)" ] || {
    diff <(printf '%s\n' "$want" | sort) <(printf '%s\n' "$got" | sort) >&2 || true
    fail "$deb: files differ from the expected list"
  }
  tree="$(mktemp -d)"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$tree" ./usr/bin ./usr/share/logic-trainer/page \
    ./usr/share/doc/logic-trainer/copyright
  cmp -s packaging/copyright "$tree/usr/share/doc/logic-trainer/copyright" ||
    fail "$deb: its copyright file is not packaging/copyright"
  diff -r "$page" "$tree/usr/share/logic-trainer/page" >&2 ||
    fail "$deb: the class server's page is not the page its build made"
  local program machine dynamic
  for program in logic-trainer logic-trainer-class; do
    machine="$(file -b "$tree/usr/bin/$program")"
    # Debian's hardening: a position-independent program whose relocations are all made at start
    # and then made read-only (BIND_NOW and RELRO), not only what the compiler's defaults give.
    dynamic="$(readelf -d -l -W "$tree/usr/bin/$program")"
    grep -Eq 'FLAGS_1.*\bNOW\b' <<<"$dynamic" && grep -Eq 'FLAGS_1.*\bPIE\b' <<<"$dynamic" &&
      grep -q 'GNU_RELRO' <<<"$dynamic" ||
      fail "$deb: $program is not built with Debian's hardening (BIND_NOW, PIE, RELRO)"
    case "$arch:$machine" in
      amd64:*x86-64* | arm64:*aarch64* | armhf:*"ARM, EABI5"*) ;;
      *) fail "$deb: $program is not an $arch binary: $machine" ;;
    esac
    echo "$program: ${machine%%, BuildID*}, BIND_NOW, PIE, RELRO"
  done
  rm -rf "$tree"
  echo "contents: the $(printf '%s\n' "$got" | wc -l) expected files, $(printf '%s\n' "$page_files" | wc -l) of them the page's"
}
