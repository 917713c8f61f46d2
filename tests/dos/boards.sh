#!/usr/bin/env bash
# The boards that MORVELTI.COM is run on, under DOSBox and under FreeDOS,
# each with the POSIX program's run of it for the cases to compare with:
#
#   tests/dos/boards.sh OUT POSIX_BUILD
#
# makes, for every board NAME, OUT/NAME/board (the board as it is before a
# run) and the POSIX run of a copy: OUT/NAME/posix (the board after it),
# OUT/NAME/posix.out (standard output), OUT/NAME/posix.status (its exit
# status) and OUT/NAME/posix.screen (morvelti-screen's text screen at its
# end). CTest runs it once, as the fixture the DOS cases need.
set -euo pipefail

out=$1
posix_build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)

crlf() { printf '%s\r\n' "$@"; }
config_with_base() {  # MORVELTI.CFG of the example board with another BasePath
  { crlf "$1"; tail -n +2 "$here/examples/board/MORVELTI.CFG"; } > MORVELTI.CFG
}

# Each board is made in the current directory.
board_example() { cp -R "$here/examples/board/." .; }
board_lower_case() {  # directories, counted files and BasePath in small letters
  mkdir -p ezy/files/area1 ezy/files/area2
  touch ezy/files/area1/flt00001.bbs ezy/files/area1/Flt00002.Bbs ezy/files/area2/flt00101.bbs
  config_with_base 'ezy\files\'
}
board_lower_case_header() {  # an existing header file named in small letters
  board_lower_case
  printf 'old header\r\n' > ezy/files/area1/fl00001.asc
}
board_long_names() {  # names without an 8.3 form: DOSBox shows their aliases
  mkdir -p EZY/FILES/AREA1
  touch EZY/FILES/AREA1/FLT00001.BBS EZY/FILES/AREA1/FLT00002.BBS \
    EZY/FILES/AREA1/FLT_with_a_long_name.BBS EZY/FILES/AREA1/Flt-Mixed-Case-Name.bbs
  config_with_base 'EZY\FILES\'
}
board_no_area1() {
  mkdir -p EZY/FILES/OTHER
  config_with_base 'EZY\FILES\'
}
board_no_config() { mkdir -p EZY/FILES/AREA1; touch EZY/FILES/AREA1/FLT00001.BBS; }
board_directory_header() {  # a directory where pass 2 writes its first header
  mkdir -p EZY/FILES/AREA1 EZY/FILES/AREA2/FL00101.ASC
  touch EZY/FILES/AREA1/FLT00001.BBS EZY/FILES/AREA2/FLT00101.BBS EZY/FILES/AREA2/FLT00102.BBS
  config_with_base 'EZY\FILES\'
}
board_drive_letter() {  # drive C: is the board's directory on both
  board_example
  config_with_base 'C:\EZY\FILES\'
}
board_areas() {  # COUNT file areas in one area: names go round above 100
  mkdir -p EZY/FILES/AREA1
  local i
  for i in $(seq -w 1 "$1"); do touch "EZY/FILES/AREA1/FLT00$i.BBS"; done
  config_with_base 'EZY\FILES\'
}
board_120_areas() { board_areas 120; }
board_150_areas() { board_areas 150; }
board_long_title() {  # more text than the DOS program's heap holds
  board_example
  { head -n 1 "$here/examples/board/MORVELTI.CFG"
    printf '%*s\r\n' 20000 '' | tr ' ' 'T'
    tail -n +3 "$here/examples/board/MORVELTI.CFG"; } > MORVELTI.CFG.new
  mv MORVELTI.CFG.new MORVELTI.CFG
}
board_read_only() {  # a read-only header file where pass 1 writes its third
  board_example
  printf 'old header\r\n' > EZY/FILES/AREA1/FL00003.ASC
  chmod 0444 EZY/FILES/AREA1/FL00003.ASC
}
board_leftovers() {  # what a DOS run that ended in the middle leaves
  board_example
  printf 'half' > 'EZY/FILES/AREA1/FL00002.$$$'
  printf 'whole' > 'EZY/FILES/AREA1/FL00009.$OK'
  printf 'whole' > 'EZY/FILES/AREA2/FL00101.$OK'
}

boards=(example lower_case lower_case_header long_names no_area1 no_config directory_header
        drive_letter 120_areas 150_areas long_title read_only leftovers)

# Root may write a 0444 file, so the POSIX run of read_only is another
# user's; that user runs a copy of the program, as the build tree may lie
# where it cannot reach.
posix=$posix_build/morvelti
rm -rf "$out"
mkdir -p "$out"
chmod 0755 "$out"
as_other_user=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  as_other_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  cp "$posix" "$out/morvelti"
  chmod 0755 "$out/morvelti"
fi

for name in "${boards[@]}"; do
  mkdir -p "$out/$name/board"
  (cd "$out/$name/board" && "board_$name")
  cp -R "$out/$name/board" "$out/$name/posix"
  program=$posix
  prefix=()
  if [ "$name" = read_only ] && [ ${#as_other_user[@]} -gt 0 ]; then
    prefix=("${as_other_user[@]}")
    program=$out/morvelti
    chown -R nobody "$out/$name/posix"
    chmod 0755 "$out/$name"
  fi
  status=0
  (cd "$out/$name/posix" &&
    MORVELTI_DRIVE_C="$out/$name/posix" setsid -w "${prefix[@]}" "$program" \
      > "$out/$name/posix.out" 2> /dev/null < /dev/null) || status=$?
  echo "$status" > "$out/$name/posix.status"
  # The screen model's run, on a board of its own.
  cp -R "$out/$name/board" "$out/$name/screen"
  (cd "$out/$name/screen" &&
    "$posix_build/morvelti-screen" "$out/$name/posix.screen" > /dev/null 2>&1 < /dev/null) || true
  rm -rf "$out/$name/screen"
done
rm -f "$out/morvelti"
echo "${#boards[@]} boards made in $out"
