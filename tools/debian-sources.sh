# shellcheck shell=bash
# The host's Debian sources, for the fresh roots that tools/fresh-root-check.sh and
# tests/e2e/lab_repository.sh build with debootstrap (sourced, not run). After sourcing:
#   debian_sources  prints "URI SUITE..." for every source of the host's apt configuration, in
#                   the one-line and the deb822 formats
#   sources         those of Debian's main archive and its security archive
#   mirror          the main archive's address (empty when the host names none)

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "debian-sources.sh: sourced by the fresh-root checks; nothing to do alone"
  exit 0
fi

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
# Both are read by the scripts that source this one.
# shellcheck disable=SC2034
sources="$(debian_sources | awk '$1 ~ /\/debian(-security)?\/?$/')"
# shellcheck disable=SC2034
mirror="$(printf '%s\n' "$sources" | awk '$1 ~ /\/debian\/?$/ { print $1; exit }')"
