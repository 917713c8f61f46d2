#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of the build's own:
#   scripts/wine_run.sh PREFIX PROGRAM [ARGUMENT]...
# CTest's emulator for the Windows build. WINE names the loader (default
# wine); without it the run ends with 77, which CTest counts as a skip.
set -eu
prefix=$1
shift
wine=${WINE:-wine}
command -v "$wine" >/dev/null 2>&1 || { echo "SKIP: $wine is not installed"; exit 77; }
mkdir -p "$prefix"
WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} exec "$wine" "$@"
