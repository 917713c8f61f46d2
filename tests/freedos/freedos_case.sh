#!/usr/bin/env bash
# One case of MORVELTI.COM on a real DOS kernel (FreeDOS under qemu, by
# scripts/freedos_run.sh):
#
#   tests/freedos/freedos_case.sh CASE DOS_BUILD BOARDS
#
# DOS_BUILD holds MORVELTI.COM, PROBE.COM and HOLDMEM.COM; BOARDS the boards
# of morvelti-boards (tests/support/make_boards.cpp) with the POSIX
# program's runs of them; MORVELTI_FREEDOS_IMAGE names the boot floppy. Every
# case checks that INT 1Bh, 23h and 24h are the same before and after the
# run. Exit status 0 passed, 1 failed, 77 skipped (this machine lacks qemu,
# mtools, dosfstools or the boot floppy).
set -euo pipefail

case_name=$1
dos_build=$(cd "$2" && pwd)
boards=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
runner=$here/scripts/freedos_run.sh
for f in "$dos_build/MORVELTI.COM" "$dos_build/PROBE.COM"; do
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

# --- Running. --------------------------------------------------------------

# Runs board NAME of BOARDS in the machine; the results land in $work/dos.
run_dos() {  # NAME [RUNNER OPTION]...
  local name=$1 status=0
  shift
  "$runner" --probe "$dos_build/PROBE.COM" --file "$dos_build/MORVELTI.COM" \
    --board "$boards/$name/board" "$@" "$work/dos" || status=$?
  if [ "$status" = 77 ]; then exit 77; fi
  if [ "$status" != 0 ]; then
    keep_work=1
    echo "FAIL: the machine did not run to its end (status $status); its files are in $work/dos"
    exit 1
  fi
}

# The files under a directory with what they hold, one line each; the
# test's own files on the data disk left out.
listing() {
  (cd "$1" && find . -mindepth 1 ! -name FILLER.BIN ! -name .morvelti-lock | LC_ALL=C sort |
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

# The DOS run and the POSIX run of board NAME agree: status, output,
# files and screen.
compare_with_posix() {  # NAME
  local posix=$boards/$1
  [ "$(errorlevel)" = "$(cat "$posix/posix.status")" ] ||
    fail "ERRORLEVEL $(errorlevel), POSIX exit status $(cat "$posix/posix.status")"
  cmp -s "$work/dos/out.txt" "$posix/posix.out" ||
    fail "standard output differs: $(cat -v "$work/dos/out.txt") / $(cat -v "$posix/posix.out")"
  diff <(listing "$work/dos/disk") <(listing "$posix/posix") > "$work/files.diff" ||
    fail "files differ:$(sed 's/^/\n    /' "$work/files.diff")"
  cmp -s "$work/dos/screen.bin" "$posix/posix.screen" ||
    fail "the text screen differs from the POSIX screen model at $(cmp "$work/dos/screen.bin" "$posix/posix.screen" | head -n 1)"
}

header_count() { find "$work/dos/disk" -name 'FL[0-9][0-9][0-9][0-9][0-9].ASC' | wc -l; }
first_line() { tr -d '\r' < "$work/dos/out.txt" | grep -m 1 -v '^$'; }

case $case_name in
  example)
    run_dos example
    compare_with_posix example
    [ "$(errorlevel)" = 0 ] || fail "ERRORLEVEL $(errorlevel), expected 0"
    ;;
  120_areas)
    run_dos 120_areas
    compare_with_posix 120_areas
    [ "$(header_count)" = 100 ] || fail "$(header_count) header files, expected 100"
    ;;
  long_colours)
    # 4 KB of values, beyond what the program's own segment held of them
    # before its texts moved out of it.
    run_dos long_colours
    compare_with_posix long_colours
    [ "$(errorlevel)" = 0 ] || fail "ERRORLEVEL $(errorlevel), expected 0"
    [ "$(head -n 22 "$boards/long_colours/board/MORVELTI.CFG" | tr -d '\r\n' | wc -c)" -gt 4000 ] ||
      fail "the configuration holds less than 4 KB of values"
    ;;
  little_memory)
    # HOLDMEM.COM stays resident and leaves MORVELTI.COM 2040h paragraphs,
    # one short of what it needs, less the environment DOS makes: "Out of
    # memory", ERRORLEVEL 1 and nothing written. With 2051h it runs as the
    # POSIX program does.
    low_memory_run() {  # PARAGRAPHS [REDIRECTION of MORVELTI's output]
      printf '@A:\\HOLDMEM %s > NUL\r\n@A:\\MORVELTI%s\r\n' "$1" "${2:-}" > "$work/LOW.BAT"
      rm -rf "$work/dos"
      run_dos example --file "$dos_build/HOLDMEM.COM" --file "$work/LOW.BAT" \
        --command 'CALL A:\LOW.BAT'
    }
    low_memory_run 2040 ' > B:\MEMORY.TXT'
    [ "$(errorlevel)" = 1 ] || fail "2040h: ERRORLEVEL $(errorlevel), expected 1"
    [ "$(tr -d '\r' < "$work/dos/disk/MEMORY.TXT" 2>/dev/null)" = "Out of memory" ] ||
      fail "2040h: output $(cat -v "$work/dos/disk/MEMORY.TXT" 2>/dev/null)"
    [ "$(header_count)" = 0 ] || fail "2040h: $(header_count) header files written"
    check_vectors
    low_memory_run 2051
    compare_with_posix example
    ;;
  read_only_header)
    # The read-only attribute as DOS keeps it, set on the disk itself.
    run_dos read_only --read-only-file EZY/FILES/AREA1/FL00003.ASC
    [ "$(errorlevel)" = 1 ] || fail "ERRORLEVEL $(errorlevel), expected 1"
    [[ $(first_line) =~ ^Path/File\ access\ error\ in\ line\ 1000\ of\ module\ MORVELTI\ at\ address ]] ||
      fail "report: $(cat -v "$work/dos/out.txt")"
    [ "$(cat "$work/dos/disk/EZY/FILES/AREA1/FL00003.ASC")" = $'old header\r' ] ||
      fail "FL00003.ASC was changed"
    ;;
  write_protected)
    # A write-protected disk is "Permission denied" (70): DOS raises INT 24h
    # with the write-protect error, and the program fails the call.
    run_dos example --write-protect
    [ "$(errorlevel)" = 1 ] || fail "ERRORLEVEL $(errorlevel), expected 1"
    [[ $(first_line) =~ ^Permission\ denied\ in\ line\ [0-9]+\ of\ module\ MORVELTI\ at\ address ]] ||
      fail "report: $(cat -v "$work/dos/out.txt")"
    [ "$(header_count)" = 0 ] || fail "$(header_count) header files on a write-protected disk"
    ;;
  full_disk)
    # Room for a few header files, not for nine: the run stops with Disk
    # full, and every header file there is whole.
    run_dos example --free 3072
    [ "$(errorlevel)" = 1 ] || fail "ERRORLEVEL $(errorlevel), expected 1"
    [[ $(first_line) =~ ^Disk\ full\ in\ line\ [0-9]+\ of\ module\ MORVELTI\ at\ address ]] ||
      fail "report: $(cat -v "$work/dos/out.txt")"
    while read -r file; do
      cmp -s "$file" "$boards/example/posix/${file#"$work/dos/disk/"}" || fail "${file#"$work/dos/disk/"} is not whole"
    done < <(find "$work/dos/disk" -name 'FL[0-9][0-9][0-9][0-9][0-9].ASC')
    [ "$(header_count)" -lt 9 ] || fail "all nine header files fit on the full disk"
    ;;
  ctrl_break)
    # Ctrl+Break once the run is under way breaks it off between two steps.
    run_dos 120_areas --key 'WORKING ON FILE AREA: [0-9]=ctrl-pause'
    [ "$(errorlevel)" = 3 ] || fail "ERRORLEVEL $(errorlevel), expected 3"
    ;;
  ctrl_num_lock_then_key)
    # Ctrl+Num Lock and then a key: the run goes on to its end as if
    # nothing had been pressed.
    run_dos 120_areas --key 'WORKING ON FILE AREA: [0-9]=ctrl-num_lock' \
      --key 'WORKING ON FILE AREA: [0-9]=spc'
    compare_with_posix 120_areas
    ;;
  ctrl_num_lock_pauses)
    # Ctrl+Num Lock pauses the run: the program takes the key itself (the
    # BIOS does not pause), and the screen stands still while the run is
    # held; a key lets the run go on to its end.
    cat > "$work/pause.sh" <<'EOF'
wait_screen 'WORKING ON FILE AREA: [0-9]'
send_key ctrl-num_lock
sleep 1
read_screen first.bin
sleep 2
read_screen second.bin
if command_ended; then
  echo paused=ended > "$work/pause"
elif cmp -s "$machine/first.bin" "$machine/second.bin"; then
  echo paused=yes > "$work/pause"
else
  echo paused=moving > "$work/pause"
fi
send_key spc
EOF
    run_dos 120_areas --while-running "$work/pause.sh"
    [ "$(cat "$work/dos/pause")" = paused=yes ] || fail "the run did not pause: $(cat "$work/dos/pause")"
    compare_with_posix 120_areas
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
