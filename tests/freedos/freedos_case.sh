#!/usr/bin/env bash
# One case of MORVELTI.COM on a real DOS kernel (FreeDOS under qemu, by
# scripts/freedos_run.sh), as tests/freedos/cases.txt defines it:
#
#   tests/freedos/freedos_case.sh CASE DOS_BUILD BOARDS POSIX_PROGRAM
#
# DOS_BUILD holds MORVELTI.COM and the test programs (PROBE.COM, HOLDMEM.COM,
# ENDTEST.COM, HOSTTEST.COM); BOARDS the boards of morvelti-boards
# (tests/support/make_boards.cpp) with the POSIX program's runs of them;
# POSIX_PROGRAM is the POSIX build's morvelti, for the boards made here;
# MORVELTI_FREEDOS_IMAGE names the boot floppy. Exit status 0 passed, 1
# failed, 77 skipped (this machine lacks qemu, mtools, dosfstools or the
# boot floppy).
set -euo pipefail

case_name=$1
dos_build=$(cd "$2" && pwd)
boards=$(cd "$3" && pwd)
posix_program=$4
here=$(cd "$(dirname "$0")/../.." && pwd)
for f in "$dos_build/MORVELTI.COM" "$dos_build/PROBE.COM"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing" >&2; exit 1; }
done

# The case's line of the table: NAME | BOARD | MACHINE | CHECKS.
row=$(grep -E "^$case_name +\|" "$here/tests/freedos/cases.txt") ||
  { echo "unknown case $case_name" >&2; exit 2; }
IFS='|' read -r _ board_field machine_field checks_field <<< "$row"
board_field=${board_field// /}

# Words the table's fields use (through eval).
# shellcheck disable=SC2034
address='at address [0-9A-F]{4}:[0-9A-F]{4}'
# shellcheck disable=SC2034
working='WORKING ON FILE AREA: [0-9]'
# shellcheck disable=SC2034
later='WORKING ON FILE AREA: [2-9][0-9] '

work=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-freedos.XXXXXX")
keep_work=
trap '[ -n "$keep_work" ] || rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
dos=$work/dos

# --- The board. ------------------------------------------------------------
# $board goes onto B:; $posix is the POSIX run to compare with (posix/,
# posix.out, posix.status and, where there is one, posix.screen).
case $board_field in
  -)
    board=$work/empty
    mkdir -p "$board"
    posix=
    ;;
  deep:*)
    # Seven directories deep, a relative BasePath that goes down and up
    # again; the POSIX program runs on the same tree as drive C.
    extra=${board_field#deep:}
    board=$work/board
    posix=$work/posix_run
    cwd=$(printf 'DIR0000%d/' 1 2 3 4 5 6 7)
    mkdir -p "$board/$cwd/EZY/FILES/SUB00001" "$board/$cwd/EZY/FILES/AREA1"
    touch "$board/$cwd/EZY/FILES/AREA1/FLT00001.BBS" "$board/$cwd/EZY/FILES/AREA1/FLT00002.BBS"
    { printf '%s\r\n' "EZY\\FILES\\SUB00001\\..\\SUB00001\\..\\SUB00001\\..\\$extra"
      tail -n +2 "$here/examples/board/MORVELTI.CFG"; } > "$board/$cwd/MORVELTI.CFG"
    mkdir -p "$posix"
    cp -R "$board" "$posix/posix"
    status=0
    (cd "$posix/posix/$cwd" && MORVELTI_DRIVE_C="$posix/posix" "$posix_program" > "$posix/posix.out" < /dev/null) ||
      status=$?
    echo "$status" > "$posix/posix.status"
    machine_field="$machine_field --before 'CD \\$(tr / '\\' <<< "${cwd%/}")'"
    ;;
  nightly:*)
    # As a sysop sets it up: the board and MORVELTI.COM in \EZY, NIGHTLY.BAT
    # in the root.
    posix=$boards/${board_field#nightly:}
    board=$work/board
    mkdir -p "$board/EZY"
    cp -R "$posix/board/." "$board/EZY/"
    cp "$dos_build/MORVELTI.COM" "$board/EZY/"
    cp "$here/examples/unattended/NIGHTLY.BAT" "$board/"
    ;;
  *)
    posix=$boards/$board_field
    board=$posix/board
    [ -d "$board" ] || { echo "FAIL: no board $board" >&2; exit 1; }
    ;;
esac

# --- The machine. ----------------------------------------------------------
eval "machine=($machine_field)"
options=()
for ((i = 0; i < ${#machine[@]}; i++)); do
  if [ "${machine[$i]}" = --pause ]; then
    # KEY pauses the run; once the screen stands still it stays so for 2 s;
    # RESUME lets the run go on, which then ends whole.
    cat > "$work/pause.sh" <<EOF
wait_screen '$working'
send_key ${machine[$((i + 1))]}
wait_still 1
sleep 2
read_screen held.bin
cmp -s "\$machine/still.bin" "\$machine/held.bin" || fail "the screen changed while the run was paused"
! command_ended || fail "the run ended while it should have been paused"
send_key ${machine[$((i + 2))]}
wait_change held.bin
EOF
    options+=(--while-running "$work/pause.sh")
    i=$((i + 2))
  else
    options+=("${machine[$i]}")
  fi
done

status=0
# Within CTest's 300 s, so that a machine that hangs says where.
"$here/scripts/freedos_run.sh" --timeout 270 --probe "$dos_build/PROBE.COM" --file "$dos_build/MORVELTI.COM" \
  --board "$board" "${options[@]}" "$dos" || status=$?
if [ "$status" = 77 ]; then exit 77; fi
if [ "$status" != 0 ]; then
  keep_work=1
  echo "FAIL: the machine did not run to its end (status $status); its files are in $work"
  exit 1
fi

# --- The checks. -----------------------------------------------------------

# The files under a directory with what they hold, one line each; the
# test's own files on the data disk left out.
listing() {
  (cd "$1" && find . -mindepth 1 ! -name FILLER.BIN ! -name .morvelti-lock | LC_ALL=C sort |
    while read -r path; do
      if [ -d "$path" ]; then echo "$path/"; else echo "$path $(md5sum < "$path" | cut -c1-32)"; fi
    done)
}
errorlevel=$(cat "$dos/errorlevel")
output=$(tr -d '\r' < "$dos/out.txt" | sed '/^$/d')
header_count=$(find "$dos/disk" -name 'FL[0-9][0-9][0-9][0-9][0-9].ASC' | wc -l)

check_posix() {
  [ "$errorlevel" = "$(cat "$posix/posix.status")" ] ||
    fail "ERRORLEVEL $errorlevel, POSIX exit status $(cat "$posix/posix.status")"
  cmp -s "$dos/out.txt" "$posix/posix.out" ||
    fail "standard output differs: $(cat -v "$dos/out.txt") / $(cat -v "$posix/posix.out")"
  diff <(listing "$dos/disk") <(listing "$posix/posix") > "$work/files.diff" ||
    fail "files differ:$(sed 's/^/\n    /' "$work/files.diff")"
  [ ! -f "$posix/posix.screen" ] || cmp -s "$dos/screen.bin" "$posix/posix.screen" ||
    fail "the text screen differs from the POSIX screen model at $(cmp "$dos/screen.bin" "$posix/posix.screen" | head -n 1)"
}

check_nightly() {
  local level
  level=$(tr -dc 0-9 < "$dos/disk/EZY/MORVELTI.ERR" 2>/dev/null || echo none)
  [ "$level" = "$(cat "$posix/posix.status")" ] ||
    fail "MORVELTI.ERR says '$level', the POSIX run's status is $(cat "$posix/posix.status")"
  cmp -s "$dos/disk/EZY/MORVELTI.LOG" "$posix/posix.out" ||
    fail "MORVELTI.LOG is not the run's output: $(cat -v "$dos/disk/EZY/MORVELTI.LOG" 2>/dev/null)"
  [ -z "$(tr -d '\r\n' < "$dos/out.txt")" ] || fail "NIGHTLY.BAT wrote to the screen: $(cat -v "$dos/out.txt")"
  rm -f "$dos/disk/EZY/MORVELTI.ERR" "$dos/disk/EZY/MORVELTI.LOG" "$dos/disk/EZY/MORVELTI.COM"
  diff <(listing "$dos/disk/EZY") <(listing "$posix/posix") > "$work/files.diff" ||
    fail "files differ from the POSIX run's:$(sed 's/^/\n    /' "$work/files.diff")"
}

check_hosttest() {
  local line
  line=$(tail -n 1 <<< "$output")
  [[ $line =~ ^[0-9]+\ passed,\ 0\ failed$ ]] || fail "HOSTTEST: $output"
  ! grep -q 'SKIP: this BIOS does not go back' <<< "$output" || fail "the clock was not tried across midnight"
  echo "HOSTTEST: $line"
}

check_whole() {
  local file
  while read -r file; do
    cmp -s "$file" "$posix/posix/${file#"$dos/disk/"}" || fail "${file#"$dos/disk/"} is not whole"
  done < <(find "$dos/disk" -name 'FL[0-9][0-9][0-9][0-9][0-9].ASC')
}

eval "checks=($checks_field)"
for check in "${checks[@]}"; do
  case $check in
    posix) check_posix ;;
    nightly) check_nightly ;;
    hosttest) check_hosttest ;;
    whole) check_whole ;;
    status=*) [ "$errorlevel" = "${check#status=}" ] || fail "ERRORLEVEL $errorlevel, expected ${check#status=}" ;;
    output~*) [[ $output =~ ^${check#output~}$ ]] || fail "output '$(cat -v <<< "$output")', expected '${check#output~}'" ;;
    headers=*) [ "$header_count" = "${check#headers=}" ] || fail "$header_count header files, expected ${check#headers=}" ;;
    headers-under=*) [ "$header_count" -lt "${check#*=}" ] || fail "$header_count header files, expected fewer than ${check#*=}" ;;
    headers-over=*) [ "$header_count" -gt "${check#*=}" ] || fail "$header_count header files, expected more than ${check#*=}" ;;
    values-over=*)
      [ "$(head -n 22 "$board/MORVELTI.CFG" | tr -d '\r\n' | wc -c)" -gt "${check#*=}" ] ||
        fail "the board's MORVELTI.CFG holds no more than ${check#*=} bytes of values" ;;
    kept=*) cmp -s "$dos/disk/${check#kept=}" "$board/${check#kept=}" || fail "${check#kept=} was changed" ;;
    *) echo "unknown check $check in tests/freedos/cases.txt" >&2; exit 2 ;;
  esac
done

# Every case: the vectors as they were.
cmp -s "$dos/vectors.before" "$dos/vectors.after" ||
  fail "interrupt vectors changed: before $(cat "$dos/vectors.before"), after $(cat "$dos/vectors.after")"
grep -Eqx '09=[0-9A-F]{4}:[0-9A-F]{4} 15=[0-9A-F]{4}:[0-9A-F]{4} 1B=[0-9A-F]{4}:[0-9A-F]{4} 23=[0-9A-F]{4}:[0-9A-F]{4} 24=[0-9A-F]{4}:[0-9A-F]{4}' \
  "$dos/vectors.before" || fail "no vectors read: $(cat -v "$dos/vectors.before")"

if [ "$failures" != 0 ]; then
  keep_work=1
  echo "freedos $case_name: $failures failed; the files are in $work"
  exit 1
fi
echo "freedos $case_name: passed"
