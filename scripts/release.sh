#!/usr/bin/env bash
# Makes a release of the commit checked out, in release/VERSION/: the Debian packages for amd64,
# arm64 and armhf, each built as the package checks build them (Debian's build flags, hardening
# included; tests/e2e/deb_build.sh), the web archive, a flat apt repository folder for a school's
# lab (repository/, by tools/lab-repository.sh) and SHA256SUMS of the packages and the archive.
# Installs what is missing first (scripts/setup.sh test). Two runs on one commit give the same
# packages and archive, byte for byte.
#
# Usage: scripts/release.sh [--tag] [--no-web] [--arch "amd64 arm64 armhf"] [--sign KEY]
#   --tag     then tags the commit vVERSION (annotated, with the changelog's entry); the work tree
#             must be clean and no tag of that name may name another commit
#   --no-web  leaves the web archive out (no emscripten build)
#   --arch    the architectures to pack (all three by default)
#   --sign    signs the repository's Release file with that gpg key (see tools/lab-repository.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
tag=0
web=1
architectures="amd64 arm64 armhf"
sign=()
while (($#)); do
  case "$1" in
    --tag) tag=1 ;;
    --no-web) web=0 ;;
    --arch)
      architectures="${2:?--arch needs a list}"
      shift
      ;;
    --sign)
      sign=(--sign "${2:?--sign needs a gpg key}")
      shift
      ;;
    -h | --help)
      sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "release.sh: unknown argument $1 (try --help)" >&2
      exit 2
      ;;
  esac
  shift
done

bash tests/e2e/version.sh
version="$(dpkg-parsechangelog -l packaging/changelog -S Version)"
commit="$(git rev-parse HEAD)"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  [ "$tag" -eq 0 ] || {
    echo "release.sh: the work tree has uncommitted changes; commit them before tagging" >&2
    exit 1
  }
  echo "release.sh: note: uncommitted changes are built too, but carry the date of $commit"
fi
if [ "$tag" -eq 1 ] && git rev-parse -q --verify "refs/tags/v$version" >/dev/null; then
  tagged="$(git rev-parse "v$version^{commit}")"
  [ "$tagged" = "$commit" ] || {
    echo "release.sh: v$version already names $tagged; raise the version for a new release" >&2
    exit 1
  }
fi

scripts/setup.sh test
# shellcheck source=tests/e2e/deb_build.sh
source tests/e2e/deb_build.sh
out="release/$version"
rm -rf "$out"
mkdir -p "$out"
for arch in $architectures; do
  echo "--- the $arch package"
  build="build-deb"
  [ "$arch" = "$(dpkg --print-architecture)" ] || build="build-deb-$arch"
  if [ "$build" = build-deb ]; then deb_build "$build"; else deb_build "$build" "$arch"; fi
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb is not of version $version"
  cp "$deb" "$out/"
done
if [ "$web" -eq 1 ]; then
  echo "--- the web archive"
  scripts/web.sh --archive
  bash tests/e2e/version.sh build build-web
  cp "build-web/logic-trainer-web-$version.zip" "$out/"
fi

echo "--- the lab's repository and the checksums"
tools/lab-repository.sh "${sign[@]}" "$out/repository" "$out"/*.deb
(cd "$out" && shopt -s nullglob && sha256sum -- *.deb *.zip >SHA256SUMS)
(cd "$out" && sha256sum --check --quiet SHA256SUMS)

if [ "$tag" -eq 1 ] && ! git rev-parse -q --verify "refs/tags/v$version" >/dev/null; then
  git tag -a "v$version" -m "logic-trainer $version" \
    -m "$(dpkg-parsechangelog -l packaging/changelog -S Changes | sed '1,3d')"
  echo "tagged $commit as v$version"
fi
echo "release $version of $commit in $out:"
ls -l "$out"
cat "$out/SHA256SUMS"
