#!/usr/bin/env bash
# zuvsim must notice a host that did not set the device's rate and 8N1: every
# link case relies on its silence meaning the line was right.
#
#   zuvsim_line_check.sh ZUVSIM
set -u
. "$(dirname "$(realpath "$0")")/../../lib/zuvsim.sh"
zuvsim_setup "$1"
zuvsim_start
link=$zuvsim_port

# Waits until the trace holds at least count lines matching pattern.
wait_for() {
  local pattern=$1 count=$2
  for _ in $(seq 500); do
    [ "$(grep -c -- "$pattern" "$run/trace")" -ge "$count" ] && return 0
    sleep 0.01
  done
  echo "zuvsim never traced $count x '$pattern'"; cat "$run/trace"; exit 1
}

printf 'version\n' > "$link"                  # nothing set: the line is as zuvsim left it
wait_for '^fault:' 1
stty -F "$link" 19200 raw cs8 -parenb -cstopb -echo -ixon -ixoff -crtscts
printf 'host 38400\n' > "$link"               # right for a device at 19200
wait_for '^host 38400' 1
printf '\n' > "$link"                         # still at 19200 after the rate change
wait_for '^fault:' 2
stty -F "$link" 38400
printf '\n' > "$link"                         # right again
zuvsim_stop

want='host line: rate 50, 2 stop bits; device expects 19200 8N1 raw
host line: rate 19200; device expects 38400 8N1 raw'
got=$(sed -n 's/^fault: //p' "$run/trace")
if [ "$got" != "$want" ]; then
  echo "zuvsim's complaints differ:"; diff <(echo "$want") <(echo "$got"); cat "$run/trace"; exit 1
fi
echo "zuvsim reported both faulty line settings and nothing else"
