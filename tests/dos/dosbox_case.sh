#!/usr/bin/env bash
# One case of MORVELTI.COM or its host layer in a headless DOSBox (by
# scripts/dosbox_run.sh):
#
#   tests/dos/dosbox_case.sh CASE DOS_BUILD BOARDS MORVELTI_BOARDS
#
# CASE is hosttest (HOSTTEST.COM, the DOS host layer's own tests), a board
# of MORVELTI_BOARDS (the POSIX build's morvelti-boards, which made BOARDS)
# run by MORVELTI.COM and compared with the POSIX program's run in BOARDS,
# old_dos (a DOS that says it is 3.2), or screen_NAME (the text screen at
# the end of board NAME's run by SCRNDUMP.COM against the POSIX screen
# model). The comparing is morvelti-boards' own (compare-dos,
# compare-screen); this script sets each case up, starts DOSBox and hands
# over. Exit status 0 passed, 1 failed, 77 skipped (no dosbox).
set -euo pipefail

case_name=$1
dos_build=$(cd "$2" && pwd)
boards=$(cd "$3" && pwd)
morvelti_boards=$4
here=$(cd "$(dirname "$0")/../.." && pwd)
command -v dosbox >/dev/null || { echo "SKIP: dosbox is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-dosbox.XXXXXX")
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# RUN.BAT in DIR: runs PROGRAM with standard output in OUT.TXT and writes
# its ERRORLEVEL to RC.TXT. PRELUDE, when given, is a DOS command that
# comes first.
write_batch() {  # DIR PROGRAM [PRELUDE]
  {
    echo '@ECHO OFF'
    [ -z "${3:-}" ] || echo "$3"
    echo "$2 > OUT.TXT"
    "$here/scripts/errorlevel_chain.sh" RC.TXT
  } | sed 's/$/\r/' > "$1/RUN.BAT"
}
errorlevel_of() { tr -d '\r\n ' < "$1/RC.TXT" 2>/dev/null || echo none; }

# Runs PROGRAM (a .COM of DOS_BUILD) in DOSBox on a copy of board NAME, in
# $work/dos; as another user with AS_OTHER_USER=1 when this is root, since
# DOSBox shows a host file as read-only only when it may not write it.
run_board() {  # NAME PROGRAM [PRELUDE]
  local name=$1 program=$2 prefix=() runner=$here/scripts/dosbox_run.sh
  cp -R "$boards/$name/board" "$work/dos"
  cp "$dos_build/$program.COM" "$work/dos/"
  [ -z "${EXTRA_PROGRAM:-}" ] || cp "$dos_build/$EXTRA_PROGRAM.COM" "$work/dos/"
  write_batch "$work/dos" "$program" "${3:-}"
  if [ "${AS_OTHER_USER:-0}" = 1 ] && [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "SKIP: no setpriv to run DOSBox as another user"; exit 77; }
    prefix=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # That user may not reach the checkout: it runs a copy of the wrapper.
    cp "$runner" "$work/dosbox_run.sh"
    runner=$work/dosbox_run.sh
    chown -R nobody "$work/dos"
  fi
  HOME=$work/dos "${prefix[@]}" "$runner" "$work/dos" RUN.BAT ||
    fail "DOSBox ended with status $?"
}

# The DOS run in $work/dos and the POSIX run of board NAME agree in every
# respect (morvelti-boards compare-dos, which prints what differs).
compare_runs() {  # NAME [OPTION]...
  local name=$1
  shift
  "$morvelti_boards" compare-dos "$@" "$work/dos" "$boards" "$name" || failures=$((failures + 1))
}
expect_status() { [ "$(cat "$boards/$1/posix.status")" = "$2" ] ||
  fail "POSIX exit status $(cat "$boards/$1/posix.status"), expected $2"; }
has_file() { [ -f "$work/dos/$1" ] || fail "missing: $1"; }
header_count() { find "$work/dos/$1" -name 'FL0*.ASC' | wc -l; }
report_starts() { grep -aq "^$1" "$work/dos/OUT.TXT" || fail "no report '$1': $(cat -v "$work/dos/OUT.TXT")"; }

case $case_name in
  hosttest)
    mkdir -p "$work/dos"
    cp "$dos_build/HOSTTEST.COM" "$work/dos/"
    write_batch "$work/dos" HOSTTEST
    HOME=$work/dos "$here/scripts/dosbox_run.sh" "$work/dos" RUN.BAT || fail "DOSBox ended with status $?"
    last=$(tr -d '\r' < "$work/dos/OUT.TXT" | tail -n 1)
    if [ "$(errorlevel_of "$work/dos")" != 0 ] || ! [[ $last =~ ^[0-9]+\ passed,\ 0\ failed$ ]]; then
      fail "HOSTTEST: ERRORLEVEL $(errorlevel_of "$work/dos"), output:"
      sed 's/^/    /' "$work/dos/OUT.TXT"
    fi
    grep -a '^SKIP' "$work/dos/OUT.TXT" | tr -d '\r' | sed 's/^/HOSTTEST /' || true
    echo "HOSTTEST: $last"
    ;;
  example)
    run_board example MORVELTI
    compare_runs example
    expect_status example 0
    has_file EZY/FILES/AREA3/FL00204.ASC
    ;;
  lower_case)
    run_board lower_case MORVELTI
    compare_runs lower_case
    has_file ezy/files/area2/FL00101.ASC
    ;;
  lower_case_header)
    # DOS removes the old file and renames the new one into place, and
    # DOSBox gives the new entry DOS's capitals; the emulation keeps the
    # host's name.
    run_board lower_case_header MORVELTI
    compare_runs lower_case_header --fold
    has_file ezy/files/area1/FL00001.ASC
    [ -f "$boards/lower_case_header/posix/ezy/files/area1/fl00001.asc" ] || fail "POSIX: no fl00001.asc"
    ;;
  long_names)
    # DOSBox counts the long names by their aliases; the POSIX program does
    # not see names without an 8.3 form.
    run_board long_names MORVELTI
    posix_count=$(find "$boards/long_names/posix/EZY/FILES/AREA1" -name 'FL0*.ASC' | wc -l)
    [ "$(header_count EZY/FILES/AREA1)" = 4 ] && [ "$posix_count" = 2 ] ||
      fail "$(header_count EZY/FILES/AREA1) header files on DOS (expected 4), $posix_count on POSIX (expected 2)"
    [ "$(errorlevel_of "$work/dos")" = 0 ] && cmp -s "$work/dos/OUT.TXT" /dev/null ||
      fail "the DOS run did not end normally"
    ;;
  no_area1)
    run_board no_area1 MORVELTI
    compare_runs no_area1
    expect_status no_area1 2
    ;;
  no_config)
    run_board no_config MORVELTI
    compare_runs no_config
    expect_status no_config 1
    report_starts 'File not found in module MORVELTI at address'
    ;;
  directory_header)
    run_board directory_header MORVELTI
    compare_runs directory_header
    expect_status directory_header 1
    report_starts 'Path/File access error in line 3000 of module MORVELTI at address'
    has_file EZY/FILES/AREA1/FL00001.ASC
    ;;
  drive_letter)
    run_board drive_letter MORVELTI
    compare_runs drive_letter
    has_file EZY/FILES/AREA1/FL00001.ASC
    ;;
  root_relative | drive_relative)
    run_board "$case_name" MORVELTI
    compare_runs "$case_name"
    expect_status "$case_name" 0
    has_file EZY/FILES/AREA3/FL00204.ASC
    ;;
  refused_name | wildcard_name)
    # A name DOS refuses names nothing: no first area directory on either.
    run_board "$case_name" MORVELTI
    compare_runs "$case_name"
    expect_status "$case_name" 2
    ;;
  unattended_*)
    # The unattended run the README gives: examples/unattended/dosbox.conf as
    # shipped (but for its mount path), calling NIGHTLY.BAT, which keeps the
    # report and the ERRORLEVEL in files.
    name=${case_name#unattended_}
    drive=$work/drive
    mkdir -p "$drive/EZY"
    cp -R "$boards/$name/board/." "$drive/EZY/"
    cp "$dos_build/MORVELTI.COM" "$drive/EZY/"
    cp "$here/examples/unattended/NIGHTLY.BAT" "$drive/"
    sed "s|^mount c .*|mount c \"$drive\"|" "$here/examples/unattended/dosbox.conf" \
      > "$work/dosbox.conf"
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      timeout 60 dosbox -conf "$work/dosbox.conf" >/dev/null 2>&1 || fail "DOSBox ended with status $?"
    "$morvelti_boards" compare-dos --status MORVELTI.ERR --output MORVELTI.LOG "$drive/EZY" \
      "$boards" "$name" || failures=$((failures + 1))
    ;;
  150_areas)
    run_board 150_areas MORVELTI
    compare_runs 150_areas
    [ "$(header_count EZY/FILES/AREA1)" = 100 ] || fail "not 100 distinct header files"
    ;;
  long_title | spread_colours | full_texts)
    # Up to 32,768 bytes of values the DOS program runs as the others do, in
    # one text or spread over many.
    run_board "$case_name" MORVELTI
    compare_runs "$case_name"
    expect_status "$case_name" 0
    ;;
  over_texts)
    # One byte more is "Out of string space" before anything is written,
    # where the others hold 32,767 bytes a text.
    run_board over_texts MORVELTI
    [ "$(errorlevel_of "$work/dos")" = 1 ] || fail "ERRORLEVEL $(errorlevel_of "$work/dos"), expected 1"
    report_starts 'Out of string space in module MORVELTI at address'
    [ -z "$(find "$work/dos/EZY" -name 'FL0*.*')" ] || fail "header files were written"
    expect_status over_texts 0
    ;;
  memory_*)
    # Little memory: HOLDMEM leaves the next program N paragraphs (hex), of
    # which DOS takes a few for its environment. MORVELTI.COM needs 2041h,
    # its segment, the text memory and DOS's paragraph between them: with
    # 2040h left it cannot run, with 2051h it has 256 bytes to spare.
    paragraphs=${case_name#memory_}
    EXTRA_PROGRAM=HOLDMEM run_board example MORVELTI "HOLDMEM $paragraphs > HOLD.TXT"
    if [ "$paragraphs" = 2040 ]; then
      [ "$(errorlevel_of "$work/dos")" = 1 ] && [ "$(tr -d '\r' < "$work/dos/OUT.TXT")" = "Out of memory" ] &&
        [ -z "$(find "$work/dos/EZY" -name 'FL0*.*')" ] ||
        fail "ERRORLEVEL $(errorlevel_of "$work/dos"), output $(cat -v "$work/dos/OUT.TXT" "$work/dos/HOLD.TXT" 2>/dev/null)"
    else
      compare_runs example
    fi
    ;;
  figures)
    # The memory figures of the test build (MEMORY.TXT: the heap's peak, the
    # bytes of values and of the header file in the text memory): the long
    # texts take their own size beyond the segment, once each, and not a
    # byte more of the heap than the example board's.
    figure() { tr -d '\r' < "$work/$1.txt" 2>/dev/null | sed -n "s/^$2 //p"; }
    for name in example long_title spread_colours; do
      run_board "$name" SCRNDUMP
      cp "$work/dos/MEMORY.TXT" "$work/$name.txt" 2>/dev/null || fail "$name: no MEMORY.TXT"
      rm -rf "$work/dos"
    done
    for name in example long_title spread_colours; do
      values=$(head -n 22 "$boards/$name/board/MORVELTI.CFG" | tr -d '\r\n' | wc -c)
      header=$(stat -c %s "$boards/$name/posix/EZY/FILES/AREA1/FL00001.ASC")
      [ "$(figure "$name" heap)" = "$(figure example heap)" ] && [ "$(figure "$name" values)" = "$values" ] &&
        [ "$(figure "$name" header)" = "$header" ] ||
        fail "$name: $(tr '\r\n' '  ' < "$work/$name.txt"), expected heap $(figure example heap), values $values, header $header"
    done
    echo "DOS memory: heap peak $(figure example heap) bytes on every board measured;" \
      "$(figure long_title values) bytes of values held beyond the segment for the long title"
    ;;
  read_only)
    AS_OTHER_USER=1 run_board read_only MORVELTI
    compare_runs read_only
    expect_status read_only 1
    report_starts 'Path/File access error in line 1000 of module MORVELTI at address'
    [ "$(cat "$work/dos/EZY/FILES/AREA1/FL00003.ASC")" = $'old header\r' ] || fail "FL00003.ASC was changed"
    ;;
  leftovers)
    # At each pass start the DOS program drops a half-written replacement
    # and puts a whole one in its header file's place; the other hosts
    # replace in one step and leave such files alone.
    run_board leftovers MORVELTI
    files=$work/dos/EZY/FILES
    [ -z "$(find "$files" -name '*.$$$' -o -name '*.$OK')" ] ||
      fail "$(find "$files" -name '*.$$$' -o -name '*.$OK' | tr '\n' ' ')left"
    [ "$(cat "$files/AREA1/FL00009.ASC" 2>/dev/null)" = whole ] ||
      fail "FL00009.\$OK did not take the place of FL00009.ASC"
    cmp -s "$files/AREA2/FL00101.ASC" "$boards/example/posix/EZY/FILES/AREA2/FL00101.ASC" ||
      fail "FL00101.ASC is not the run's own header file"
    [ "$(errorlevel_of "$work/dos")" = 0 ] || fail "the DOS run did not end normally"
    ;;
  old_dos)
    # DOS before 3.3 (DOSBox's VER SET): the program says so and ends with 1.
    run_board example MORVELTI 'VER SET 3 20'
    [ "$(errorlevel_of "$work/dos")" = 1 ] &&
      [ "$(tr -d '\r' < "$work/dos/OUT.TXT")" = "MORVELTI needs DOS 3.3 or later." ] &&
      [ -z "$(find "$work/dos/EZY" -name 'FL0*.ASC')" ] ||
      fail "ERRORLEVEL $(errorlevel_of "$work/dos"), output $(cat -v "$work/dos/OUT.TXT")"
    ;;
  screen_*)
    name=${case_name#screen_}
    [ -d "$boards/$name" ] || { echo "no board $name" >&2; exit 2; }
    run_board "$name" SCRNDUMP
    "$morvelti_boards" compare-screen "$work/dos/SCREEN.BIN" "$boards" "$name" ||
      failures=$((failures + 1))
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

if [ "$failures" != 0 ]; then
  echo "DOSBox $case_name: $failures failed"
  exit 1
fi
echo "DOSBox $case_name: passed"
