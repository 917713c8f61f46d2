#!/usr/bin/env bash
# One case of MORVELTI.COM on a real DOS kernel (FreeDOS under qemu, by
# scripts/freedos_run.sh):
#
#   tests/freedos/freedos_case.sh CASE DOS_BUILD POSIX_BUILD
#
# DOS_BUILD holds MORVELTI.COM, PROBE.COM and HOLDMEM.COM, POSIX_BUILD the POSIX program
# and morvelti-screen; MORVELTI_FREEDOS_IMAGE names the boot floppy. Every
# case checks that INT 1Bh, 23h and 24h are the same before and after the
# run. Exit status 0 passed, 1 failed, 77 skipped (this machine lacks qemu,
# mtools, dosfstools or the boot floppy).
set -euo pipefail

case_name=$1
dos_build=$(cd "$2" && pwd)
posix_build=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
runner=$here/scripts/freedos_run.sh
posix=$posix_build/morvelti
screen_model=$posix_build/morvelti-screen
for f in "$dos_build/MORVELTI.COM" "$dos_build/PROBE.COM" "$posix" "$screen_model"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-freedos.XXXXXX")
keep_work=
trap '[ -n "$keep_work" ] || rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- Boards: each function fills the directory it is given. ---------------

crlf() { printf '%s\r\n' "$@"; }
config_with_base() {  # MORVELTI.CFG of the example board with another BasePath
  { crlf "$2"; tail -n +2 "$here/examples/board/MORVELTI.CFG"; } > "$1/MORVELTI.CFG"
}
board_example() { cp -R "$here/examples/board/." "$1/"; }
board_many_areas() {  # 120 file areas in AREA1: the names go round above 100
  local i
  mkdir -p "$1/EZY/FILES/AREA1"
  for i in $(seq -w 1 120); do : > "$1/EZY/FILES/AREA1/FLT00$i.BBS"; done
  config_with_base "$1" 'EZY\FILES\'
}
board_read_only() {  # an old header file where pass 1 writes its third
  board_example "$1"
  printf 'old header\r\n' > "$1/EZY/FILES/AREA1/FL00003.ASC"
}

board_long_colours() {  # colour codes of 100 to 290 bytes, as sysops' own
  board_example "$1"    # configurations hold them, and a title with codes
  local n i code value title='THE LAST OUTPOST BBS'
  for i in $(seq 40); do title+=$'\x0b'b0$((i % 10))" *"; done
  { crlf 'EZY\FILES\' "$title"
    for n in $(seq 3 22); do
      code=$(printf '%02X' $((n % 16)))
      value=$code
      for i in $(seq 75); do value+=$'\x0b'b$code; done
      crlf "${value:0:$((10 * n + 70))}"
    done; } > "$1/MORVELTI.CFG"
}

# --- Running. --------------------------------------------------------------

# Runs the case's board in the machine; the results land in $work/dos.
run_dos() {  # BOARD_FUNCTION [RUNNER OPTION]...
  local board=$1 status=0
  shift
  mkdir -p "$work/board"
  "$board" "$work/board"
  "$runner" --probe "$dos_build/PROBE.COM" --file "$dos_build/MORVELTI.COM" \
    --board "$work/board" "$@" "$work/dos" || status=$?
  if [ "$status" = 77 ]; then exit 77; fi
  if [ "$status" != 0 ]; then
    keep_work=1
    echo "FAIL: the machine did not run to its end (status $status); its files are in $work/dos"
    exit 1
  fi
}

# Runs the POSIX program on a fresh copy of the same board; the results
# land in $work/posix (the board), posix.out and posix.status.
run_posix() {  # BOARD_FUNCTION
  mkdir -p "$work/posix"
  "$1" "$work/posix"
  local status=0
  (cd "$work/posix" && setsid -w "$posix" < /dev/null > "$work/posix.out" 2> /dev/null) || status=$?
  echo "$status" > "$work/posix.status"
  (cd "$work/posix" && "$screen_model" "$work/posix.screen" > /dev/null 2>&1 < /dev/null) || true
}

# The files under a directory with what they hold, one line each; the
# test's own files on the data disk left out.
listing() {
  (cd "$1" && find . -mindepth 1 ! -name FILLER.BIN | LC_ALL=C sort |
    while read -r path; do
      if [ -d "$path" ]; then echo "$path/"; else echo "$path $(md5sum < "$path" | cut -c1-32)"; fi
    done)
}

errorlevel() { cat "$work/dos/errorlevel"; }

check_vectors() {
  cmp -s "$work/dos/vectors.before" "$work/dos/vectors.after" ||
    fail "interrupt vectors changed: before $(cat "$work/dos/vectors.before"), after $(cat "$work/dos/vectors.after")"
  grep -Eqx '1B=[0-9A-F]{4}:[0-9A-F]{4} 23=[0-9A-F]{4}:[0-9A-F]{4} 24=[0-9A-F]{4}:[0-9A-F]{4}' \
    "$work/dos/vectors.before" || fail "no vectors read: $(cat -v "$work/dos/vectors.before")"
}

# The DOS run and the POSIX run agree: status, output, files and screen.
compare_with_posix() {  # BOARD_FUNCTION
  run_posix "$1"
  [ "$(errorlevel)" = "$(cat "$work/posix.status")" ] ||
    fail "ERRORLEVEL $(errorlevel), POSIX exit status $(cat "$work/posix.status")"
  cmp -s "$work/dos/out.txt" "$work/posix.out" ||
    fail "standard output differs: $(cat -v "$work/dos/out.txt") / $(cat -v "$work/posix.out")"
  diff <(listing "$work/dos/disk") <(listing "$work/posix") > "$work/files.diff" ||
    fail "files differ:$(sed 's/^/\n    /' "$work/files.diff")"
  cmp -s "$work/dos/screen.bin" "$work/posix.screen" ||
    fail "the text screen differs from the POSIX screen model at $(cmp "$work/dos/screen.bin" "$work/posix.screen" | head -n 1)"
}

header_count() { find "$work/dos/disk" -name 'FL[0-9][0-9][0-9][0-9][0-9].ASC' | wc -l; }
first_line() { tr -d '\r' < "$work/dos/out.txt" | grep -m 1 -v '^$'; }

case $case_name in
  example)
    run_dos board_example
    compare_with_posix board_example
    [ "$(errorlevel)" = 0 ] || fail "ERRORLEVEL $(errorlevel), expected 0"
    ;;
  many_areas)
    run_dos board_many_areas
    compare_with_posix board_many_areas
    [ "$(header_count)" = 100 ] || fail "$(header_count) header files, expected 100"
    ;;
  long_colours)
    # 4 KB of values, beyond what the program's own segment held of them
    # before its texts moved out of it.
    run_dos board_long_colours
    compare_with_posix board_long_colours
    [ "$(errorlevel)" = 0 ] || fail "ERRORLEVEL $(errorlevel), expected 0"
    [ "$(head -n 22 "$work/posix/MORVELTI.CFG" | tr -d '\r\n' | wc -c)" -gt 4000 ] ||
      fail "the configuration holds less than 4 KB of values"
    ;;
  little_memory)
    # HOLDMEM.COM stays resident and leaves MORVELTI.COM 2040h paragraphs,
    # one short of what it needs, less the environment DOS makes: "Out of
    # memory", ERRORLEVEL 1 and nothing written. With 2051h it runs as the
    # POSIX program does.
    low_memory_run() {  # PARAGRAPHS [REDIRECTION of MORVELTI's output]
      printf '@A:\\HOLDMEM %s > NUL\r\n@A:\\MORVELTI%s\r\n' "$1" "${2:-}" > "$work/LOW.BAT"
      rm -rf "$work/board" "$work/dos"
      run_dos board_example --file "$dos_build/HOLDMEM.COM" --file "$work/LOW.BAT" \
        --command 'CALL A:\LOW.BAT'
    }
    low_memory_run 2040 ' > B:\MEMORY.TXT'
    [ "$(errorlevel)" = 1 ] || fail "2040h: ERRORLEVEL $(errorlevel), expected 1"
    [ "$(tr -d '\r' < "$work/dos/disk/MEMORY.TXT" 2>/dev/null)" = "Out of memory" ] ||
      fail "2040h: output $(cat -v "$work/dos/disk/MEMORY.TXT" 2>/dev/null)"
    [ "$(header_count)" = 0 ] || fail "2040h: $(header_count) header files written"
    check_vectors
    low_memory_run 2051
    compare_with_posix board_example
    ;;
  read_only_header)
    # The read-only attribute as DOS keeps it, set on the disk itself.
    run_dos board_read_only --read-only-file EZY/FILES/AREA1/FL00003.ASC
    [ "$(errorlevel)" = 1 ] || fail "ERRORLEVEL $(errorlevel), expected 1"
    [[ $(first_line) =~ ^Path/File\ access\ error\ in\ line\ 1000\ of\ module\ MORVELTI\ at\ address ]] ||
      fail "report: $(cat -v "$work/dos/out.txt")"
    [ "$(cat "$work/dos/disk/EZY/FILES/AREA1/FL00003.ASC")" = $'old header\r' ] ||
      fail "FL00003.ASC was changed"
    ;;
  write_protected)
    # A write-protected disk is "Permission denied" (70): DOS raises INT 24h
    # with the write-protect error, and the program fails the call.
    run_dos board_example --write-protect
    [ "$(errorlevel)" = 1 ] || fail "ERRORLEVEL $(errorlevel), expected 1"
    [[ $(first_line) =~ ^Permission\ denied\ in\ line\ [0-9]+\ of\ module\ MORVELTI\ at\ address ]] ||
      fail "report: $(cat -v "$work/dos/out.txt")"
    [ "$(header_count)" = 0 ] || fail "$(header_count) header files on a write-protected disk"
    ;;
  full_disk)
    # Room for a few header files, not for nine: the run stops with Disk
    # full, and every header file there is whole.
    run_posix board_example
    run_dos board_example --free 3072
    [ "$(errorlevel)" = 1 ] || fail "ERRORLEVEL $(errorlevel), expected 1"
    [[ $(first_line) =~ ^Disk\ full\ in\ line\ [0-9]+\ of\ module\ MORVELTI\ at\ address ]] ||
      fail "report: $(cat -v "$work/dos/out.txt")"
    while read -r file; do
      cmp -s "$file" "$work/posix/${file#"$work/dos/disk/"}" || fail "${file#"$work/dos/disk/"} is not whole"
    done < <(find "$work/dos/disk" -name 'FL[0-9][0-9][0-9][0-9][0-9].ASC')
    [ "$(header_count)" -lt 9 ] || fail "all nine header files fit on the full disk"
    ;;
  ctrl_break)
    # Ctrl+Break once the run is under way breaks it off between two steps.
    run_dos board_many_areas --key 'WORKING ON FILE AREA: [0-9]=ctrl-pause'
    [ "$(errorlevel)" = 3 ] || fail "ERRORLEVEL $(errorlevel), expected 3"
    ;;
  ctrl_num_lock_then_key)
    # Ctrl+Num Lock and then a key: the run goes on to its end as if
    # nothing had been pressed.
    run_dos board_many_areas --key 'WORKING ON FILE AREA: [0-9]=ctrl-num_lock' \
      --key 'WORKING ON FILE AREA: [0-9]=spc'
    compare_with_posix board_many_areas
    ;;
  ctrl_num_lock_pauses)
    # Ctrl+Num Lock pauses the run: the BIOS's pause loop shows in bit 3 of
    # the keyboard flags at 0040:0018, and the screen stands still while it
    # holds; a key lets the run go on to its end.
    cat > "$work/pause.sh" <<'EOF'
wait_screen 'WORKING ON FILE AREA: [0-9]'
send_key ctrl-num_lock
paused() { read_memory 0x418 1 flags.bin && [ $(( $(od -An -tu1 "$machine/flags.bin") & 8 )) != 0 ]; }
until paused; do
  command_ended && { echo paused=no > "$work/pause"; break; }
  alive && [ $SECONDS -lt $deadline ] || fail "no pause within $timeout s"
  sleep 0.1
done
if [ ! -f "$work/pause" ]; then
  read_screen first.bin
  read_screen second.bin
  paused && cmp -s "$machine/first.bin" "$machine/second.bin" && echo paused=yes > "$work/pause" ||
    echo paused=moving > "$work/pause"
  send_key spc
fi
EOF
    run_dos board_many_areas --while-running "$work/pause.sh"
    [ "$(cat "$work/dos/pause")" = paused=yes ] || fail "the run did not pause: $(cat "$work/dos/pause")"
    compare_with_posix board_many_areas
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

check_vectors
if [ "$failures" != 0 ]; then
  keep_work=1
  echo "freedos $case_name: $failures failed; the files are in $work"
  exit 1
fi
echo "freedos $case_name: passed"
