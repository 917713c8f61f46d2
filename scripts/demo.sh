#!/bin/sh
# Runs the program on a scratch copy of the example board, then lists the
# header files it wrote and shows one as the board's callers would read it
# (Ctrl-K display and colour codes shown as ^K).
set -eu
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-demo.XXXXXX")
cp -R "$here/examples/board/." "$scratch/"
echo "Example board copied to $scratch"
status=0
(cd "$scratch" && "$program") || status=$?
echo
echo "morvelti ended with exit status $status"
echo
echo "Header files written:"
(cd "$scratch" && find . -name 'FL*.ASC' | sort | sed 's|^\./|  |')
first=$(cd "$scratch" && find . -name 'FL00001.ASC' | head -n 1)
if [ -n "$first" ]; then
  echo
  echo "$first, as text (^K starts a display or colour code):"
  sed 's/\x0b/^K/g; s/\r$//' "$scratch/$first" | iconv -f CP437 -t UTF-8
fi
exit "$status"
