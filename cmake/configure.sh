#!/usr/bin/env bash
# Configures a build folder only when that changes something, so that a make
# target does not pay for a configure on every run:
#
#   configure.sh DIR [--initial OPTION]... [OPTION]...
#
# An --initial OPTION counts only for a folder configured for the first time
# (the generator, the build type, the suites a first `make run` leaves out).
# Every other OPTION, -DNAME=VALUE, is one the folder must have: the folder is
# configured again when its cache holds another value for NAME.
set -eu
dir=$1
shift
initial=()
wanted=()
while [ $# -gt 0 ]; do
  case $1 in
    --initial) initial+=("$2"); shift 2 ;;
    *) wanted+=("$1"); shift ;;
  esac
done

cache=$dir/CMakeCache.txt
if [ ! -f "$cache" ]; then
  exec cmake -S . -B "$dir" "${initial[@]}" "${wanted[@]}"
fi
for option in "${wanted[@]}"; do
  setting=${option#-D}
  name=${setting%%=*}
  value=${setting#*=}
  # The cache writes each entry as NAME:TYPE=VALUE.
  if ! grep -q -x -F -e "$name:BOOL=$value" -e "$name:STRING=$value" -e "$name:FILEPATH=$value" \
                     -e "$name:PATH=$value" -e "$name:UNINITIALIZED=$value" "$cache"; then
    exec cmake -S . -B "$dir" "${wanted[@]}"
  fi
done
