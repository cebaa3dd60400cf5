#!/usr/bin/env bash
# The firmware subcommand without --yes at a real terminal (a tmux pane): the
# file is checked before the questions, the questions are asked (once for
# several ports), an answer other than y sends nothing and ends with status 2,
# and y then Enter updates the device with its progress line rewritten in
# place, one line on the screen.
#
#   oneshot_questions.sh ZUVDIGI ZUVSIM FIRMWARE_DIR
set -u
here=$(dirname "$(realpath "$0")")
zuvdigi=$(realpath "$1") firmware=$(realpath "$3")
. "$here/tmux_session.sh"
tmux_with_zuvsim "$2"
tmp=$run
status=0
fail() { echo "$*"; status=1; }

# zuvsim as comN, keeping what it receives in rxN, its trace in traceN and
# the upload in imageN.
start_device() {
  local n=$1
  rm -rf "$tmp/image$n" "$tmp/rx$n"
  zuvsim_start --com "$n" --log "$tmp/rx$n" --trace "$tmp/trace$n" --image "$tmp/image$n"
}
stop_devices() { zuvsim_stop; }
ended_with() { tmux_exit_status "$tmp/status"; }
run() {
  tmux_stop
  tmux_start_status "$tmp/status" "$firmware" env "${zuvsim_env[@]}" "$zuvdigi" "$@"
}
# zuvsim writes the image once it has seen the program close the port, a
# moment after the program's status: 3 s at most.
same_records() {
  for _ in $(seq 150); do
    cmp -s <(tr -d '\r' < "$firmware/small.hex" | grep '^:') "$tmp/image$1/records.txt" && return 0
    sleep 0.02
  done
  return 1
}

# A bad file is refused before anything is asked.
start_device 1
run firmware --port 1 bad_checksum.hex
[ "$(ended_with)" = 1 ] || fail "a bad file: not status 1"
tmux_screen | grep -q "Do you want to continue" && fail "a bad file: a question was asked"
stop_devices

# Declined: nothing is sent.
start_device 1
run firmware --port 1 small.hex
tmux_wait_for "Do you want to continue (n or y)? [n]:" || exit 1
tmux_type n
[ "$(ended_with)" = 2 ] || fail "declined: not status 2"
tmux_screen | grep -q "Zuvedidude Firmware will NOT be updated!" || fail "declined: no refusal on the screen"
[ -s "$tmp/rx1" ] && fail "declined: the device received $(stat -c %s "$tmp/rx1") bytes"
stop_devices

# Confirmed, then Enter: the update, its progress one line rewritten in place.
start_device 1
run firmware --port 1 small.hex
tmux_wait_for "Do you want to continue (n or y)? [n]:" || exit 1
tmux_type y
tmux_wait_for "Type the Enter key when you are ready to continue..." || exit 1
tmux_run send-keys -t zuv Enter
[ "$(ended_with)" = 0 ] || { fail "confirmed: not status 0"; tmux_screen; }
[ "$(tmux_screen | grep -c 'TTC')" = 1 ] || { fail "confirmed: the progress line is not one line"; tmux_screen; }
tmux_screen | grep -q "100.0%=" || fail "confirmed: the progress did not reach 100 %"
same_records 1 || fail "confirmed: the device did not keep every record of small.hex"
stop_devices

# Two ports: the questions once, for both.
start_device 1
start_device 2
run firmware --port 1,2 small.hex
tmux_wait_for "Do you want to continue (n or y)? [n]:" || exit 1
tmux_type y
tmux_wait_for "Type the Enter key when you are ready to continue..." || exit 1
tmux_run send-keys -t zuv Enter
[ "$(ended_with)" = 0 ] || { fail "two ports: not status 0"; tmux_screen; }
[ "$(tmux_screen | grep -c 'Do you want to continue')" = 1 ] || fail "two ports: the question was not asked once"
for n in 1 2; do same_records $n || fail "two ports: COM$n did not keep every record of small.hex"; done
stop_devices

[ $status = 0 ] && echo "firmware without --yes at a terminal: asked, declined, confirmed, and once for two ports"
exit $status
