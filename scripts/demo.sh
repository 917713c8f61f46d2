#!/bin/sh
# Runs the program on a scratch copy of the example board, lists the header
# files it wrote and shows the header file as the board's callers see it
# (morvelti --preview). The scratch copy is removed at the end, unless
# KEEP=1 is given, in which case the script says where it is kept.
set -eu
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-demo.XXXXXX")
keep=${KEEP:-0}
finish() {
  if [ "$keep" = 1 ]; then
    echo "The scratch copy is kept in $scratch"
  else
    rm -rf "$scratch"
    echo "The scratch copy $scratch was removed (KEEP=1 keeps it)."
  fi
}
trap finish EXIT
cp -R "$here/examples/board/." "$scratch/"
echo "Example board copied to $scratch"
status=0
(cd "$scratch" && "$program") || status=$?
echo
echo "morvelti ended with exit status $status"
echo
echo "Header files written:"
(cd "$scratch" && find . -name 'FL*.ASC' | sort | sed 's|^\./|  |')
echo
echo "Each of them, as a caller of the board sees it (morvelti --preview):"
echo
(cd "$scratch" && "$program" --preview)
echo
exit "$status"
