#!/usr/bin/env bash
# The Win32 port test under Wine, with COM1 led to zuvsim on a pseudo-terminal:
# a silent device that logs every byte it receives for the test to read; and
# COM2 to one that also reads nothing for a while after each opening.
#
#   run_wine_unit.sh BASE_PREFIX ZUVSIM TEST_EXE
set -u
here=$(dirname "$(realpath "$0")")
base_prefix=$1 sim=$2 test_exe=$3
. "$here/take_slot.sh"
. "$here/../lib/zuvsim.sh"
take_slot "$base_prefix" || exit 1

zuvsim_setup "$sim" "$slot/ports"
zuvsim_start --silent
zuvsim_start --com 2 --silent --read-delay 500 --log "$run/rx2" --trace "$run/trace2"

# The logs are read through Wine's Z: drive, the root of the Linux file system.
WINEPREFIX=$slot WINEDEBUG=-all ZUV_DEVICE_LOG="Z:${run//\//\\}\\rx" ZUV_LATE_DEVICE_LOG="Z:${run//\//\\}\\rx2" \
  timeout -k 5 100 wine "$test_exe" 9>&-
