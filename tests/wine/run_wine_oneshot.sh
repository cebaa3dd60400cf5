#!/usr/bin/env bash
# One case of the one-shot commands (tests/e2e/oneshot/cases.txt) against
# zuvdigi.exe under Wine, in a case prefix of its own (take_slot.sh): the
# devices are published as SLOT/ports/comN, which the slot's COM ports lead to.
#
#   run_wine_oneshot.sh BASE_PREFIX ZUVSIM CASES NAME ZUVDIGI_EXE
set -u
here=$(dirname "$(realpath "$0")")
base_prefix=$1 sim=$2 cases=$3 name=$4 exe=$5
. "$here/take_slot.sh"
take_slot "$base_prefix" || exit 1

WINEPREFIX=$slot WINEDEBUG=-all \
  python3 -B "$here/../e2e/oneshot/run_oneshot.py" --sim "$sim" --port-dir "$slot/ports" --wine \
  "$cases" "$name" wine "$exe" 9>&-
