#!/usr/bin/env bash
# --list-ports against a port map whose entries lead to zuvsim, to nothing and
# to a regular file: each is listed with its target and whether it is there,
# and the list ends with the serial devices of this machine.
#
#   list_ports.sh ZUVDIGI ZUVSIM
set -u
. "$(dirname "$(realpath "$0")")/../../lib/zuvsim.sh"
zuvdigi=$(realpath "$1")
zuvsim_setup "$2"
tmp=$run
status=0
fail() { echo "$*"; status=1; }

XDG_CONFIG_HOME=$tmp/unset "$zuvdigi" --list-ports > "$tmp/out" 2>&1 || fail "--list-ports ended with status $?"
[ "$(head -1 "$tmp/out")" = "Port map $tmp/unset/zuvdigi: no such folder" ] ||
  fail "without a port map: $(head -1 "$tmp/out")"

map=$port_dir
zuvsim_start
pty=$(readlink "$map/com1")
ln -s "$tmp/unplugged" "$map/com2"
echo notes > "$tmp/notes.txt"
ln -s "$tmp/notes.txt" "$map/com7"

env "${zuvsim_env[@]}" "$zuvdigi" --list-ports > "$tmp/out" 2>&1
rc=$?
[ $rc = 0 ] || fail "--list-ports ended with status $rc"
cat > "$tmp/want" <<WANT
Port map $map:
  COM1 -> $pty: present
  COM2 -> $tmp/unplugged: missing
  COM7 -> $tmp/notes.txt: not a serial device
WANT
head -4 "$tmp/out" > "$tmp/map_part"
diff "$tmp/want" "$tmp/map_part" > "$tmp/diff" || { fail "the port map (- expected, + listed):"; cat "$tmp/diff"; }
sed -n 5p "$tmp/out" | grep -q -E '^Serial devices:( none found)?$' || fail "no list of serial devices after the map"

# HOME alone: the port map under it, written with ~ in what is shown.
mkdir -p "$tmp/home"
env -u XDG_CONFIG_HOME HOME=$tmp/home "$zuvdigi" --list-ports > "$tmp/out" 2>&1
[ "$(head -1 "$tmp/out")" = "Port map ~/.config/zuvdigi: no such folder" ] || fail "under HOME: $(head -1 "$tmp/out")"

[ $status = 0 ] && echo "the port map's entries are listed with their targets, then the serial devices"
[ $status = 0 ] || { echo "listed:"; cat "$tmp/out"; }
exit $status
