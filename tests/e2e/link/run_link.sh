#!/usr/bin/env bash
# Drives the program through one scripted console session against zuvsim, the
# emulated device, and checks what it printed, its exit status, and every byte
# the device received.
#
#   run_link.sh --sim ZUVSIM [--port-dir DIR] CASE.in PROGRAM [ARGS...]
#
# --port-dir is the folder where the device is published as comN (default: a
# private port map, handed to the program through XDG_CONFIG_HOME); for a
# Windows build under Wine it is the case prefix's ports folder.
#
# Per case, beside CASE.in:
#   CASE.out     expected standard output, byte for byte
#   CASE.rc      expected exit status
#   CASE.sim     zuvsim options (optional); --com N publishes the device as comN;
#                @RUN@ stands for the run's own folder, where the emulator can
#                write what it kept (e.g. --received @RUN@/received)
#   CASE.files/  files the run must have left in its folder, byte for byte
#                (e.g. CASE.files/received/conf.bin); each is compared
#   CASE.rx      the exact bytes the device must have received (optional)
#   CASE.err     expected standard error (optional; unchecked without it)
#   CASE.faults  the device's complaints about the host's line settings, one a
#                line (optional; without it there must be none)
#   CASE.nobody  run the program as an unprivileged user (skipped, status 77,
#                where that is impossible)
#   CASE.setup   a bash script run in the run's folder before the session, with
#                the case's folder in ZUV_CASE_DIR: files made at test time
#                (e.g. firmware files made by real tools); @RUN@ in CASE.in
#                names the run's folder, so the session can use them
#   CASE.same    pairs of files in the run's folder, one pair a line, that must
#                be equal byte for byte (what the emulator kept and what a tool
#                made from the same input)
#   CASE.mask    a sed -E script applied to standard output before it is
#                compared or recorded, for what depends on the wall clock
# ZUV_GOLDEN_CRLF=1 turns CR LF back into LF in the output first (a Windows console).
# ZUV_RECORD=1 writes what happened as CASE.out, CASE.rc and CASE.rx, CASE.err
# and CASE.faults when there is something to write, and the files CASE.files
# holds, instead of comparing: read every recorded file before committing it.
set -u
here=$(dirname "$(realpath "$0")")
. "$here/../compare.sh"
. "$here/../../lib/zuvsim.sh"
sim=
given_port_dir=
while [ $# -gt 0 ]; do
  case $1 in
    --sim) sim=$2; shift 2 ;;
    --port-dir) given_port_dir=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] && [ -n "$sim" ] || { echo "usage: run_link.sh --sim ZUVSIM [--port-dir DIR] CASE.in PROGRAM [ARGS...]"; exit 2; }
case_in=$(realpath "$1"); shift
# The program runs in the case's folder: a program named by a relative path is found first.
if [ -e "$1" ]; then set -- "$(realpath "$1")" "${@:2}"; fi
base=${case_in%.in}
want_rc=$(tr -d ' \r\n' < "$base.rc" 2>/dev/null)

runner=()
if [ -e "$base.nobody" ]; then
  if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
    echo "skipped: running as another user needs root and setpriv"
    exit 77
  fi
  runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

zuvsim_setup "$sim" "$given_port_dir"
sim_args=()
if [ -e "$base.sim" ]; then
  eval "sim_args=($(cat "$base.sim"))"
fi

if [ -e "$base.setup" ]; then
  if ! (cd "$run" && ZUV_CASE_DIR=$(dirname "$case_in") bash "$base.setup") > "$run/setup.log" 2>&1; then
    echo "$base.setup failed:"; head -20 "$run/setup.log"
    exit 1
  fi
fi
sed "s|@RUN@|$run|g" "$case_in" > "$run/in"

zuvsim_start "${sim_args[@]}"
(cd "$(dirname "$case_in")" &&
  exec env "${zuvsim_env[@]}" timeout -k 5 60 "${runner[@]}" "$@" < "$run/in" > "$run/out" 2> "$run/err")
got_rc=$?
zuvsim_settle
zuvsim_stop

normalize_line_ends "$run/out"
if [ -e "$base.mask" ]; then
  sed -E -f "$base.mask" "$run/out" > "$run/out.masked" && mv "$run/out.masked" "$run/out"
fi
sed -n 's/^fault: //p' "$run/trace" > "$run/faults"

if recording; then
  echo "$got_rc" > "$run/rc"
  record_file "$run/out" "$base.out"
  record_file "$run/rc" "$base.rc"
  record_file "$run/rx" "$base.rx"
  if [ -e "$base.err" ] || [ -s "$run/err" ]; then record_file "$run/err" "$base.err"; fi
  if [ -e "$base.faults" ] || [ -s "$run/faults" ]; then record_file "$run/faults" "$base.faults"; fi
  if [ -d "$base.files" ]; then
    while read -r f; do record_file "$run/$f" "$base.files/$f"; done < <(cd "$base.files" && find . -type f | sort)
  fi
  exit 0
fi

status=0
# zuvsim ends with 0 when stopped or after a hang-up; anything else is its own
# fault (a sanitizer's finding among them), which must not pass unseen.
if [ "$zuvsim_status" != 0 ]; then echo "zuvsim ended with status $zuvsim_status"; status=1; fi
compare_text "standard output" "$base.out" "$run/out" 60 || status=1
compare_exit_status "$got_rc" "$want_rc" || status=1
if [ -e "$base.err" ]; then
  compare_text "standard error" "$base.err" "$run/err" 20 || status=1
fi
if [ -e "$base.rx" ] && ! cmp -s "$base.rx" "$run/rx"; then
  echo "the device received other bytes than $base.rx (- expected, + actual):"
  diff <(od -An -c "$base.rx") <(od -An -c "$run/rx") | head -20
  status=1
fi
if [ -d "$base.files" ]; then
  while read -r f; do
    if ! cmp -s "$base.files/$f" "$run/$f"; then
      echo "the run left ${f#./} other than $base.files/${f#./} (- expected, + actual):"
      diff <(od -An -tx1 -v "$base.files/$f") <(od -An -tx1 -v "$run/$f" 2>&1) | head -20
      status=1
    fi
  done < <(cd "$base.files" && find . -type f | sort)
fi
if [ -e "$base.same" ]; then
  while read -r kept made; do
    [ -n "$kept" ] || continue
    if ! cmp -s "$run/$kept" "$run/$made"; then
      echo "the run's $kept differs from $made (- $made, + $kept):"
      diff <(od -An -tx1 -v "$run/$made" 2>&1) <(od -An -tx1 -v "$run/$kept" 2>&1) | head -20
      status=1
    fi
  done < "$base.same"
fi
want_faults=/dev/null
[ -e "$base.faults" ] && want_faults=$base.faults
if ! diff "$run/faults" "$want_faults" > "$run/faults.diff"; then
  echo "the device's complaints about the host's line settings (- actual, + expected):"
  head -20 "$run/faults.diff"
  status=1
fi
if [ $status != 0 ]; then
  if [ -s "$run/err" ] && [ ! -e "$base.err" ]; then echo "standard error:"; head -20 "$run/err"; fi
  echo "device trace:"; head -40 "$run/trace"
fi
exit $status
