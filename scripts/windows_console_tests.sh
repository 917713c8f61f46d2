#!/bin/sh
# Runs the Windows console, keyboard and process tests of morvelti_tests.exe
# under Wine inside a tmux window: Wine gives a program a console only when
# its standard output is a terminal (and key events injected into that
# console need standard input away from the terminal). Fails when a test
# fails or is skipped for want of a console.
#   scripts/windows_console_tests.sh build-windows/morvelti_tests.exe [FILTER]
# FILTER is GoogleTest's, by default the console, keyboard and process tests.
# Without Wine or tmux it ends with 77, a skip.
set -eu
for tool in "${WINE:-wine}" tmux; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
filter=${2:-Win32Console*:Win32Keyboard*:Win32Process*}
wine=${WINE:-wine}
out=$(mktemp -d "${TMPDIR:-/tmp}/morvelti-wine-console.XXXXXX")
server=morvelti-wine-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$out"' EXIT

tmux -L "$server" -f /dev/null new-session -d -x 80 -y 25 \
  "$wine '$exe' --gtest_filter='$filter' \
     --gtest_output=xml:'Z:$out/result.xml' </dev/null; echo \$? >'$out/rc'"
# Standard output stays on the window (a file would take the console
# away), so the results are read from the XML report.
tries=0
while [ ! -f "$out/rc" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 1500 ]; then
    echo "the Windows console tests did not finish in 300 s" >&2
    exit 1
  fi
  sleep 0.2
done

rc=$(cat "$out/rc")
if [ ! -f "$out/result.xml" ]; then
  echo "no test report; the window showed:" >&2
  tmux -L "$server" capture-pane -p >&2 || true
  exit 1
fi
tests=$(sed -n 's/.*<testsuites tests="\([0-9]*\)".*/\1/p' "$out/result.xml" | head -n 1)
failures=$(sed -n 's/.*<testsuites tests="[0-9]*" failures="\([0-9]*\)".*/\1/p' "$out/result.xml" | head -n 1)
skipped=$(grep -c '<skipped' "$out/result.xml" || true)
echo "Windows console tests under Wine: $tests run, $failures failed, $skipped skipped"
grep -B1 -A3 '<failure' "$out/result.xml" >&2 || true
[ "$rc" = 0 ] && [ "${tests:-0}" -gt 0 ] && [ "$failures" = 0 ] && [ "$skipped" = 0 ]
