#!/bin/sh
# Writes the lines of a DOS batch file that put the ERRORLEVEL of the
# command before them into FILE, as a number: scripts/errorlevel_chain.sh FILE
# The lines end in LF; the caller gives them DOS's CR LF. "IF ERRORLEVEL n"
# holds for n and above, so the chain descends; a plain "IF ERRORLEVEL n
# ECHO n> FILE" would not do, as DOSBox's shell makes the file even when
# the condition is false.
set -eu
file=$1
i=255
while [ "$i" -ge 1 ]; do printf 'IF ERRORLEVEL %d GOTO E%d\n' "$i" "$i"; i=$((i - 1)); done
printf 'ECHO 0> %s\nGOTO END\n' "$file"
i=255
while [ "$i" -ge 1 ]; do printf ':E%d\nECHO %d> %s\nGOTO END\n' "$i" "$i" "$file"; i=$((i - 1)); done
printf ':END\n'
