#!/bin/sh
# One case of MORVELTI.COM or its host layer in a headless DOSBox:
#   tests/dos/dosbox_case.sh CASE DOS_BUILD BOARDS MORVELTI_BOARDS
# MORVELTI_BOARDS is the POSIX build's morvelti-boards, which made BOARDS
# (the boards and the POSIX program's runs of them); its dos-case mode sets
# the case up, has scripts/dosbox_run.sh run it, and compares what the run
# left with the POSIX run (tests/support/dos_cases.h lists the cases).
# Exit status 0 passed, 1 failed, 77 skipped (no dosbox).
set -eu
command -v dosbox >/dev/null 2>&1 || { echo "SKIP: dosbox is not installed"; exit 77; }
[ -x "$4" ] || { echo "no $4: build the POSIX build first (make build)" >&2; exit 1; }
exec "$4" dos-case "$1" "$2" "$3"
