#!/usr/bin/env bash
# Runs one DOS command on a real DOS kernel: the FreeDOS boot floppy in
# qemu-system-i386 (TCG), with a board on a second floppy as drive B:. Every
# FreeDOS test runs its machine through this script.
#
#   scripts/freedos_run.sh [options] WORK
#
# Options:
#   --image FILE.img.gz   the FreeDOS boot floppy (or $MORVELTI_FREEDOS_IMAGE)
#   --probe FILE          PROBE.COM, the helper inside the machine (required)
#   --file FILE           copied to A:\ (repeatable), e.g. MORVELTI.COM
#   --board DIR           DIR's files and directories go onto B:\
#   --before LINE         a batch line run in B:\ before the command
#                         (repeatable), e.g. 'CD \DEEP' or 'A:\HOLDMEM 2040'
#   --command LINE        the command, its output to A:\OUT.TXT (default
#                         A:\MORVELTI)
#   --read-only-file PATH set the read-only attribute of B:\PATH ('/' or '\')
#   --write-protect       attach B: write-protected
#   --free BYTES          fill B: with FILLER.BIN until only BYTES are free
#   --key TEXT=KEY        when the text screen shows TEXT (an extended
#                         regular expression), send KEY (a name
#                         of qemu's sendkey: ctrl-pause, ctrl-num_lock, ret);
#                         repeatable, taken in order, each once
#   --while-running FILE  bash steps run (sourced) after the keys, while the
#                         command runs; they may call wait_screen TEXT,
#                         send_key KEY, read_screen NAME, read_memory ADDRESS
#                         LENGTH NAME (files in \$machine), screen_text FILE,
#                         wait_still SECONDS, wait_change NAME, command_ended
#                         and fail MESSAGE, and write into \$work
#   --timeout SECONDS     for the whole machine (default 180)
#
# The machine's batch file takes the vectors (PROBE V), runs the command,
# keeps its ERRORLEVEL (a descending IF ERRORLEVEL chain) and takes the
# vectors again; PROBE H then holds the machine while the text screen is
# read. Then PROBE B, a second program, fills the memory the command had
# with HLT and waits for the Ctrl+Break this script sends: a vector the
# command left pointing into its own memory stops the machine there, and
# the run fails. Last, PROBE P powers the machine off through APM; qemu is
# ended by its process id if the time runs out.
#
# What it leaves in WORK:
#   errorlevel       the command's ERRORLEVEL
#   out.txt          its standard output
#   screen.bin       the 80x25 text screen after it (character, attribute)
#   vectors.before   INT 09h, 15h, 1Bh, 23h and 24h before it, as PROBE V
#                    writes them
#   vectors.after    and after it
#   disk/            the files of B: after the run, read back with mtools
#   serial.log       what the machine wrote to COM1
#
# Exit status: 0 when the machine ran to its end and everything was read
# back; 1 when it did not (the reason on standard error); 77 when this
# machine lacks qemu, mtools, dosfstools or the boot floppy (a skip).
set -euo pipefail

skip() { echo "SKIP: $*" >&2; exit 77; }
fail() { echo "freedos_run: $*" >&2; exit 1; }

image=${MORVELTI_FREEDOS_IMAGE:-}
probe=
files=()
board=
before=()
command='A:\MORVELTI'
read_only_files=()
write_protect=
free=
keys=()
while_running=
timeout=180
while [ $# -gt 1 ]; do
  case $1 in
    --image) image=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    --file) files+=("$2"); shift 2 ;;
    --board) board=$2; shift 2 ;;
    --before) before+=("$2"); shift 2 ;;
    --command) command=$2; shift 2 ;;
    --read-only-file) read_only_files+=("$2"); shift 2 ;;
    --write-protect) write_protect=1; shift ;;
    --free) free=$2; shift 2 ;;
    --key) keys+=("$2"); shift 2 ;;
    --while-running) while_running=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    *) fail "unknown option $1" ;;
  esac
done
[ $# = 1 ] || fail "usage: freedos_run.sh [options] WORK"
work=$1

for tool in qemu-system-i386 mcopy mattrib mdir mkfs.fat gzip od awk; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (packages qemu-system-x86, mtools, dosfstools)"
done
[ -n "$image" ] && [ -f "$image" ] || skip "no FreeDOS boot floppy (--image or MORVELTI_FREEDOS_IMAGE): '${image}'"
[ -n "$probe" ] && [ -f "$probe" ] || fail "no PROBE.COM (--probe)"

mkdir -p "$work"
work=$(cd "$work" && pwd)
rm -rf "$work/disk" "$work/machine"
rm -f "$work"/{errorlevel,out.txt,screen.bin,vectors.before,vectors.after,serial.log}
machine=$work/machine
mkdir -p "$machine"

crlf() { sed 's/$/\r/'; }

# --- The boot floppy: a scratch copy with our CONFIG.SYS and AUTOEXEC.BAT.
gzip -dc "$image" > "$machine/a.img"
crlf > "$machine/CONFIG.SYS" <<'EOF'
SWITCHES=/N /F
FILES=30
BUFFERS=20
SHELL=A:\COMMAND.COM A:\ /E:1024 /P
EOF
{
  printf '%s\n' '@ECHO OFF' 'B:' 'CD \'
  [ "${#before[@]}" = 0 ] || printf '%s\n' "${before[@]}"
  printf '%s\n' 'A:\PROBE V > A:\VBEFORE.TXT' 'ECHO START> COM1'
  printf '%s > A:\\OUT.TXT\n' "$command"
  "$(dirname "$0")/errorlevel_chain.sh" 'A:\RC.TXT'
  printf '%s\n' 'A:\PROBE V > A:\VAFTER.TXT' 'ECHO RAN> COM1' 'A:\PROBE H' 'A:\PROBE B > COM1' 'A:\PROBE P'
} | crlf > "$machine/AUTOEXEC.BAT"
mcopy -o -i "$machine/a.img" "$machine/CONFIG.SYS" "$machine/AUTOEXEC.BAT" "$probe" ::/
[ "${#files[@]}" = 0 ] || mcopy -o -i "$machine/a.img" "${files[@]}" ::/

# --- The data floppy.
mkfs.fat -C "$machine/b.img" 1440 >/dev/null
if [ -n "$board" ]; then
  shopt -s nullglob dotglob
  entries=("$board"/*)
  shopt -u nullglob dotglob
  [ "${#entries[@]}" = 0 ] || mcopy -s -i "$machine/b.img" "${entries[@]}" ::/
fi
for path in "${read_only_files[@]}"; do
  mattrib -i "$machine/b.img" +r "::/${path//\\//}" || fail "no file $path on the data disk"
done
free_bytes() { mdir -i "$machine/b.img" ::/ | sed -n 's/^ *\([0-9 ]*\) bytes free.*/\1/p' | tr -d ' '; }
if [ -n "$free" ]; then
  filler=$(($(free_bytes) - free))
  if [ "$filler" -gt 0 ]; then
    head -c "$filler" /dev/zero > "$machine/FILLER.BIN"
    mcopy -i "$machine/b.img" "$machine/FILLER.BIN" ::/
  fi
fi

# --- The machine. Its monitor reads commands from a FIFO this script holds
# open, so the machine does not see an end of its input.
mkfifo "$machine/monitor"
b_drive="file=b.img,if=floppy,index=1,format=raw${write_protect:+,readonly=on}"
(cd "$machine" && exec qemu-system-i386 -accel tcg -M pc -m 16 -display none -no-reboot -nic none \
  -drive file=a.img,if=floppy,index=0,format=raw -drive "$b_drive" -boot a \
  -serial file:serial.log -monitor stdio < monitor > monitor.log 2>&1) &
qemu=$!
exec 5> "$machine/monitor"
stop_machine() { kill "$qemu" 2>/dev/null || true; wait "$qemu" 2>/dev/null || true; }
trap stop_machine EXIT
deadline=$((SECONDS + timeout))
alive() { kill -0 "$qemu" 2>/dev/null; }

# Copies LENGTH bytes of the machine's memory from ADDRESS into NAME, a
# file in WORK/machine: the monitor runs its commands in turn, so once the
# second, one-byte pmemsave is there, the first is whole. qemu reads a path
# with a '/' in it as a division, so the names are bare.
dumps=0
read_memory() {
  dumps=$((dumps + 1))
  local done_name=done.$dumps
  echo "pmemsave $1 $2 $3" >&5
  echo "pmemsave 0 1 $done_name" >&5
  while [ ! -e "$machine/$done_name" ]; do
    alive && [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
  rm -f "$machine/$done_name"
}
read_screen() { read_memory 0xb8000 4000 "$1"; }
# The characters of a screen dump, one line of 80 a row, each byte outside
# printable ASCII as '.'.
screen_text() {
  od -An -v -tu1 "$1" | awk '{ for (i = 1; i <= NF; i++) if (n++ % 2 == 0) {
    printf "%c", ($i >= 32 && $i < 127) ? $i : 46; if (++k % 80 == 0) printf "\n" } }'
}
serial_has() { [ -f "$machine/serial.log" ] && tr -d '\r' < "$machine/serial.log" | sed 's/ *$//' | grep -qx "$1"; }
command_ended() { serial_has RAN; }
send_key() { echo "sendkey $1" >&5; }
# Waits until the text screen shows TEXT (an extended regular expression,
# matched line by line); fails the run when the command
# ends first or the time runs out.
wait_screen() {
  until read_screen watch.bin && screen_text "$machine/watch.bin" | grep -qE -- "$1"; do
    command_ended && fail "the command ended before the screen showed '$1'"
    alive && [ $SECONDS -lt $deadline ] || fail "the screen did not show '$1' within $timeout s"
    sleep 0.1
  done
}
# Waits until two looks at the screen SECONDS apart find it the same, and
# leaves the second in still.bin; fails when the command ends first, as
# the screen of a command that has ended stands still too.
wait_still() {
  read_screen still.bin || fail "could not read the text screen"
  while :; do
    mv "$machine/still.bin" "$machine/still.before"
    sleep "$1"
    read_screen still.bin || fail "could not read the text screen"
    ! command_ended || fail "the command ended before the screen stood still"
    cmp -s "$machine/still.before" "$machine/still.bin" && return 0
    [ $SECONDS -lt $deadline ] || fail "the screen did not stand still within $timeout s"
  done
}
# Waits until the screen differs from the dump NAME, or the command ends.
wait_change() {
  while read_screen change.bin && cmp -s "$machine/$1" "$machine/change.bin"; do
    command_ended && return 0
    [ $SECONDS -lt $deadline ] || fail "the screen did not change within $timeout s"
    sleep 0.1
  done
}
# Waits until the machine says LINE on COM1.
wait_serial() {  # LINE WHAT
  until serial_has "$1"; do
    alive || fail "the machine ended before $2"
    [ $SECONDS -lt $deadline ] || fail "$2 did not happen within $timeout s"
    sleep 0.05
  done
}

# Waits for the command to start, then for each key's text on the screen.
wait_serial START "the command started"
for key in "${keys[@]}"; do
  wait_screen "${key%=*}"
  send_key "${key##*=}"
done
# A caller's own steps while the command runs, with the functions above.
# shellcheck source=/dev/null
[ -z "$while_running" ] || . "$while_running"

# PROBE H holds the machine, with its keyboard buffer empty, until F12.
wait_serial HOLD "the command's end"
read_screen screen.bin || fail "could not read the text screen"
send_key f12
# PROBE B waits for Ctrl+Break in the command's memory, filled with HLT. A
# machine stopped by a vector left behind says nothing more: a minute is
# far more than PROBE B needs to answer, however busy this machine.
wait_serial READY "the second program started"
send_key ctrl-pause
deadline=$((SECONDS + 60 < deadline ? SECONDS + 60 : deadline))
until serial_has BREAK-OK; do
  alive && [ $SECONDS -lt $deadline ] ||
    fail "Ctrl+Break after the command stopped the machine: a vector left pointing into the command's memory"
  sleep 0.05
done
while alive; do
  [ $SECONDS -lt $deadline ] || fail "the machine did not power off within $timeout s"
  sleep 0.05
done
wait "$qemu" || true
trap - EXIT
exec 5>&-

# --- The results.
mv "$machine/screen.bin" "$work/screen.bin"
cp "$machine/serial.log" "$work/serial.log"
read_back() { mcopy -n -i "$machine/a.img" "::/$1" "$2" 2>/dev/null || fail "the machine wrote no $1"; }
read_back RC.TXT "$machine/rc.txt"
tr -d ' \r\n' < "$machine/rc.txt" > "$work/errorlevel"
read_back OUT.TXT "$work/out.txt"
read_back VBEFORE.TXT "$machine/vectors.before"
read_back VAFTER.TXT "$machine/vectors.after"
tr -d '\r' < "$machine/vectors.before" > "$work/vectors.before"
tr -d '\r' < "$machine/vectors.after" > "$work/vectors.after"
mkdir -p "$work/disk"
if [ -n "$(mdir -b -i "$machine/b.img" ::/ 2>/dev/null)" ]; then
  mcopy -s -n -m -i "$machine/b.img" '::/*' "$work/disk/"
fi
rm -rf "$machine"
