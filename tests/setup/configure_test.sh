#!/usr/bin/env bash
# cmake/configure.sh with the real cmake on a small project that counts its
# configures: a folder is configured when it is new or its cache disagrees
# with an option given, and only then; an --initial option counts for a new
# folder alone. A configure that is skipped wrongly leaves a build with old
# options (CI's "every suite must run" lost); one run too often costs time.
#
#   configure_test.sh SCRIPT
set -u
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

mkdir -p "$tmp/src"
cat > "$tmp/src/CMakeLists.txt" << 'EOF'
cmake_minimum_required(VERSION 3.20)
project(count NONE)
option(WITH_A "" ON)
set(LEVEL 1 CACHE STRING "")
file(APPEND ${CMAKE_BINARY_DIR}/configures "WITH_A=${WITH_A} LEVEL=${LEVEL}\n")
EOF

# step NAME WANT ARGS...: runs the script in the project with ARGS; WANT is the
# line the configure must have appended, or "-" for no configure.
step() {
  local name=$1 want=$2 before after got
  shift 2
  before=$(cat "$tmp/src/b/configures" 2>/dev/null | wc -l)
  (cd "$tmp/src" && bash "$script" b "$@") > "$tmp/out" 2>&1 || {
    echo "FAIL $name: the script failed"; sed 's/^/    /' "$tmp/out"; failures=$((failures + 1)); return; }
  after=$(wc -l < "$tmp/src/b/configures")
  got=-
  [ "$after" = "$before" ] || got=$(tail -n 1 "$tmp/src/b/configures")
  if [ "$after" -gt $((before + 1)) ]; then
    got="$((after - before)) configures"
  fi
  if [ "$got" = "$want" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: expected $want, got $got"; failures=$((failures + 1))
  fi
}

step new_folder_takes_initial_options "WITH_A=OFF LEVEL=1" --initial -DWITH_A=OFF
step same_initial_again_no_configure - --initial -DWITH_A=ON
step nothing_asked_no_configure -
step option_as_cached_no_configure - -DWITH_A=OFF -DLEVEL=1
step option_differs_configures "WITH_A=ON LEVEL=1" -DWITH_A=ON
step string_option_differs_configures "WITH_A=ON LEVEL=2" -DLEVEL=2
step string_option_same_no_configure - -DLEVEL=2 -DWITH_A=ON
step longer_value_configures "WITH_A=ON LEVEL=22" -DLEVEL=22
step shorter_value_configures "WITH_A=ON LEVEL=2" -DLEVEL=2
step initial_ignored_when_option_differs "WITH_A=ON LEVEL=3" --initial -DWITH_A=OFF -DLEVEL=3

[ $failures = 0 ] || { echo "$failures step(s) failed"; exit 1; }
