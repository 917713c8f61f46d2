#!/usr/bin/env bash
# MORVELTI.COM on a real DOS kernel: FreeDOS under qemu (TCG), with the
# board on a floppy as drive B:, keys typed through qemu's monitor.
#   scripts/freedos_tests.sh DOS_BUILD POSIX_PROGRAM
# Each case checks the interrupt vectors 09h, 15h, 1Bh, 23h and 24h before and
# after the program, then presses Ctrl+Break while a second program
# (BRKWAIT.COM, which fills the memory the program had with HLT) waits for
# a key: a vector left pointing into the program stops the machine there.
#   write_protected  the board on a write-protected floppy: "Permission
#                    denied", line 1000, ERRORLEVEL 1, nothing written
#   num_lock, pause  Ctrl+Num Lock or Pause holds the file-area count on
#                    the screen; a key resumes the run, which ends whole
#   pause_break      Ctrl+Break while paused only resumes the run
#   ctrl_break       "*Break*" and ERRORLEVEL 3
#   ctrl_c           Ctrl+C neither stops the run nor shows on the screen
#   ending_*         each ending of the runtime, forced by ENDTEST.COM: its
#                    report and status, the vectors as they were
#   hosttest         HOSTTEST.COM, the clock across midnight included
#   low_memory       too little memory at start: "Out of memory", status 1
#   deep_path        a relative BasePath deep in the tree: its header file
#                    paths over 129 bytes once completed give "Bad file
#                    name", as the POSIX program's do; at 129 they fit
# FREEDOS_CASES names the cases to run (all of them when unset); CTest runs
# one a test (freedos.machine.CASE). Without qemu, mtools or the FreeDOS
# image (MORVELTI_FREEDOS_IMAGE) the tests are skipped with exit status 77.
set -euo pipefail

dos_build=$(cd "$1" && pwd)
posix=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
export FREEDOS_IMAGE=${MORVELTI_FREEDOS_IMAGE:-$here/../shared/freedos/freedos144.img.gz}
# shellcheck source=tests/freedos/freedos_machine.sh
source "$here/tests/freedos/freedos_machine.sh"
if ! freedos_have_tools; then
  echo "FreeDOS tests: SKIPPED (needs qemu-system-i386, mtools, mkfs.fat and MORVELTI_FREEDOS_IMAGE)"
  exit 77
fi
for f in MORVELTI.COM ENDTEST.COM HOSTTEST.COM; do
  [ -f "$dos_build/$f" ] || { echo "$dos_build/$f is missing: make dos" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-freedos.XXXXXX")
trap '[ -n "${FREEDOS_KEEP:-}" ] || rm -rf "$work"' EXIT
freedos_build_tools "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

config_with_base() {
  { printf '%s\r\n' "$1"; tail -n +2 "$here/examples/board/MORVELTI.CFG"; } > MORVELTI.CFG
}

# A board of AREAS area directories of 100 file areas each, in the current
# directory.
big_board() {
  local a i
  config_with_base 'EZY\FILES\'
  for a in $(seq 1 "$1"); do
    mkdir -p "EZY/FILES/AREA$a"
    for i in $(seq -w 1 100); do touch "EZY/FILES/AREA$a/FLT0$a$i.BBS"; done
  done
}

# RUN.BAT on B: runs COMMAND (standard output to A:\OUT.TXT) between two
# copies of the vectors, writes the ERRORLEVEL to A:\RC.TXT, says RAN on
# COM1, and runs BRKWAIT with its output on COM1.
write_batch() {
  local command=$1
  {
    printf '@ECHO OFF\n'
    [ -z "${PRELUDE:-}" ] || printf '%s\n' "$PRELUDE"
    printf 'A:\\VECTORS > A:\\BEFORE.BIN\nECHO GO > COM1\n%s > A:\\OUT.TXT\n' "$command"
    "$here/scripts/errorlevel_chain.sh" 'A:\RC.TXT'
    printf 'A:\\VECTORS > A:\\AFTER.BIN\nECHO RAN > COM1\nA:\\BRKWAIT > COM1\n'
  } | freedos_crlf > RUN.BAT
}

# Case NAME: its directory holds board/ (drive B:'s files); a machine is
# prepared and started (READONLY=1 for a write-protected B:).
start_case() {
  local name=$1 dir=$work/$1
  freedos_prepare "$dir"
  mcopy -o -i "$dir/a.img" "$work/POWEROFF.COM" "$work/VECTORS.COM" "$work/BRKWAIT.COM" \
    "$work/KEEPMEM.COM" ::/
  mcopy -s -i "$dir/b.img" "$dir/board/"* ::/
  freedos_start "$dir" "${READONLY:-0}"
}

# After RAN: Ctrl+Break while BRKWAIT waits, then Enter, then the end.
finish_case() {
  local name=$1 dir=$work/$1
  if freedos_wait_serial "$dir" READY 120; then
    freedos_key "$dir" ctrl-pause
    sleep 0.5
    freedos_key "$dir" ret
  fi
  freedos_wait_end "$dir" 30 || fail "$name: the machine did not power off"
  mcopy -n -i "$dir/a.img" ::/OUT.TXT ::/RC.TXT ::/BEFORE.BIN ::/AFTER.BIN "$dir/" 2>/dev/null || true
  freedos_get "$dir"
  grep -aq BREAK-OK "$dir/serial.log" ||
    fail "$name: Ctrl+Break after the program did not reach a sane second program"
  [ -s "$dir/BEFORE.BIN" ] && cmp -s "$dir/BEFORE.BIN" "$dir/AFTER.BIN" ||
    fail "$name: the vectors changed: $(od -An -tx2 "$dir/BEFORE.BIN" 2>/dev/null) / $(od -An -tx2 "$dir/AFTER.BIN" 2>/dev/null)"
}

rc_of() { tr -d '\r\n ' < "$work/$1/RC.TXT" 2>/dev/null || echo none; }
out_of() { tr -d '\r' < "$work/$1/OUT.TXT" 2>/dev/null | sed '/^$/d'; }
header_count() { find "$work/$1/out" -name 'FL0*.ASC' | wc -l; }

# The screen's text, 25 lines, from qemu's copy of the text memory.
screen_text() {
  local dir=$1
  rm -f "$dir/screen.bin"
  freedos_monitor "$dir" "pmemsave 0xb8000 4000 screen.bin"
  for _ in $(seq 50); do [ -s "$dir/screen.bin" ] && [ "$(stat -c %s "$dir/screen.bin")" = 4000 ] && break; sleep 0.1; done
  od -An -v -tu1 "$dir/screen.bin" | tr -s ' ' '\n' | grep -v '^$' | awk 'NR % 2 == 1' |
    awk '{ printf "%c", ($1 >= 32 && $1 < 127) ? $1 : 46; if (NR % 80 == 0) printf "\n" }'
}

# The number on the panel's "WORKING ON FILE AREA:" line, or nothing.
working_on() { screen_text "$1" | sed -n 's/.*WORKING ON FILE AREA: *\([0-9]*\).*/\1/p' | head -n 1; }

echo "FreeDOS tests: $(date -u +%T) start"

# --- The cases: each runs in the background. --------------------------------

case_write_protected() {
  local name=write_protected dir=$work/write_protected
  mkdir -p "$dir/board" && cd "$dir/board"
  cp -R "$here/examples/board/." . && cp "$dos_build/MORVELTI.COM" .
  write_batch MORVELTI
  READONLY=1 start_case $name
  finish_case $name
  [ "$(rc_of $name)" = 1 ] || fail "$name: ERRORLEVEL $(rc_of $name), expected 1"
  [[ "$(out_of $name)" =~ ^Permission\ denied\ in\ line\ 1000\ of\ module\ MORVELTI\ at\ address\ [0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
    fail "$name: the report is '$(out_of $name)'"
  [ "$(header_count $name)" = 0 ] || fail "$name: header files were written"
}

# KEY pauses the run; the count on the panel stands still for 2 s; RESUME
# (a key, or Ctrl+Break) goes on with it, and the run ends whole.
pause_case() {
  local name=$1 key=$2 resume=$3 dir=$work/$1 first second third
  mkdir -p "$dir/board" && cd "$dir/board"
  big_board 3 && cp "$dos_build/MORVELTI.COM" .
  write_batch MORVELTI
  start_case "$name"
  freedos_wait_serial "$dir" GO 60 || fail "$name: the run did not start"
  sleep 4
  freedos_key "$dir" "$key"
  sleep 1
  first=$(working_on "$dir")
  sleep 2
  second=$(working_on "$dir")
  freedos_key "$dir" "$resume"
  sleep 2
  third=$(working_on "$dir")
  [ -n "$first" ] && [ "$first" = "$second" ] && [ "$first" -lt 100 ] ||
    fail "$name: the count went on while paused: $first, then $second"
  [ -n "$third" ] && [ "$third" != "$second" ] || grep -aq RAN "$dir/serial.log" ||
    fail "$name: the count stood still after $resume: $second, then $third"
  finish_case "$name"
  [ "$(rc_of "$name")" = 0 ] && [ "$(header_count "$name")" = 300 ] ||
    fail "$name: ERRORLEVEL $(rc_of "$name"), $(header_count "$name") of 300 header files"
}

case_num_lock() { pause_case num_lock ctrl-num_lock a; }
case_pause() { pause_case pause pause ret; }
case_pause_break() { pause_case pause_break pause ctrl-pause; }

case_ctrl_break() {
  local name=ctrl_break dir=$work/ctrl_break
  mkdir -p "$dir/board" && cd "$dir/board"
  big_board 3 && cp "$dos_build/MORVELTI.COM" .
  write_batch MORVELTI
  start_case $name
  freedos_wait_serial "$dir" GO 60 || fail "$name: the run did not start"
  sleep 4
  freedos_key "$dir" ctrl-pause
  finish_case $name
  [ "$(rc_of $name)" = 3 ] || fail "$name: ERRORLEVEL $(rc_of $name), expected 3"
  [ "$(tr -d '\r\n' < "$dir/OUT.TXT")" = "*Break*" ] || fail "$name: output '$(cat -v "$dir/OUT.TXT")'"
  local count
  count=$(header_count $name)
  [ "$count" -gt 0 ] && [ "$count" -lt 300 ] || fail "$name: $count header files"
}

case_ctrl_c() {
  local name=ctrl_c dir=$work/ctrl_c
  mkdir -p "$dir/board" && cd "$dir/board"
  big_board 2 && cp "$dos_build/MORVELTI.COM" .
  write_batch MORVELTI
  start_case $name
  freedos_wait_serial "$dir" GO 60 || fail "$name: the run did not start"
  sleep 3
  freedos_key "$dir" ctrl-c ctrl-c
  freedos_wait_serial "$dir" RAN 120 || true
  local screen
  screen=$(screen_text "$dir")
  finish_case $name
  [ "$(rc_of $name)" = 0 ] && [ "$(header_count $name)" = 200 ] ||
    fail "$name: ERRORLEVEL $(rc_of $name), $(header_count $name) of 200 header files"
  ! grep -q '\^C' <<< "$screen" || fail "$name: ^C on the screen"
}

# ENDTEST WORD: the ending, its status and its report (a pattern).
ending_case() {
  local word=$1 status=$2 report=$3 name=ending_$1 dir=$work/ending_$1
  mkdir -p "$dir/board" && cd "$dir/board"
  cp -R "$here/examples/board/." . && cp "$dos_build/ENDTEST.COM" .
  write_batch "ENDTEST $word"
  start_case "$name"
  finish_case "$name"
  [ "$(rc_of "$name")" = "$status" ] || fail "$name: ERRORLEVEL $(rc_of "$name"), expected $status"
  [[ "$(out_of "$name")" =~ ^$report$ ]] || fail "$name: output '$(out_of "$name")'"
}

# A relative BasePath that goes down and up again (SUB00001\..\, three
# times, and EXTRA), from a current directory seven levels deep (63 bytes,
# near DOS's limit): DOS resolves it to a path it can reach, but each
# header file's path, completed with drive and current directory, is 129
# bytes, or 131 with EXTRA ".\". The POSIX program, on the same tree as
# drive C, must give the same files, report and status.
deep_path_case() {
  local name=$1 extra=$2 dir=$work/$1 cwd base
  cwd=$(printf 'DIR0000%d/' 1 2 3 4 5 6 7)
  base="EZY\\FILES\\SUB00001\\..\\SUB00001\\..\\SUB00001\\..\\$extra"
  mkdir -p "$dir/board/$cwd" && cd "$dir/board/$cwd"
  config_with_base "$base"
  mkdir -p EZY/FILES/SUB00001 EZY/FILES/AREA1
  touch EZY/FILES/AREA1/FLT00001.BBS EZY/FILES/AREA1/FLT00002.BBS
  cp -R "$dir/board" "$dir/posix"
  (cd "$dir/posix/$cwd" && MORVELTI_DRIVE_C="$dir/posix" "$posix" > "$dir/posix.out" < /dev/null;
   echo $? > "$dir/posix.status") || true
  cd "$dir/board"
  cp "$dos_build/MORVELTI.COM" .
  PRELUDE="CD \\$(tr / '\\' <<< "${cwd%/}")" write_batch 'B:\MORVELTI'
  start_case "$name"
  finish_case "$name"
  [ "$(rc_of "$name")" = "$(cat "$dir/posix.status")" ] ||
    fail "$name: ERRORLEVEL $(rc_of "$name"), POSIX exit status $(cat "$dir/posix.status")"
  cmp -s "$dir/OUT.TXT" "$dir/posix.out" ||
    fail "$name: output $(cat -v "$dir/OUT.TXT") / POSIX $(cat -v "$dir/posix.out")"
  [ "$(header_count "$name")" = "$(find "$dir/posix" -name 'FL0*.ASC' | wc -l)" ] ||
    fail "$name: $(header_count "$name") header files, POSIX $(find "$dir/posix" -name 'FL0*.ASC' | wc -l)"
}

case_deep_path() {  # 131 bytes completed: "Bad file name"
  deep_path_case deep_path '.\'
  grep -aq '^Bad file name in line 1000 ' "$work/deep_path/OUT.TXT" ||
    fail "deep_path: no Bad file name: $(cat -v "$work/deep_path/OUT.TXT")"
}
case_deep_path_fits() {  # 129 bytes: written
  deep_path_case deep_path_fits ''
  [ "$(header_count deep_path_fits)" = 2 ] || fail "deep_path_fits: $(header_count deep_path_fits) header files"
}

# Too little memory at start (KEEPMEM.COM leaves about 60 KiB): "Out of
# memory" alone, status 1, before the program has taken anything.
case_low_memory() {
  local name=low_memory dir=$work/low_memory
  mkdir -p "$dir/board" && cd "$dir/board"
  cp -R "$here/examples/board/." . && cp "$dos_build/MORVELTI.COM" .
  PRELUDE='A:\KEEPMEM' write_batch MORVELTI
  start_case $name
  finish_case $name
  [ "$(rc_of $name)" = 1 ] && [ "$(out_of $name)" = "Out of memory" ] ||
    fail "$name: ERRORLEVEL $(rc_of $name), output '$(out_of $name)'"
  [ "$(header_count $name)" = 0 ] || fail "$name: header files were written"
}

# HOSTTEST.COM on this kernel and BIOS, which, unlike DOSBox's, goes back to
# 0 at midnight from a count the test sets.
case_hosttest() {
  local name=hosttest dir=$work/hosttest line
  mkdir -p "$dir/board" && cd "$dir/board"
  cp "$dos_build/HOSTTEST.COM" .
  write_batch HOSTTEST
  start_case $name
  finish_case $name
  line=$(out_of $name | tail -n 1)
  [ "$(rc_of $name)" = 0 ] && [[ $line =~ ^[0-9]+\ passed,\ 0\ failed$ ]] ||
    fail "$name: ERRORLEVEL $(rc_of $name), output: $(out_of $name)"
  ! grep -aq 'SKIP: this BIOS does not go back' "$dir/OUT.TXT" ||
    fail "$name: the clock was not tried across midnight"
  echo "FreeDOS HOSTTEST: $line"
}

address='at address [0-9A-F]{4}:[0-9A-F]{4}'
case_ending_exit() { ending_case EXIT 7 ''; }
case_ending_abort() { ending_case ABORT 1 "Unprintable error in module MORVELTI $address"; }
case_ending_pure() { ending_case PURE 1 "Unprintable error in module MORVELTI $address"; }
case_ending_heap() { ending_case HEAP 1 "Unprintable error in module MORVELTI $address"; }
case_ending_memory() { ending_case MEMORY 1 "Out of memory in module MORVELTI $address"; }
case_ending_atexit() { ending_case ATEXIT 1 "Unprintable error in module MORVELTI $address"; }
case_ending_space() { ending_case SPACE 1 "Out of string space in module MORVELTI $address"; }

cases=(${FREEDOS_CASES:-hosttest write_protected deep_path deep_path_fits low_memory num_lock pause pause_break ctrl_break ctrl_c
       ending_exit ending_abort ending_pure ending_heap ending_memory ending_atexit ending_space})
# A few machines at a time: each keeps one processor busy.
parallel=${FREEDOS_PARALLEL:-4}
pids=()
for name in "${cases[@]}"; do
  (failures=0; "case_$name"; exit "$failures") > "$work/$name.log" 2>&1 &
  pids+=($!)
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 0.5; done
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failures=$((failures + 1))
  cat "$work/${cases[$i]}.log"
done

echo "FreeDOS tests: $(date -u +%T) ${#cases[@]} cases run, $failures failed"
[ "$failures" = 0 ]
