#!/bin/sh
# One case of MORVELTI.COM on a real DOS kernel (FreeDOS under qemu):
#   tests/freedos/freedos_case.sh CASE DOS_BUILD BOARDS MORVELTI_BOARDS
# MORVELTI_BOARDS is the POSIX build's morvelti-boards, which made BOARDS
# (the boards and the POSIX program's runs of them); its freedos-case mode
# sets up the case of tests/freedos/cases.txt, runs its machine
# (tests/support/freedos_machine.h) and checks what the machine left
# (tests/support/freedos_cases.h).
# MORVELTI_FREEDOS_IMAGE names the boot floppy. Exit status 0 passed,
# 1 failed, 77 skipped (no qemu, mtools, dosfstools or boot floppy).
set -eu
[ -x "$4" ] || { echo "no $4: build the POSIX build first (make build)" >&2; exit 1; }
exec "$4" freedos-case "$1" "$2" "$3"
