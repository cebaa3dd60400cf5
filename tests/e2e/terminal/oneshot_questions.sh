#!/usr/bin/env bash
# The firmware subcommand without --yes at a real terminal (a tmux pane): the
# file is checked before the questions, the questions are asked (once for
# several ports), an answer other than y sends nothing and ends with status 2,
# and y then Enter updates the device with its progress line rewritten in
# place, one line on the screen.
#
#   oneshot_questions.sh ZUVDIGI ZUVSIM FIRMWARE_DIR
set -u
zuvdigi=$(realpath "$1") sim=$(realpath "$2") firmware=$(realpath "$3")
command -v tmux > /dev/null || { echo "skipped: tmux not found (Debian tmux)"; exit 77; }
. "$(dirname "$(realpath "$0")")/tmux_session.sh"
tmp=$(mktemp -d)
sim_pids=()
cleanup() {
  tmux_stop
  for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
status=0
fail() { echo "$*"; status=1; }

# zuvsim as comN, keeping what it receives in rxN and the upload in imageN.
start_device() {
  local n=$1
  rm -rf "$tmp/image$n" "$tmp/rx$n"
  exec {fd}< <(exec "$sim" --link "$tmp/config/zuvdigi/com$n" --log "$tmp/rx$n" --image "$tmp/image$n" --lifetime 60)
  sim_pids+=($!)
  read -r -t 10 -u "$fd" _ || { echo "zuvsim did not report ready"; exit 1; }
}
stop_devices() {
  for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  sim_pids=()
}
ended_with() {
  for _ in $(seq 500); do [ -s "$tmp/status" ] && { cat "$tmp/status"; return 0; }; sleep 0.02; done
  echo "still running"
}
run() {
  rm -f "$tmp/status"
  tmux_stop
  tmux_start "$firmware" bash -c '"$@"; echo $? > "$0"' "$tmp/status" \
    env XDG_CONFIG_HOME="$tmp/config" "$zuvdigi" "$@"
}
same_records() {
  cmp -s <(tr -d '\r' < "$firmware/small.hex" | grep '^:') "$tmp/image$1/records.txt"
}
mkdir -p "$tmp/config/zuvdigi"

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
