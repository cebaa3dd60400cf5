# Sourced by the shell runners that drive zuvsim, the emulated device: the one
# place that gives a run its private folder and port map, starts zuvsim, waits
# for its ready line and cleans up after it. (tests/lib/zuvsim.py does the same
# for Python, tests/lib/zuvsim_process.h for C++.)
#
#   zuvsim_setup ZUVSIM [PORT_DIR]
#       makes the run's private folder $run, open to every user so that a case
#       may run a program as another one, and the port map: PORT_DIR if given
#       (a Wine prefix's ports folder), else $run/config/zuvdigi, which a
#       program finds through the environment in "${zuvsim_env[@]}" (for env;
#       empty with PORT_DIR). At exit zuvsim is stopped and $run removed.
#   zuvsim_start [--com N] [OPTION...]
#       starts zuvsim with the options, published as comN (default 1) in the
#       port map at $zuvsim_port. Every byte it receives goes to $run/rx and
#       its events to $run/trace unless the options give a --log or a --trace
#       of their own (as each of several devices at once needs), its standard
#       error to $run/sim.err; @RUN@ in an option stands for $run (e.g.
#       --received @RUN@/received). Returns once zuvsim has reported ready (its
#       line in $zuvsim_ready), or ends the runner with status 1 when it does
#       not within 10 s. Each call starts one more device.
#   zuvsim_settle
#       once the program under test has ended: waits (3 s at most) until
#       zuvsim has read all the program wrote and, when that was anything,
#       seen it close the port, so that the byte log and the trace hold all
#       of it (a complaint about the line comes with the bytes); see settle()
#       in zuvsim.py.
#   zuvsim_stop
#       stops every zuvsim started and waits for them; $zuvsim_status is 0
#       when each was stopped or hung up, else the first other exit status:
#       a fault of zuvsim's own.
#   zuvsim_cleanup
#       what the exit trap does. A runner with more to clean up traps a
#       function of its own that calls this last.
zuvsim_bin= run= port_dir= zuvsim_port= zuvsim_status= zuvsim_ready=
zuvsim_env=() zuvsim_pids=() zuvsim_fds=()
# A safety net only: zuvsim ends by itself should the runner be killed outright.
zuvsim_lifetime=600

zuvsim_setup() {
  zuvsim_bin=$(realpath "$1")
  run=$(mktemp -d)
  chmod 755 "$run"
  trap zuvsim_cleanup EXIT
  if [ -n "${2:-}" ]; then
    port_dir=$2
    zuvsim_env=()
  else
    port_dir=$run/config/zuvdigi
    mkdir -p "$port_dir"
    chmod 755 "$run/config" "$port_dir"
    zuvsim_env=(XDG_CONFIG_HOME="$run/config")
  fi
}

zuvsim_start() {
  local com=1 options=() log=(--log "$run/rx") trace=(--trace "$run/trace")
  local lifetime=(--lifetime "$zuvsim_lifetime") fd
  while [ $# -gt 0 ]; do
    case $1 in
      --com) com=$2; shift 2 ;;
      --log) log=(); options+=("$1"); shift ;;
      --trace) trace=(); options+=("$1"); shift ;;
      --lifetime) lifetime=(); options+=("$1"); shift ;;
      *) options+=("${1//@RUN@/$run}"); shift ;;
    esac
  done
  zuvsim_port=$port_dir/com$com
  # fd 9 is a Wine case's slot lock (tests/wine/take_slot.sh): held by zuvsim,
  # it would keep the slot taken after the case.
  exec {fd}< <(exec "$zuvsim_bin" --link "$zuvsim_port" "${log[@]}" "${trace[@]}" "${lifetime[@]}" "${options[@]}" \
                 2>> "$run/sim.err" 9>&-)
  zuvsim_pids+=($!)
  zuvsim_fds+=("$fd")
  if ! read -r -t 10 -u "$fd" zuvsim_ready || [[ $zuvsim_ready != "zuvsim: ready on "* ]]; then
    echo "zuvsim did not report ready${zuvsim_ready:+: $zuvsim_ready}"
    head -20 "$run/sim.err"
    exit 1
  fi
}

zuvsim_settle() {
  python3 -B "$(dirname "${BASH_SOURCE[0]}")/zuvsim.py" settle "$zuvsim_port" "$run"
}

zuvsim_stop() {
  local pid fd status
  zuvsim_status=0
  for pid in "${zuvsim_pids[@]}"; do kill "$pid" 2> /dev/null; done
  for pid in "${zuvsim_pids[@]}"; do
    wait "$pid" 2> /dev/null
    status=$?
    [ "$zuvsim_status" = 0 ] && zuvsim_status=$status
  done
  for fd in "${zuvsim_fds[@]}"; do exec {fd}<&-; done
  zuvsim_pids=() zuvsim_fds=()
}

zuvsim_cleanup() {
  zuvsim_stop
  [ -n "$run" ] && rm -rf "$run"
  return 0
}
