#!/bin/sh
# Runs the POSIX program and MORVELTI.EXE (under Wine) on copies of board
# BOARD and checks that they leave the same (morvelti-boards
# compare-windows, beside the POSIX program, does the running and the
# comparing; see tests/support/make_boards.cpp):
#   compare_windows_run.sh POSIX_PROGRAM WINDOWS_PROGRAM BOARD
# WINE names the Wine loader (default wine); WINEPREFIX is passed on.
# Without Wine it ends with 77, a skip.
set -eu
command -v "${WINE:-wine}" >/dev/null 2>&1 || { echo "SKIP: ${WINE:-wine} is not installed"; exit 77; }
[ -x "$1" ] || { echo "no POSIX program $1: build it first (make build)" >&2; exit 1; }
boards_tool=$(dirname "$1")/morvelti-boards
[ -x "$boards_tool" ] || { echo "no $boards_tool: build it first (make build)" >&2; exit 1; }
exec "$boards_tool" compare-windows "$1" "$2" "$3"
