#!/bin/sh
# Runs MORVELTI.EXE under Wine on a terminal (a tmux window of 80 x 25, as a
# sysop runs it from a Linux shell), types a letter and Ctrl+C while the
# progress panel counts, and checks that the run goes on to its end with the
# panel where it was: no echo of the keys on the screen, the progress line
# on its row and the blank row below it still blank.
#   scripts/wine_terminal_tests.sh build-windows/MORVELTI.EXE
# WINE names the Wine loader (default wine); WINEPREFIX is passed on.
set -eu
# Without tmux or Wine it ends with 77, a skip.
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
command -v "${WINE:-wine}" >/dev/null || { echo "SKIP: ${WINE:-wine} is not installed"; exit 77; }
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
wine=${WINE:-wine}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-wine-terminal.XXXXXX")
server=morvelti-wine-terminal-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

# A board whose one pass takes long enough to type into: 3000 file areas.
mkdir -p "$scratch/board/FILES/AREA1"
{
  printf 'FILES\\\r\nTHE TEST BOARD\r\n'
  for n in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20; do printf '%s\r\n' "$n"; done
} >"$scratch/board/MORVELTI.CFG"
(cd "$scratch/board/FILES/AREA1" && seq 1 3000 | sed 's/^/FLT/; s/$/.BBS/' | xargs touch)

# The shell in the window outlives a Ctrl+C that reaches it too.
tmux -L "$server" -f /dev/null new-session -d -x 80 -y 25 \
  "trap 'true' INT; cd '$scratch/board' && '$wine' '$exe'; echo \$? >'$scratch/rc'; sleep 600"

window() { tmux -L "$server" capture-pane -p; }
fail() {
  echo "wine terminal test: $1; the window showed:" >&2
  window >&2 || true
  exit 1
}

# Waits (up to 60 s) for the progress panel to count.
tries=0
until window | grep -q 'WORKING ON FILE AREA:'; do
  tries=$((tries + 1))
  [ "$tries" -le 300 ] || fail "no progress panel within 60 s"
  [ ! -f "$scratch/rc" ] || fail "the run ended before its progress panel"
  sleep 0.2
done
row=$(window | grep -n 'WORKING ON FILE AREA:' | cut -d: -f1)
tmux -L "$server" send-keys x C-c
[ ! -f "$scratch/rc" ] || fail "the run ended before the keys were typed; give the board more file areas"

# Waits (up to 120 s) for the run to end.
tries=0
until [ -f "$scratch/rc" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 600 ] || fail "the run did not end within 120 s"
  sleep 0.2
done
shown=$(window)
[ "$(cat "$scratch/rc")" = 0 ] || fail "exit status $(cat "$scratch/rc"), not 0"
lines=$(printf '%s\n' "$shown" | grep -c 'WORKING ON FILE AREA:' || true)
[ "$lines" = 1 ] || fail "$lines progress lines"
[ "$(printf '%s\n' "$shown" | grep -n 'WORKING ON FILE AREA:' | cut -d: -f1)" = "$row" ] ||
  fail "the progress line left row $row"
blank=$(printf '  \342\225\221%74s\342\225\221' '')
[ "$(printf '%s\n' "$shown" | sed -n "$((row + 1))p")" = "$blank" ] ||
  fail "the row below the progress line is not blank"
! printf '%s\n' "$shown" | grep -q '\^C' || fail "the screen shows ^C"
# A pass's header file names repeat above 100: FL00001.ASC ... FL00100.ASC.
[ "$(ls "$scratch/board/FILES/AREA1" | grep -c '^FL00[01][0-9][0-9]\.ASC$')" = 100 ] ||
  fail "not every header file was written"
echo "Wine terminal test: Ctrl+C and a letter typed during the run left the panel as it was"
