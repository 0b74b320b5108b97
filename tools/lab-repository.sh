#!/usr/bin/env bash
# Makes or updates a flat apt repository for a school's lab: copies the given packages into FOLDER
# and indexes every package the folder holds (Packages, Packages.gz, and a Release file with their
# sizes and checksums), so that every machine installs the drill with `apt install
# logic-trainer` and each new release with `apt upgrade`. A folder that holds the packages of
# several releases offers the newest; the amd64, arm64 and armhf packages share one folder, and
# each machine takes its own architecture's.
#
# Unsigned, the machines name the folder [trusted=yes]: fit for a school's own network, where
# whoever can write to the folder or answer in the server's place could give the machines any
# package. With --sign KEY the Release file is signed with that gpg key (InRelease and
# Release.gpg), and the key's public part is written beside it as logic-trainer-lab.gpg, to be
# copied to /usr/share/keyrings/ on every machine and named there with signed-by.
#
# Usage: tools/lab-repository.sh [--sign KEY] FOLDER [PACKAGE.deb...]
#   FOLDER: made when missing; with no package given, the packages already there are indexed again
#   A machine's line in /etc/apt/sources.list.d/logic-trainer.list (the folder shared as
#   /srv/logic-trainer, or served at http://SERVER/logic-trainer/):
#     deb [trusted=yes] file:/srv/logic-trainer ./
#     deb [signed-by=/usr/share/keyrings/logic-trainer-lab.gpg] http://SERVER/logic-trainer ./
set -euo pipefail
key=""
if [ "${1:-}" = --sign ]; then
  key="${2:?--sign needs a gpg key}"
  shift 2
fi
folder="${1:-}"
if [ -z "$folder" ] || [[ "$folder" == -* ]]; then
  sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
shift
for package in "$@"; do
  [ -f "$package" ] && [[ "$package" == *.deb ]] || {
    echo "lab-repository: $package is not a .deb file" >&2
    exit 2
  }
done
command -v apt-ftparchive >/dev/null || {
  echo "lab-repository: apt-ftparchive is missing (Debian's package apt-utils)" >&2
  exit 1
}

mkdir -p "$folder"
# Readable by every machine's apt, whatever the umask (apt reads a file: folder as the user _apt).
chmod 0755 "$folder"
for package in "$@"; do
  install -m 0644 "$package" "$folder/"
done
cd "$folder"
shopt -s nullglob
packages=(*.deb)
if [ "${#packages[@]}" -eq 0 ]; then
  echo "lab-repository: $folder holds no package" >&2
  exit 1
fi

# The index of every package in the folder; its paths are relative to the folder, as a flat
# repository's are.
apt-ftparchive packages . >Packages.new 2>ftparchive.log || {
  cat ftparchive.log >&2
  exit 1
}
rm -f ftparchive.log
mv Packages.new Packages
gzip -9nc Packages >Packages.gz
architectures="$(sed -n 's/^Architecture: //p' Packages | sort -u | tr '\n' ' ')"
rm -f Release InRelease Release.gpg
apt-ftparchive \
  -o APT::FTPArchive::Release::Origin="logic-trainer" \
  -o APT::FTPArchive::Release::Label="logic-trainer for the lab" \
  -o APT::FTPArchive::Release::Architectures="${architectures% }" \
  -o APT::FTPArchive::Release::Description="The drill on logic elements, for a school's machines" \
  release . >Release.new
mv Release.new Release
chmod 0644 Packages Packages.gz Release

if [ -n "$key" ]; then
  gpg --batch --yes --local-user "$key" --clearsign --output InRelease Release
  gpg --batch --yes --local-user "$key" --armor --detach-sign --output Release.gpg Release
  gpg --batch --yes --export "$key" >logic-trainer-lab.gpg
  chmod 0644 InRelease Release.gpg logic-trainer-lab.gpg
fi

echo "lab repository $PWD: ${#packages[@]} package(s) for ${architectures% }$([ -n "$key" ] && echo ", signed by $key")"
sed -n 's/^Package: \(.*\)/\1/p; s/^Version: \(.*\)/  \1/p; s/^Architecture: \(.*\)/  \1/p' Packages |
  paste -d ' ' - - - | sed 's/^/  /'
