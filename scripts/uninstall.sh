#!/usr/bin/env bash
# scripts/uninstall.sh BUILD DESTDIR PREFIX: removes from DESTDIR+PREFIX the
# files that `cmake --install BUILD --prefix PREFIX` puts there. The list
# comes from an install of the same build into a scratch directory, so it
# is whatever the install holds, whichever install came before. Then the
# package's own directories (named morvelti) go, when they are empty;
# shared ones such as bin/ stay.
set -euo pipefail
build=$1
destdir=$2
prefix=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$stage"
find . ! -type d -print0 | while IFS= read -r -d '' file; do
  target="$destdir${file#.}"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "-- Removed: $target"
  fi
done
find . -depth -type d \( -name 'morvelti*' -o -path '*/morvelti*/*' \) -print0 |
  while IFS= read -r -d '' dir; do
    rmdir -- "$destdir${dir#.}" 2>/dev/null || true
  done
