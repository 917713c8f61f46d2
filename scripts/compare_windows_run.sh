#!/bin/sh
# Runs the POSIX program and MORVELTI.EXE (under Wine) on copies of the same
# boards and checks that they leave the same: every file byte for byte
# (diff -r), the same standard output and error and the same exit status;
# then that --check reports the same on each board. Host paths differ by
# host and by scratch directory, so they are left out of the comparison:
# the one in the line that names a stop's file, and the POSIX --check's
# host paths of what it did not find (on Windows a DOS path is the host's).
# Usage: compare_windows_run.sh POSIX_PROGRAM WINDOWS_PROGRAM [BOARD]
# runs every board, or BOARD alone. WINE names the Wine loader (default
# wine); WINEPREFIX is passed on. Without Wine it ends with 77, a skip.
set -eu
command -v "${WINE:-wine}" >/dev/null 2>&1 || { echo "SKIP: ${WINE:-wine} is not installed"; exit 77; }
[ -x "$1" ] || { echo "no POSIX program $1: build it first (make build)" >&2; exit 1; }
posix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
windows=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
wine=${WINE:-wine}
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-compare.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The boards, each made in the directory given, by the POSIX build's
# morvelti-boards (tests/support/make_boards.cpp).
boards_tool=$(dirname "$posix")/morvelti-boards
[ -x "$boards_tool" ] || { echo "no $boards_tool: build it first (make build)" >&2; exit 1; }
make_board() {  # NAME DIR
  case $1 in
    garbage | refused_names) "board_$1" "$2" ;;
    *) "$boards_tool" "$scratch/made" "$1" && cp -R "$scratch/made/$1/board/." "$2/" ;;
  esac
}
# 1 MiB of bytes that are no configuration, without a Ctrl+Z to end it.
LC_ALL=C awk 'BEGIN { srand(25); for (i = 0; i < 1048576; i++) {
  b = int(rand() * 255) + 1; if (b == 26) b = 27; printf "%c", b } }' >"$scratch/garbage.cfg"
board_garbage() { cp "$scratch/garbage.cfg" "$1/MORVELTI.CFG"; }
# Names DOS refuses in the BasePath: no AREA1 on either.
board_refused_names() {
  make_board example "$1"
  printf 'EZY\\FI|LES\\\r\n' >"$1/MORVELTI.CFG.new"
  tail -n +2 "$here/examples/board/MORVELTI.CFG" >>"$1/MORVELTI.CFG.new"
  mv "$1/MORVELTI.CFG.new" "$1/MORVELTI.CFG"
}

failed=0
boards=${3:-example other_case stops_in_pass_two without_area1 garbage refused_names together}
for board in $boards; do
  [ "$board" != together ] || continue
  for host in posix windows; do
    mkdir -p "$scratch/$host/$board"
    make_board "$board" "$scratch/$host/$board"
  done
  # No terminal for either: the POSIX program in a session of its own,
  # MORVELTI.EXE with no console handle on standard input or output.
  posix_status=0
  (cd "$scratch/posix/$board" &&
    setsid -w "$posix" </dev/null >"$scratch/$board.posix.out" 2>"$scratch/$board.posix.err") ||
    posix_status=$?
  windows_status=0
  same=1
  (cd "$scratch/windows/$board" &&
    "$wine" "$windows" </dev/null >"$scratch/$board.windows.out" 2>"$scratch/$board.windows.err") ||
    windows_status=$?

  if [ "$posix_status" != "$windows_status" ]; then
    echo "$board: exit status $posix_status on POSIX, $windows_status on Windows"
    same=0
  fi
  if ! cmp -s "$scratch/$board.posix.out" "$scratch/$board.windows.out"; then
    echo "$board: the standard output differs:"
    od -c "$scratch/$board.posix.out" | head -n 8
    od -c "$scratch/$board.windows.out" | head -n 8
    same=0
  fi
  for host in posix windows; do
    sed -E 's/^(morvelti: cannot [a-z]+ [^ ]+) \([^)]*\): /\1 (HOST): /' \
      "$scratch/$board.$host.err" >"$scratch/$board.$host.err.cmp"
  done
  if ! cmp -s "$scratch/$board.posix.err.cmp" "$scratch/$board.windows.err.cmp"; then
    echo "$board: the standard error differs:"
    cat "$scratch/$board.posix.err" "$scratch/$board.windows.err"
    same=0
  fi
  # --check looks at the board as the run left it, on each host.
  check_posix=0
  (cd "$scratch/posix/$board" && setsid -w "$posix" --check </dev/null >"$scratch/$board.posix.out.check") ||
    check_posix=$?
  sed -E 's/ \(host path [^)]*\)//' "$scratch/$board.posix.out.check" >"$scratch/$board.posix.check"
  check_windows=0
  (cd "$scratch/windows/$board" &&
    "$wine" "$windows" --check </dev/null >"$scratch/$board.windows.check") || check_windows=$?
  if [ "$check_posix" != "$check_windows" ] ||
    ! cmp -s "$scratch/$board.posix.check" "$scratch/$board.windows.check"; then
    echo "$board: --check differs (status $check_posix on POSIX, $check_windows on Windows):"
    diff "$scratch/$board.posix.check" "$scratch/$board.windows.check" || true
    same=0
  fi
  if ! diff -rq "$scratch/posix/$board" "$scratch/windows/$board"; then
    echo "$board: the trees differ"
    same=0
  fi
  if [ "$same" = 1 ]; then
    echo "$board: exit status $windows_status on both, same output and files, same --check"
  else
    failed=1
  fi
done

# Board "together": a POSIX run and a Windows run on one board at once: the
# POSIX run starts while MORVELTI.EXE, the slower, is writing (its
# temporary files are there), waits for its lock, and runs in full after
# it; both end normally with every header file whole, and neither removes
# the other's temporary files.
case " $boards " in *" together "*) ;; *) exit "$failed" ;; esac
make_together() {
  make_board example "$1"
  (cd "$1/EZY/FILES/AREA1" && seq 1 1000 | sed 's/^/FLT/; s/$/.BBS/' | xargs touch)
}
expected=$scratch/together-expected
together=$scratch/together
make_together "$expected"
(cd "$expected" && setsid -w "$posix" </dev/null >/dev/null 2>&1)
make_together "$together"
(cd "$together" && "$wine" "$windows" </dev/null >"$scratch/together.windows.out" 2>&1) &
windows_pid=$!
ok=1
tries=0
until ls -a "$together/EZY/FILES/AREA1" | grep -q 'morvelti-new$'; do
  tries=$((tries + 1))
  if [ "$tries" -ge 6000 ]; then
    echo "together: MORVELTI.EXE wrote nothing in a minute"
    ok=0
    break
  fi
  sleep 0.01
done
posix_status=0
(cd "$together" && setsid -w "$posix" </dev/null >"$scratch/together.posix.out" 2>&1) ||
  posix_status=$?
windows_status=0
wait "$windows_pid" || windows_status=$?
if [ "$posix_status" != 0 ] || [ "$windows_status" != 0 ]; then
  echo "together: exit status $posix_status on POSIX, $windows_status on Windows"
  cat "$scratch/together.posix.out" "$scratch/together.windows.out"
  ok=0
fi
if ! diff -rq "$expected" "$together"; then
  echo "together: the tree differs from one run's"
  ok=0
fi
if [ "$ok" = 1 ]; then
  echo "together: a POSIX run during a Windows run waited; both ended normally, files whole"
else
  failed=1
fi
exit "$failed"
