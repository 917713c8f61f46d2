#!/bin/sh
# The keys of MORVELTI.COM in a DOSBox window on a virtual X display (Xvfb),
# typed with xdotool, one case a run:
#   scripts/dos_key_tests.sh CASE DOS_BUILD BOARDS MORVELTI_BOARDS
# CASE is prompt, ctrl_c, pause or ctrl_num_lock; BOARDS is what the POSIX
# build's morvelti-boards, MORVELTI_BOARDS, made (board keys: 600 header
# files in six areas). Its dos-keys mode starts the X server, DOSBox
# (through scripts/dosbox_run.sh) and xdotool, and checks what the run did
# (tests/support/dos_keys.h). Without dosbox, Xvfb or xdotool the case is
# skipped with exit status 77.
set -eu
for tool in dosbox Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$4" ] || { echo "no $4: build the POSIX build first (make build)" >&2; exit 1; }
exec "$4" dos-keys "$1" "$2" "$3"
