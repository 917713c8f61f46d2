#!/bin/sh
# Runs the POSIX program and MORVELTI.EXE (under Wine) on copies of the same
# boards and checks that they leave the same: every file byte for byte
# (diff -r), the same standard output and error and the same exit status;
# then that --check reports the same on each board.
# Usage: compare_windows_run.sh POSIX_PROGRAM WINDOWS_PROGRAM
# WINE names the Wine loader (default wine); WINEPREFIX is passed on.
set -eu
posix=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
windows=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
wine=${WINE:-wine}
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-compare.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The boards, each made in the directory given.
board_example() { cp -R "$here/examples/board/." "$1/"; }
board_other_case() {
  board_example "$1"
  mv "$1/EZY/FILES/AREA2" "$1/EZY/FILES/area2"
  mv "$1/EZY/FILES/area2/FLT00101.BBS" "$1/EZY/FILES/area2/flt00101.bbs"
  printf 'old header, longer than the new one %0300d\r\n' 0 >"$1/EZY/FILES/area2/fl00102.asc"
}
board_stops_in_pass_two() {
  board_example "$1"
  mkdir "$1/EZY/FILES/AREA2/FL00102.ASC"
}
board_without_area1() {
  board_example "$1"
  rm -r "$1/EZY/FILES/AREA1"
}

failed=0
for board in example other_case stops_in_pass_two without_area1; do
  for host in posix windows; do
    mkdir -p "$scratch/$host/$board"
    "board_$board" "$scratch/$host/$board"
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
  if ! cmp -s "$scratch/$board.posix.err" "$scratch/$board.windows.err"; then
    echo "$board: the standard error differs:"
    cat "$scratch/$board.posix.err" "$scratch/$board.windows.err"
    same=0
  fi
  # --check looks at the board as the run left it, on each host.
  check_posix=0
  (cd "$scratch/posix/$board" && setsid -w "$posix" --check </dev/null >"$scratch/$board.posix.check") ||
    check_posix=$?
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

# A POSIX run and a Windows run on one board at once: the POSIX run starts
# while MORVELTI.EXE, the slower, is writing (its temporary files are there),
# waits for its lock, and runs in full after it; both end normally with
# every header file whole, and neither removes the other's temporary files.
make_together() {
  board_example "$1"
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
