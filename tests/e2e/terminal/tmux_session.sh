# Sourced by the terminal tests: the program in a real terminal, a tmux pane
# of a private tmux server, driven by send-keys and read by capture-pane. A
# test without tmux is skipped (status 77).
#
#   tmux_with_zuvsim ZUVSIM     for a test that drives the emulated device too:
#                               zuvsim_setup (tests/lib/zuvsim.sh), and an exit
#                               trap that ends both the server and zuvsim
#   tmux_start DIR COMMAND...   starts COMMAND in DIR in a 160x80 pane
#   tmux_start_status STATUS DIR COMMAND...
#                               as tmux_start; COMMAND's exit status goes to the
#                               file STATUS
#   tmux_exit_status STATUS     waits (10 s at most) for that status and prints
#                               it, else "still running"
#   tmux_type TEXT              types TEXT, then Enter
#   tmux_wait_for TEXT [N]      waits until the screen shows TEXT at least N times
#                               (capture-pane drops blanks at line ends)
#   tmux_screen                 prints the screen
#   tmux_title                  prints the pane's title
#   tmux_stop                   ends the server (also at exit)
command -v tmux > /dev/null || { echo "skipped: tmux not found (Debian tmux)"; exit 77; }
. "$(dirname "${BASH_SOURCE[0]}")/../../lib/zuvsim.sh"
tmux_starts=0
tmux_socket=zuv-test-$$-$tmux_starts
tmux_run() { tmux -L "$tmux_socket" -f /dev/null "$@"; }
tmux_stop() { tmux_run kill-server 2>/dev/null; true; }
trap tmux_stop EXIT

tmux_start() {
  local dir=$1; shift
  local cmd
  # A server of its own for each start: kill-server returns before the old
  # server has let go of its socket, and a client that reaches it then fails
  # with "server exited unexpectedly".
  tmux_starts=$((tmux_starts + 1))
  tmux_socket=zuv-test-$$-$tmux_starts
  printf -v cmd '%q ' "$@"
  tmux_run new-session -d -s zuv -x 160 -y 80 "cd $(printf '%q' "$dir") && exec $cmd"
  tmux_run set-option -t zuv remain-on-exit on > /dev/null
}
tmux_with_zuvsim() {
  zuvsim_setup "$1"
  trap 'tmux_stop; zuvsim_cleanup' EXIT
}
tmux_start_status() {
  local status=$1 dir=$2; shift 2
  rm -f "$status"
  tmux_start "$dir" bash -c '"$@"; echo $? > "$0"' "$status" "$@"
}
tmux_exit_status() {
  for _ in $(seq 500); do [ -s "$1" ] && { cat "$1"; return 0; }; sleep 0.02; done
  echo "still running"
}
tmux_type() {
  tmux_run send-keys -t zuv -l "$1"
  tmux_run send-keys -t zuv Enter
}
tmux_screen() { tmux_run capture-pane -t zuv -p; }
tmux_title() { tmux_run display-message -t zuv -p '#{pane_title}'; }
tmux_wait_for() {
  local text=$1 count=${2:-1}
  for _ in $(seq 500); do
    [ "$(tmux_screen | grep -c -F -- "$text")" -ge "$count" ] && return 0
    sleep 0.02
  done
  echo "the screen never showed '$text' $count times:"; tmux_screen
  return 1
}
