#!/usr/bin/env bash
# make test-dos: MORVELTI.COM and its host layer tested inside a headless
# DOSBox.
#   scripts/dos_tests.sh DOS_BUILD POSIX_PROGRAM
# 1. HOSTTEST.COM, the DOS host layer's own tests: its last line must read
#    "N passed, 0 failed" and its ERRORLEVEL must be 0.
# 2. The same boards run by MORVELTI.COM in DOSBox and by the POSIX program
#    on the host: the files written (names and bytes), the report on
#    standard output and the ERRORLEVEL against the exit status must agree,
#    or differ exactly as the README's DOS section says.
# 3. The text screen at the end of a run (SCRNDUMP.COM, the test build that
#    copies B800:0000 to SCREEN.BIN) against the POSIX program's screen
#    model for the same board (morvelti-screen).
# Every DOSBox runs under timeout, all of them at once.
set -euo pipefail

dos_build=$(cd "$1" && pwd)
posix=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
screen_model=$(dirname "$posix")/morvelti-screen
here=$(cd "$(dirname "$0")/.." && pwd)
run_dosbox=$here/scripts/dosbox_run.sh

command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 1; }
for f in MORVELTI.COM SCRNDUMP.COM HOSTTEST.COM HOLDMEM.COM; do
  [ -f "$dos_build/$f" ] || { echo "$dos_build/$f is missing: make dos" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-dos.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# RUN.BAT in DIR: runs PROGRAM with standard output in OUT.TXT and writes
# its ERRORLEVEL to RC.TXT. "IF ERRORLEVEL n" holds for n and above, so
# the chain descends; a plain "IF ERRORLEVEL n ECHO n> RC.TXT" would not
# do, as DOSBox's shell makes the file even when the condition is false.
# A line in BATCH_PRELUDE comes first (a DOS command that sets the scene).
write_batch() {
  local dir=$1 program=$2 i
  {
    printf '@ECHO OFF\r\n'
    [ -z "${BATCH_PRELUDE:-}" ] || printf '%s\r\n' "$BATCH_PRELUDE"
    printf '%s > OUT.TXT\r\n' "$program"
    for i in $(seq 255 -1 1); do printf 'IF ERRORLEVEL %d GOTO E%d\r\n' "$i" "$i"; done
    printf 'ECHO 0> RC.TXT\r\nGOTO END\r\n'
    for i in $(seq 255 -1 1); do printf ':E%d\r\nECHO %d> RC.TXT\r\nGOTO END\r\n' "$i" "$i"; done
    printf ':END\r\n'
  } > "$dir/RUN.BAT"
}

errorlevel_of() { tr -d '\r\n ' < "$1/RC.TXT" 2>/dev/null || echo none; }

# --- Boards: each function fills the directory it is given. ---------------

crlf() { printf '%s\r\n' "$@"; }

config_with_base() {  # MORVELTI.CFG of the example board with another BasePath
  { crlf "$1"; tail -n +2 "$here/examples/board/MORVELTI.CFG"; } > MORVELTI.CFG
}

board_example() { cp -R "$here/examples/board/." .; }

board_lower_case() {  # directories, counted files and BasePath in small letters
  mkdir -p ezy/files/area1 ezy/files/area2
  touch ezy/files/area1/flt00001.bbs ezy/files/area1/Flt00002.Bbs ezy/files/area2/flt00101.bbs
  config_with_base 'ezy\files\'
}

board_lower_case_header() {  # an existing header file named in small letters
  board_lower_case
  printf 'old header\r\n' > ezy/files/area1/fl00001.asc
}

board_long_names() {  # names without an 8.3 form: DOSBox shows their aliases
  mkdir -p EZY/FILES/AREA1
  touch EZY/FILES/AREA1/FLT00001.BBS EZY/FILES/AREA1/FLT00002.BBS \
    EZY/FILES/AREA1/FLT_with_a_long_name.BBS EZY/FILES/AREA1/Flt-Mixed-Case-Name.bbs
  config_with_base 'EZY\FILES\'
}

board_no_area1() {
  mkdir -p EZY/FILES/OTHER
  config_with_base 'EZY\FILES\'
}

board_no_config() { mkdir -p EZY/FILES/AREA1; touch EZY/FILES/AREA1/FLT00001.BBS; }

board_directory_header() {  # a directory where pass 2 writes its first header
  mkdir -p EZY/FILES/AREA1 EZY/FILES/AREA2/FL00101.ASC
  touch EZY/FILES/AREA1/FLT00001.BBS EZY/FILES/AREA2/FLT00101.BBS EZY/FILES/AREA2/FLT00102.BBS
  config_with_base 'EZY\FILES\'
}

board_drive_letter() {  # drive C: is the board's directory on both
  board_example
  config_with_base 'C:\EZY\FILES\'
}

board_150_areas() {  # names go round above 100
  mkdir -p EZY/FILES/AREA1
  local i
  for i in $(seq -w 1 150); do touch "EZY/FILES/AREA1/FLT00$i.BBS"; done
  config_with_base 'EZY\FILES\'
}

# The DOS program holds 32,768 bytes of configuration values in all, in its
# memory beyond its segment. title_text N: a SystemTitle of N bytes.
title_text() { head -c "$1" /dev/zero | tr '\0' T; }

board_long_title() {  # 30,000 bytes of values in one text
  board_example
  { crlf 'EZY\FILES\' "$(title_text 30000)"; tail -n +3 "$here/examples/board/MORVELTI.CFG"; } \
    > MORVELTI.CFG
}

board_long_colours() {  # 30,000 bytes spread over the twenty colour codes,
  board_example         # each a colour with 375 more colour codes after it
  local n i code value
  { crlf 'EZY\FILES\' 'THE LAST OUTPOST BBS'
    for n in $(seq 3 22); do
      code=$(printf '%02X' $((n % 16)))
      value=$code
      for i in $(seq 375); do value+=$'\x0b'b$code; done
      crlf "$value"
    done; } > MORVELTI.CFG
}

board_full_texts() {  # exactly 32,768 bytes: 10 of BasePath, 40 of colour codes
  board_example
  { crlf 'EZY\FILES\' "$(title_text 32718)"; tail -n +3 "$here/examples/board/MORVELTI.CFG"; } \
    > MORVELTI.CFG
}

board_over_texts() {  # one byte more than the DOS program holds
  board_example
  { crlf 'EZY\FILES\' "$(title_text 32719)"; tail -n +3 "$here/examples/board/MORVELTI.CFG"; } \
    > MORVELTI.CFG
}

board_read_only() {  # a read-only header file where pass 1 writes its third
  board_example
  printf 'old header\r\n' > EZY/FILES/AREA1/FL00003.ASC
  chmod 0444 EZY/FILES/AREA1/FL00003.ASC
}

board_leftovers() {  # what a DOS run that ended in the middle leaves
  board_example
  printf 'half' > 'EZY/FILES/AREA1/FL00002.$$$'
  printf 'whole' > 'EZY/FILES/AREA1/FL00009.$OK'
  printf 'whole' > 'EZY/FILES/AREA2/FL00101.$OK'
}

cases=(example lower_case lower_case_header long_names no_area1 no_config
       directory_header drive_letter 150_areas long_title long_colours full_texts
       over_texts leftovers read_only)
screens=(example no_area1 directory_header 150_areas long_title long_colours)

# DOSBox shows a host file it may not write as read-only; as root it may
# write every file, so the runs of read_only are another user's, here and
# on the host.
as_other_user=()
if [ "$(id -u)" = 0 ]; then
  as_other_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod 0755 "$work"
  # The other user may not reach the build tree: it runs a copy.
  cp "$posix" "$work/morvelti"
  chmod 0755 "$work/morvelti"
  posix=$work/morvelti
fi

# --- Run everything: DOSBox in the background, the POSIX program here. ----

pids=()
start_dosbox() {  # DIR PROGRAM [COMMAND PREFIX]
  local dir=$1 program=$2
  shift 2
  write_batch "$dir" "$program"
  HOME=$dir "$@" "$run_dosbox" "$dir" RUN.BAT &
  pids+=($!)
}

mkdir -p "$work/host"
cp "$dos_build/HOSTTEST.COM" "$work/host/"
start_dosbox "$work/host" HOSTTEST

for name in "${cases[@]}"; do
  mkdir -p "$work/$name/dos" "$work/$name/posix"
  (cd "$work/$name/dos" && "board_$name")
  cp -R "$work/$name/dos/." "$work/$name/posix/"
  cp "$dos_build/MORVELTI.COM" "$work/$name/dos/"
  prefix=()
  if [ "$name" = read_only ] && [ ${#as_other_user[@]} -gt 0 ]; then
    prefix=("${as_other_user[@]}")
    chown -R nobody "$work/$name"
  fi
  start_dosbox "$work/$name/dos" MORVELTI "${prefix[@]}"
  status=0
  (cd "$work/$name/posix" &&
    MORVELTI_DRIVE_C="$work/$name/posix" "${prefix[@]}" "$posix" > OUT.TXT < /dev/null) || status=$?
  echo "$status" > "$work/$name/posix.status"
done

# DOS before 3.3 (DOSBox's VER SET): the program says so and ends with 1.
mkdir -p "$work/old_dos"
(cd "$work/old_dos" && board_example)
cp "$dos_build/MORVELTI.COM" "$work/old_dos/"
BATCH_PRELUDE='VER SET 3 20' start_dosbox "$work/old_dos" MORVELTI

# Little memory: HOLDMEM leaves the next program N paragraphs (hex), of
# which DOS takes a few for its environment. MORVELTI.COM needs 2041h, its
# segment, the text memory and DOS's paragraph between them: with 2040h
# left it cannot run, with 2051h it has 256 bytes to spare for DOS.
memory_cases=(2040 2051)
for paragraphs in "${memory_cases[@]}"; do
  mkdir -p "$work/memory_$paragraphs"
  (cd "$work/memory_$paragraphs" && board_example)
  cp "$dos_build/MORVELTI.COM" "$dos_build/HOLDMEM.COM" "$work/memory_$paragraphs/"
  BATCH_PRELUDE="HOLDMEM $paragraphs > HOLD.TXT" start_dosbox "$work/memory_$paragraphs" MORVELTI
done

for name in "${screens[@]}"; do
  mkdir -p "$work/screen_$name/dos" "$work/screen_$name/posix"
  (cd "$work/screen_$name/dos" && "board_$name")
  cp -R "$work/screen_$name/dos/." "$work/screen_$name/posix/"
  cp "$dos_build/SCRNDUMP.COM" "$work/screen_$name/dos/"
  start_dosbox "$work/screen_$name/dos" SCRNDUMP
  (cd "$work/screen_$name/posix" && "$screen_model" SCREEN.BIN > OUT.TXT < /dev/null) || true
done

for pid in "${pids[@]}"; do wait "$pid" || fail "DOSBox run $pid ended with status $?"; done

# --- Checks. ----------------------------------------------------------------

host_line=$(tr -d '\r' < "$work/host/OUT.TXT" | tail -n 1)
if [ "$(errorlevel_of "$work/host")" != 0 ] || ! [[ $host_line =~ ^[0-9]+\ passed,\ 0\ failed$ ]]; then
  fail "HOSTTEST: ERRORLEVEL $(errorlevel_of "$work/host"), output:"
  sed 's/^/    /' "$work/host/OUT.TXT"
fi
grep -a '^SKIP' "$work/host/OUT.TXT" | tr -d '\r' | sed 's/^/HOSTTEST /' || true
echo "HOSTTEST: $host_line"

# The files under a board with what they hold, one line each, without the
# files of the test itself, nor the POSIX program's lock files, which DOS
# (one program at a time) has no use for; names in capitals with FOLD=1.
listing() {
  (cd "$1" && find . -mindepth 1 ! -name RUN.BAT ! -name RC.TXT ! -name OUT.TXT \
      ! -name MORVELTI.COM ! -name SCRNDUMP.COM ! -name .morvelti-lock |
    while read -r path; do
      if [ -d "$path" ]; then echo "$path/"; else echo "$path $(md5sum < "$path" | cut -c1-32)"; fi
    done) | if [ "${FOLD:-0}" = 1 ]; then tr a-z A-Z; else cat; fi | LC_ALL=C sort
}

compare_runs() {  # NAME: the two runs must agree in every respect
  local name=$1 dos=$work/$1/dos posix=$work/$1/posix
  local dos_status posix_status
  dos_status=$(errorlevel_of "$dos")
  posix_status=$(cat "$work/$name.status" 2>/dev/null || cat "$work/$name/posix.status")
  [ "$dos_status" = "$posix_status" ] ||
    fail "$name: ERRORLEVEL $dos_status, POSIX exit status $posix_status"
  cmp -s "$dos/OUT.TXT" "$posix/OUT.TXT" ||
    fail "$name: standard output differs: $(cat -v "$dos/OUT.TXT") / $(cat -v "$posix/OUT.TXT")"
  diff <(listing "$dos") <(listing "$posix") > "$work/$name.diff" ||
    fail "$name: files differ:$(sed 's/^/\n    /' "$work/$name.diff")"
}

expect_status() {  # NAME STATUS
  [ "$(cat "$work/$1/posix.status")" = "$2" ] ||
    fail "$1: POSIX exit status $(cat "$work/$1/posix.status"), expected $2"
}

has_file() { [ -f "$1" ] || fail "missing: ${1#$work/}"; }

compare_runs example
expect_status example 0
has_file "$work/example/dos/EZY/FILES/AREA3/FL00204.ASC"

compare_runs lower_case
has_file "$work/lower_case/dos/ezy/files/area2/FL00101.ASC"

# DOS removes the old file and renames the new one into place, and DOSBox
# gives the new entry DOS's capitals; the emulation keeps the host's name.
FOLD=1 compare_runs lower_case_header
has_file "$work/lower_case_header/dos/ezy/files/area1/FL00001.ASC"
has_file "$work/lower_case_header/posix/ezy/files/area1/fl00001.asc"

# DOSBox counts the long names by their aliases; the POSIX program does not
# see names without an 8.3 form.
dos_count=$(find "$work/long_names/dos/EZY/FILES/AREA1" -name 'FL0*.ASC' | wc -l)
posix_count=$(find "$work/long_names/posix/EZY/FILES/AREA1" -name 'FL0*.ASC' | wc -l)
[ "$dos_count" = 4 ] && [ "$posix_count" = 2 ] ||
  fail "long_names: $dos_count header files on DOS (expected 4), $posix_count on POSIX (expected 2)"
[ "$(errorlevel_of "$work/long_names/dos")" = 0 ] && cmp -s "$work/long_names/dos/OUT.TXT" /dev/null ||
  fail "long_names: the DOS run did not end normally"

compare_runs no_area1
expect_status no_area1 2

compare_runs no_config
expect_status no_config 1
grep -aq '^File not found in module MORVELTI at address' "$work/no_config/dos/OUT.TXT" ||
  fail "no_config: no report of File not found"

compare_runs directory_header
expect_status directory_header 1
grep -aq '^Path/File access error in line 3000 of module MORVELTI at address' \
  "$work/directory_header/dos/OUT.TXT" || fail "directory_header: no report of line 3000"
has_file "$work/directory_header/dos/EZY/FILES/AREA1/FL00001.ASC"

compare_runs drive_letter
has_file "$work/drive_letter/dos/EZY/FILES/AREA1/FL00001.ASC"

compare_runs 150_areas
[ "$(find "$work/150_areas/dos/EZY/FILES/AREA1" -name 'FL0*.ASC' | wc -l)" = 100 ] ||
  fail "150_areas: not 100 distinct header files"

# Up to 32,768 bytes of values the DOS program runs as the others do, in one
# text or spread over many; one byte more is "Out of string space" before
# anything is written, where the others hold 32,767 bytes a text.
for name in long_title long_colours full_texts; do
  compare_runs "$name"
  expect_status "$name" 0
done
over=$work/over_texts/dos
[ "$(errorlevel_of "$over")" = 1 ] &&
  grep -aq '^Out of string space in module MORVELTI at address' "$over/OUT.TXT" &&
  [ -z "$(find "$over/EZY" -name 'FL0*.*')" ] ||
  fail "over_texts: ERRORLEVEL $(errorlevel_of "$over"), output $(cat -v "$over/OUT.TXT")"
expect_status over_texts 0

compare_runs read_only
expect_status read_only 1
grep -aq '^Path/File access error in line 1000 of module MORVELTI at address' \
  "$work/read_only/dos/OUT.TXT" || fail "read_only: no report of line 1000"
[ "$(cat "$work/read_only/dos/EZY/FILES/AREA1/FL00003.ASC")" = $'old header\r' ] ||
  fail "read_only: FL00003.ASC was changed"

# At each pass start the DOS program drops a half-written replacement and
# puts a whole one in its header file's place; the other hosts replace in
# one step and leave such files alone.
leftovers=$work/leftovers/dos/EZY/FILES
[ -z "$(find "$leftovers" -name '*.$$$' -o -name '*.$OK')" ] ||
  fail "leftovers: $(find "$leftovers" -name '*.$$$' -o -name '*.$OK' | tr '\n' ' ')left"
[ "$(cat "$leftovers/AREA1/FL00009.ASC" 2>/dev/null)" = whole ] ||
  fail "leftovers: FL00009.\$OK did not take the place of FL00009.ASC"
cmp -s "$leftovers/AREA2/FL00101.ASC" "$work/example/dos/EZY/FILES/AREA2/FL00101.ASC" ||
  fail "leftovers: FL00101.ASC is not the run's own header file"
[ "$(errorlevel_of "$work/leftovers/dos")" = 0 ] || fail "leftovers: the DOS run did not end normally"

[ "$(errorlevel_of "$work/old_dos")" = 1 ] &&
  [ "$(tr -d '\r' < "$work/old_dos/OUT.TXT")" = "MORVELTI needs DOS 3.3 or later." ] &&
  [ -z "$(find "$work/old_dos/EZY" -name 'FL0*.ASC')" ] ||
  fail "old_dos: ERRORLEVEL $(errorlevel_of "$work/old_dos"), output $(cat -v "$work/old_dos/OUT.TXT")"

for name in "${screens[@]}"; do
  dos=$work/screen_$name/dos/SCREEN.BIN
  posix_screen=$work/screen_$name/posix/SCREEN.BIN
  if [ ! -f "$dos" ] || [ "$(stat -c %s "$dos")" != 4000 ]; then
    fail "screen $name: no 4000-byte SCREEN.BIN from SCRNDUMP.COM"
  elif ! cmp -s "$dos" "$posix_screen"; then
    fail "screen $name: cells differ from the POSIX screen model at $(cmp "$dos" "$posix_screen" | head -n 1)"
  fi
done

low=$work/memory_2040
[ "$(tr -d '\r' < "$low/HOLD.TXT" 2>/dev/null)" = "HOLDMEM: resident" ] &&
  [ "$(errorlevel_of "$low")" = 1 ] && [ "$(tr -d '\r' < "$low/OUT.TXT")" = "Out of memory" ] &&
  [ -z "$(find "$low/EZY" -name 'FL0*.*')" ] ||
  fail "memory 2040h: ERRORLEVEL $(errorlevel_of "$low"), output $(cat -v "$low/OUT.TXT" "$low/HOLD.TXT")"
enough=$work/memory_2051
[ "$(errorlevel_of "$enough")" = 0 ] &&
  diff <(listing "$enough/EZY") <(listing "$work/example/posix/EZY") > /dev/null ||
  fail "memory 2051h: ERRORLEVEL $(errorlevel_of "$enough"), output $(cat -v "$enough/OUT.TXT" "$enough/HOLD.TXT")"

# The memory figures of the test build (MEMORY.TXT: the heap's peak, the
# bytes of values and of the header file in the text memory): the long
# texts take their own size beyond the segment, once each, and not a byte
# more of the heap than the example board's.
figure() { tr -d '\r' < "$work/screen_$1/dos/MEMORY.TXT" 2>/dev/null | sed -n "s/^$2 //p"; }
values_size() {  # the 22 values of a board as this test wrote them, one per line
  head -n 22 "$work/screen_$1/posix/MORVELTI.CFG" | tr -d '\r\n' | wc -c
}
example_heap=$(figure example heap)
for name in example long_title long_colours; do
  header=$work/screen_$name/posix/EZY/FILES/AREA1/FL00001.ASC
  if [ -z "$(figure "$name" heap)" ]; then
    fail "memory $name: no MEMORY.TXT from SCRNDUMP.COM"
  elif [ "$(figure "$name" heap)" != "$example_heap" ] ||
      [ "$(figure "$name" values)" != "$(values_size "$name")" ] ||
      [ "$(figure "$name" header)" != "$(stat -c %s "$header")" ]; then
    fail "memory $name: $(tr '\r\n' '  ' < "$work/screen_$name/dos/MEMORY.TXT"), expected heap" \
      "$example_heap, values $(values_size "$name"), header $(stat -c %s "$header")"
  fi
done
echo "DOS memory: heap peak $example_heap bytes on every board measured;" \
  "$(figure long_title values) bytes of values held beyond the segment for the long title"

echo "DOS end-to-end: ${#cases[@]} boards run, 1 on too old a DOS, ${#memory_cases[@]} with little" \
  "memory, ${#screens[@]} screens compared, $failures failed"
[ "$failures" = 0 ]
