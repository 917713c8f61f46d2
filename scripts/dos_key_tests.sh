#!/usr/bin/env bash
# The keys of MORVELTI.COM in a DOSBox window on a virtual X display (Xvfb),
# typed with xdotool: scripts/dos_key_tests.sh CASE DOS_BUILD BOARDS, one
# case a run, each on an X server of its own; BOARDS is what morvelti-boards
# made (board keys: 600 header files in six areas):
# 1. prompt: a stop at the console shows the key prompt and waits; a key ends the
#    wait and the run ends with ERRORLEVEL 1, the report and the prompt on
#    the screen below the banner.
# 2. ctrl_c: Ctrl+C during a run has no effect: the run writes all its header files
#    and ends with ERRORLEVEL 0.
# 3. pause, ctrl_num_lock: Pause or Ctrl+Num Lock, which the program takes
#    itself: the run holds, with no more header files written, until a key,
#    then it goes on to its end.
# Ctrl+Break itself cannot be typed into DOSBox 0.74: its keyboard sends no
# key sequence that its BIOS takes for Ctrl+Break. HOSTTEST.COM raises INT
# 1Bh instead and checks that the break request is taken.
# Without dosbox, Xvfb or xdotool the case is skipped with exit status 77.
set -euo pipefail

case_name=$1
dos_build=$(cd "$2" && pwd)
boards=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in dosbox Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-dos-keys.XXXXXX")
# -noreset: by default the server resets when its last client leaves, and
# a DOSBox started during that reset cannot open the display.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 3> "$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The batch file that runs COMMAND and keeps its ERRORLEVEL in RC.TXT.
write_batch() {
  { printf '@ECHO OFF\n%s\n' "$2"; "$here/scripts/errorlevel_chain.sh" RC.TXT; } | sed 's/$/\r/'
}

# Waits up to 60 s for a file to appear.
wait_for() {
  local i
  for i in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}

# Waits up to 60 s for CONDITION (a shell command) to hold: a bound for a
# wait on a state, not the state itself.
wait_until() {
  local i
  for i in $(seq 600); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

# The DOSBox process that scripts/dosbox_run.sh started as RUNNER runs
# (the runner, then timeout, then DOSBox).
dosbox_process() {  # RUNNER
  local pid=$1 child i
  for i in $(seq 600); do
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = dosbox ]; then
      echo "$pid"
      return 0
    fi
    [ -e "/proc/$pid" ] || return 1
    child=$(awk '{ print $1 }' "/proc/$pid/task/$pid/children" 2>/dev/null)
    if [ -n "$child" ]; then pid=$child; else sleep 0.1; fi
  done
  return 1
}

# The processor time, user and system, PID has taken, in clock ticks.
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Types KEYS into the DOSBox window.
type_keys() {
  local window
  window=$(xdotool search --class dosbox | head -n 1)
  [ -n "$window" ] || return 1
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key "$@"
}

# The text of screen row ROW (1 to 25) in SCREEN.BIN, blanks at the end cut.
screen_row() {
  dd if="$1" bs=160 skip=$(($2 - 1)) count=1 status=none | od -An -v -tu1 |
    tr -s ' ' '\n' | grep -v '^$' | awk 'NR % 2 == 1' |
    while read -r byte; do printf "\\$(printf %03o "$byte")"; done |
    iconv -f CP437 -t UTF-8 | sed 's/ *$//'
}

case $case_name in
prompt)
# 1. The key prompt after a stop: no MORVELTI.CFG.
prompt=$work/prompt
mkdir -p "$prompt"
cp "$dos_build/SCRNDUMP.COM" "$prompt/"
write_batch "$prompt" SCRNDUMP > "$prompt/RUN.BAT"
SDL_VIDEODRIVER=x11 DOSBOX_TIMEOUT=90 "$here/scripts/dosbox_run.sh" "$prompt" RUN.BAT &
dosbox=$!
# Keys typed before the prompt are discarded, so type until the run ends.
for _ in $(seq 120); do
  [ -e "$prompt/RC.TXT" ] && break
  type_keys space 2>/dev/null || true
  sleep 0.5
done
wait "$dosbox" || true
if [ "$(tr -d '\r\n' < "$prompt/RC.TXT" 2>/dev/null)" != 1 ]; then
  fail "prompt: the run did not end with ERRORLEVEL 1 after a key"
elif ! [[ "$(screen_row "$prompt/SCREEN.BIN" 14)" =~ ^File\ not\ found\ in\ module\ MORVELTI\ at\ address\ [0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
     [ "$(screen_row "$prompt/SCREEN.BIN" 16)" != "Hit any key to return to system" ]; then
  fail "prompt: screen rows 14 and 16 are '$(screen_row "$prompt/SCREEN.BIN" 14)' and '$(screen_row "$prompt/SCREEN.BIN" 16)'"
fi
;;
ctrl_c|pause|ctrl_num_lock) ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac

# The board of 600 header files, slowed down to take seconds.
big_board() {
  cp -R "$boards/keys/board" "$1"
  cp "$dos_build/MORVELTI.COM" "$1/"
  write_batch "$1" 'MORVELTI > OUT.TXT' > "$1/RUN.BAT"
}
header_count() { find "$1/EZY" -name 'FL0*.ASC' | wc -l; }
run_big_board() {  # DIR: starts the run in the background
  SDL_VIDEODRIVER=x11 DOSBOX_CYCLES=1500 DOSBOX_TIMEOUT=120 \
    "$here/scripts/dosbox_run.sh" "$1" RUN.BAT &
  dosbox=$!
}
ended_whole() {  # DIR: ERRORLEVEL 0 and all 600 header files
  [ "$(tr -d '\r\n' < "$1/RC.TXT" 2>/dev/null)" = 0 ] && [ "$(header_count "$1")" = 600 ]
}

case $case_name in
ctrl_c)
# 2. Ctrl+C in the middle of the run.
ctrlc=$work/ctrlc
big_board "$ctrlc"
run_big_board "$ctrlc"
if wait_for "$ctrlc/EZY/FILES/AREA1/FL00001.ASC"; then
  type_keys ctrl+c ctrl+c || fail "ctrl+c: no DOSBox window to type into"
else
  fail "ctrl+c: the run wrote no header file"
fi
wait "$dosbox" || true
ended_whole "$ctrlc" ||
  fail "ctrl+c: ERRORLEVEL $(cat "$ctrlc/RC.TXT" 2>/dev/null), $(header_count "$ctrlc") of 600 header files"
;;
pause|ctrl_num_lock)

# 3. Pause or Ctrl+Num Lock, then a key. Held is measured in the
# emulator's own work, not in time on the clock: DOSBox runs a fixed number
# of cycles a millisecond, so the processor time it takes follows what it
# emulates, however busy the machine is. First the processor time of 20
# header files is taken, while the run goes; after the key the run is held
# when DOSBox has worked twice that long and not one more header file came.
key=Pause
[ "$case_name" = pause ] || key=ctrl+Num_Lock
pause=$work/pause
big_board "$pause"
run_big_board "$pause"
held=no
count_before=0
emulator=
if wait_for "$pause/EZY/FILES/AREA1/FL00001.ASC" && emulator=$(dosbox_process "$dosbox"); then
  start_count=$(header_count "$pause")
  start_ticks=$(ticks_of "$emulator")
  if wait_until "[ \$(header_count '$pause') -ge $((start_count + 20)) ]"; then
    per_twenty=$(($(ticks_of "$emulator") - start_ticks))
    [ "$per_twenty" -ge 10 ] || per_twenty=10
    if type_keys "$key"; then
      # The key is taken at the program's next look at the keyboard: a
      # file or two may come after it.
      for _ in $(seq 5); do
        count_before=$(header_count "$pause")
        ticks_before=$(ticks_of "$emulator")
        wait_until "[ \$(ticks_of $emulator) -ge $((ticks_before + 2 * per_twenty)) ]" || break
        if [ "$(header_count "$pause")" = "$count_before" ] && [ "$count_before" -lt 600 ] &&
           [ ! -e "$pause/RC.TXT" ]; then
          held=yes
          break
        fi
      done
    fi
  else
    fail "$key: the run did not write 20 header files"
  fi
fi
[ "$held" = yes ] || fail "$key: the run was not held"
type_keys a || true
wait "$dosbox" || true
ended_whole "$pause" ||
  fail "$key: after the key, ERRORLEVEL $(cat "$pause/RC.TXT" 2>/dev/null), $(header_count "$pause") of 600 header files"
;;
esac

echo "DOS key test $case_name under Xvfb: $failures failed"
[ "$failures" = 0 ]
