#!/usr/bin/env bash
# Runs a batch file inside a headless DOSBox: scripts/dosbox_run.sh DIR BATCH
# mounts DIR as drive C:, makes it current and calls BATCH (a file in DIR),
# then leaves DOSBox. DOSBox's own exit status says nothing about the
# program, so the batch file writes what the caller needs into DIR.
# DOSBOX_CYCLES sets the emulated speed (default: max).
set -euo pipefail
dir=$1
batch=$2
conf=$(mktemp --suffix=.conf)
trap 'rm -f "$conf"' EXIT
cat > "$conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cputype=auto
cycles=${DOSBOX_CYCLES:-max}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[serial]
serial1=disabled
serial2=disabled
[dos]
xms=true
ems=false
umb=true
keyboardlayout=none
[autoexec]
CONF
SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=dummy \
  timeout "${DOSBOX_TIMEOUT:-60}" dosbox -conf "$conf" \
  -c "mount c \"$dir\"" -c "c:" -c "call $batch" -c "exit" >/dev/null 2>&1
