# A FreeDOS machine under qemu for the tests of MORVELTI.COM, sourced by
# scripts/freedos_tests.sh. It boots the FreeDOS floppy (drive A:) with a
# data floppy as drive B:, runs B:\RUN.BAT and powers off through APM.
#
#   freedos_prepare DIR              boot and data floppy images in DIR
#   freedos_start DIR [READONLY]     boots them in the background; with
#                                    READONLY=1 drive B: is write-protected
#   freedos_key DIR KEY...           qemu's sendkey, one key each
#   freedos_monitor DIR COMMAND      any monitor command; a relative FILE
#                                    in it is in DIR
#   freedos_wait_serial DIR TEXT [S] waits up to S seconds (30) for TEXT on
#                                    COM1, which the guest writes to
#   freedos_wait_end DIR [S]         waits up to S seconds (120) for the
#                                    power-off; ends qemu by its id after
#   freedos_get DIR                  copies drive B:'s files to DIR/out
# Needs qemu-system-i386, mtools and mkfs.fat; FREEDOS_IMAGE names the
# gzipped boot floppy.

freedos_have_tools() {
  command -v qemu-system-i386 >/dev/null && command -v mcopy >/dev/null &&
    command -v mkfs.fat >/dev/null && [ -f "${FREEDOS_IMAGE:-}" ]
}

freedos_crlf() { sed 's/$/\r/'; }

# Builds the small .COM tools of tests/freedos into DIR (once per run).
freedos_build_tools() {
  local out=$1 source name
  for source in "$(dirname "${BASH_SOURCE[0]}")"/*.S; do
    name=$(basename "$source" .S | tr a-z A-Z)
    as --32 -o "$out/$name.o" "$source" &&
      ld -m elf_i386 -e 0x100 -Ttext 0x100 --oformat binary -o "$out/$name.COM" "$out/$name.o" ||
      return 1
  done
}

freedos_prepare() {
  local dir=$1
  mkdir -p "$dir"
  zcat "$FREEDOS_IMAGE" > "$dir/a.img"
  printf 'SWITCHES=/N /F\nFILES=30\nBUFFERS=20\nSHELL=A:\\COMMAND.COM A:\\ /E:1024 /P\n' |
    freedos_crlf > "$dir/CONFIG.SYS"
  printf '@ECHO OFF\nB:\nCALL RUN.BAT\nA:\\POWEROFF\n' | freedos_crlf > "$dir/AUTOEXEC.BAT"
  mcopy -o -i "$dir/a.img" "$dir/CONFIG.SYS" "$dir/AUTOEXEC.BAT" ::/
  mkfs.fat -C "$dir/b.img" 1440 >/dev/null
}

freedos_start() {
  local dir=$1 readonly=${2:-0} b=file=$1/b.img,if=floppy,index=1,format=raw
  [ "$readonly" = 1 ] && b=$b,readonly=on
  rm -f "$dir/monitor" "$dir/serial.log"
  mkfifo "$dir/monitor"
  : > "$dir/serial.log"
  # From DIR, where the monitor's pmemsave writes a relative FILE.
  (cd "$dir" && exec qemu-system-i386 -accel tcg -M pc -m 16 -display none -no-reboot \
    -drive "file=$dir/a.img,if=floppy,index=0,format=raw" -drive "$b" -boot a \
    -serial "file:$dir/serial.log" -monitor stdio < "$dir/monitor" > "$dir/qemu.log" 2>&1) &
  echo $! > "$dir/qemu.pid"
  # Held open for writing: qemu reads its monitor from it until the end.
  local fd
  trap '' PIPE
  exec {fd}> "$dir/monitor"
  FREEDOS_FD[$dir]=$fd
}

declare -gA FREEDOS_FD=()
freedos_monitor_fd() { echo "${FREEDOS_FD[$1]:-}"; }

# A machine that has powered off reads no more: the write fails, and with
# SIGPIPE ignored (freedos_start) it only fails.
freedos_monitor() { echo "$2" >&"$(freedos_monitor_fd "$1")" 2>/dev/null || true; }

freedos_key() {
  local dir=$1 fd key
  fd=$(freedos_monitor_fd "$dir")
  shift
  for key in "$@"; do
    echo "sendkey $key" >&"$fd" 2>/dev/null || true
    sleep 0.2
  done
}

freedos_wait_serial() {
  local dir=$1 text=$2 seconds=${3:-30} i
  for i in $(seq $((seconds * 10))); do
    grep -aq "$text" "$dir/serial.log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

freedos_wait_end() {
  local dir=$1 seconds=${2:-120} pid i fd status=0
  pid=$(cat "$dir/qemu.pid")
  for i in $(seq $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    status=1
  fi
  wait "$pid" 2>/dev/null || true
  fd=$(freedos_monitor_fd "$dir")
  [ -n "$fd" ] && exec {fd}>&-
  return $status
}

freedos_get() {
  local dir=$1
  rm -rf "$dir/out"
  mkdir -p "$dir/out"
  mcopy -s -n -i "$dir/b.img" '::/*' "$dir/out/" 2>/dev/null || true
}
