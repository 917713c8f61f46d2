#!/usr/bin/env bash
# make test-freedos: examples/unattended/NIGHTLY.BAT runs MORVELTI.COM on a
# real DOS kernel, FreeDOS under qemu, with nobody at the machine, and keeps
# its ERRORLEVEL in MORVELTI.ERR.
#   scripts/freedos_tests.sh DOS_BUILD FREEDOS_IMAGE
# FREEDOS_IMAGE is a gzipped 1.44 MB FreeDOS boot floppy. Drive A: boots it
# and powers the machine off afterwards; drive B: holds the board, in B:\EZY,
# and NIGHTLY.BAT, as a sysop's drive would.
set -euo pipefail
dos_build=$(cd "$1" && pwd)
image=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "$image" ] || [ ! -f "$image" ]; then
  echo "FreeDOS tests skipped: no boot image (make test-freedos FREEDOS_IMAGE=freedos144.img.gz)"
  exit 0
fi
for tool in qemu-system-i386 mcopy mkfs.fat; do
  command -v "$tool" >/dev/null || { echo "FreeDOS tests skipped: $tool is not installed"; exit 0; }
done
[ -f "$dos_build/MORVELTI.COM" ] || { echo "$dos_build/MORVELTI.COM is missing: make dos" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-freedos.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# OFF.COM: flushes DOS's buffers (INT 21h AH=0Dh), then powers off through
# APM (INT 15h: connect 5301h, driver version 530Eh 1.2, set state 5307h
# off); with -no-reboot qemu then ends.
off_com() {
  printf '\xB4\x0D\xCD\x21'
  printf '\xB8\x01\x53\x31\xDB\xCD\x15'
  printf '\xB8\x0E\x53\x31\xDB\xB9\x02\x01\xCD\x15'
  printf '\xB8\x07\x53\xBB\x01\x00\xB9\x03\x00\xCD\x15'
  printf '\xB8\x00\x4C\xCD\x21'
}

board_example() { cp -R "$here/examples/board/." "$1/"; }
board_no_area1() { board_example "$1"; rm -r "$1/EZY/FILES/AREA1"; }

# NAME LEVEL HEADER_FILES
run_board() {
  local name=$1 level=$2 headers=$3 dir=$work/$1
  mkdir -p "$dir/disk/EZY"
  "board_$name" "$dir/disk/EZY"
  cp "$dos_build/MORVELTI.COM" "$dir/disk/EZY/"
  cp "$here/examples/unattended/NIGHTLY.BAT" "$dir/disk/"
  gzip -dc "$image" >"$dir/a.img"
  off_com >"$dir/OFF.COM"
  printf '%s\r\n' 'SWITCHES=/N /F' 'FILES=30' 'BUFFERS=20' 'SHELL=A:\COMMAND.COM A:\ /E:1024 /P' \
    >"$dir/CONFIG.SYS"
  printf '%s\r\n' '@ECHO OFF' 'B:' 'CALL \NIGHTLY.BAT' 'A:\OFF.COM' >"$dir/AUTOEXEC.BAT"
  mcopy -o -i "$dir/a.img" "$dir/CONFIG.SYS" "$dir/AUTOEXEC.BAT" "$dir/OFF.COM" ::/
  mkfs.fat -C "$dir/b.img" 1440 >/dev/null
  mcopy -s -i "$dir/b.img" "$dir/disk/"* ::/
  if ! timeout 120 qemu-system-i386 -accel tcg -M pc -m 16 -display none -no-reboot \
    -drive file="$dir/a.img",if=floppy,index=0,format=raw \
    -drive file="$dir/b.img",if=floppy,index=1,format=raw -boot a >/dev/null 2>&1; then
    echo "FAIL: $name: qemu did not power off within its time"
    failures=$((failures + 1))
    return
  fi
  mkdir -p "$dir/out"
  mcopy -s -n -i "$dir/b.img" '::/*' "$dir/out/"
  local got count
  got=$(tr -dc 0-9 <"$dir/out/EZY/MORVELTI.ERR" 2>/dev/null || echo none)
  count=$(find "$dir/out/EZY" -iname 'FL0*.ASC' | wc -l)
  if [ "$got" != "$level" ] || [ "$count" != "$headers" ]; then
    echo "FAIL: $name: MORVELTI.ERR says '$got' (expected $level), $count header files (expected $headers)"
    failures=$((failures + 1))
  fi
}

run_board example 0 9
run_board no_area1 2 0
echo "FreeDOS unattended runs: 2 boards, $failures failed"
[ "$failures" = 0 ]
