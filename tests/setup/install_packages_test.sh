#!/usr/bin/env bash
# tools/install_packages.sh against stand-ins for apt-get, sudo and id on a
# PATH of their own, and the system's real dpkg-query behind a stand-in that
# hides the packages a case wants missing. Each case checks the exit status,
# every apt-get run (as whom, with what), what the script said before it
# installed, and that a second run then finds nothing to do.
#
#   install_packages_test.sh SCRIPT
set -u
script=$1
real_dpkg_query=$(command -v dpkg-query) || { echo "skipped: no dpkg-query here (not Debian)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# The stand-ins. Each reads the case's state folder from ZUV_STUB_STATE; those
# that need tools of their own take the PATH of this script.
export ZUV_REAL_PATH=$PATH
mkdir -p "$tmp/tools"
cat > "$tmp/tools/dpkg-query" << EOF
#!/bin/bash
# A package named in absent is asked for under a name no system has; one named
# in removed is answered as a package removed with its settings kept.
PATH=\$ZUV_REAL_PATH
state=\$ZUV_STUB_STATE
args=()
for arg in "\$@"; do
  if grep -q -x -F -e "\$arg" "\$state/absent"; then
    args+=("zuv-test-absent-\$arg")
  elif grep -q -x -F -e "\$arg" "\$state/removed"; then
    echo "\$arg deinstall ok config-files"
  else
    args+=("\$arg")
  fi
done
exec $real_dpkg_query "\${args[@]}"
EOF
cat > "$tmp/tools/apt-get" << 'EOF'
#!/bin/bash
PATH=$ZUV_REAL_PATH
state=$ZUV_STUB_STATE
echo "${ZUV_STUB_VIA:-direct} uid=${ZUV_STUB_UID:-0} apt-get $*" >> "$state/calls"
echo "(apt-get $1)"
[ "${ZUV_STUB_UID:-0}" = 0 ] || { echo "E: are you root?"; exit 100; }
[ ! -f "$state/apt_fails" ] || exit 100
if [ "$1" = install ]; then
  for arg in "$@"; do
    grep -v -x -F -e "$arg" "$state/absent" > "$state/absent.new"
    mv "$state/absent.new" "$state/absent"
    grep -v -x -F -e "$arg" "$state/removed" > "$state/removed.new"
    mv "$state/removed.new" "$state/removed"
  done
fi
exit 0
EOF
cat > "$tmp/tools/sudo" << 'EOF'
#!/bin/bash
ZUV_STUB_VIA=sudo ZUV_STUB_UID=0 exec "$@"
EOF
cat > "$tmp/tools/id" << 'EOF'
#!/bin/bash
[ "$1" = -u ] && echo "${ZUV_STUB_UID:-0}"
EOF
chmod +x "$tmp/tools"/*

# run_case NAME UID TOOLS ABSENT REMOVED NEEDS STATUS CALLS SAYS
#   TOOLS: the stand-ins on the case's PATH; ABSENT, REMOVED: packages hidden
#   or shown as removed; CALLS: the apt-get runs, one per line, "-" for none;
#   SAYS: an extended regular expression the output must match; "fails" in
#   TOOLS makes apt-get fail.
run_case() {
  local name=$1 uid=$2 tools=$3 absent=$4 removed=$5 needs=$6 want_status=$7 want_calls=$8 says=$9
  local dir=$tmp/$name tool status out calls problems=""
  mkdir -p "$dir/bin"
  for tool in $tools; do
    case $tool in
      fails) touch "$dir/apt_fails" ;;
      *) ln -s "$tmp/tools/$tool" "$dir/bin/$tool" ;;
    esac
  done
  printf '%s\n' $absent > "$dir/absent"
  printf '%s\n' $removed > "$dir/removed"
  : > "$dir/calls"
  # shellcheck disable=SC2086
  out=$(cd "$dir" && ZUV_STUB_STATE=$dir ZUV_STUB_UID=$uid PATH=$dir/bin "$BASH" "$script" $needs 2>&1)
  status=$?
  calls=$(cat "$dir/calls")
  [ "$status" = "$want_status" ] || problems+="  exit status $status, expected $want_status"$'\n'
  [ "$want_calls" = - ] && want_calls=""
  [ "$calls" = "$want_calls" ] || problems+="  apt-get runs:"$'\n'"$(diff <(echo "$want_calls") <(echo "$calls"))"$'\n'
  grep -q -E -e "$says" <<< "$out" || problems+="  the output does not match /$says/"$'\n'
  # What it installs is named before apt-get runs.
  if [ -n "$calls" ] && [[ $(grep -m 1 -E '^(Installing|\(apt-get)' <<< "$out") != Installing* ]]; then
    problems+="  apt-get ran before the script said what it installs"$'\n'
  fi
  if [ "$status" = 0 ] && [ -n "$calls" ]; then
    : > "$dir/calls"
    (cd "$dir" && ZUV_STUB_STATE=$dir ZUV_STUB_UID=$uid PATH=$dir/bin "$BASH" "$script" $needs > /dev/null 2>&1)
    [ ! -s "$dir/calls" ] || problems+="  a second run installed again: $(cat "$dir/calls")"$'\n'
  fi
  if [ -n "$problems" ]; then
    echo "FAIL $name"; printf '%s' "$problems"; echo "  output:"; sed 's/^/    /' <<< "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

install="apt-get install -y -q --no-install-recommends"
all_tools="dpkg-query apt-get sudo id"

run_case nothing_missing 0 "$all_tools" "" "" "run test" \
  0 - '^$'
run_case missing_as_root 0 "$all_tools" "cmake libedit-dev" "" "run" \
  0 "direct uid=0 apt-get update -qq
direct uid=0 $install cmake libedit-dev" \
  '^Installing the Debian packages that run needs with apt-get: cmake libedit-dev$'
run_case missing_not_root 1000 "$all_tools" "tmux libgtest-dev" "" "test" \
  0 "sudo uid=0 apt-get update -qq
sudo uid=0 $install libgtest-dev tmux" \
  '^Installing the Debian packages that test needs with apt-get, through sudo: libgtest-dev tmux$'
run_case removed_counts_as_missing 0 "$all_tools" "" "libedit-dev" "run" \
  0 "direct uid=0 apt-get update -qq
direct uid=0 $install libedit-dev" \
  ': libedit-dev$'
# Each target installs what it needs and nothing more.
run_case run_takes_only_its_own 0 "$all_tools" "g++ libgtest-dev tmux clang" "" "run" \
  0 "direct uid=0 apt-get update -qq
direct uid=0 $install g++" \
  ': g\+\+$'
run_case demo_takes_only_its_own 0 "$all_tools" "libgtest-dev wine chromium libcli11-dev" "" "demo" \
  0 "direct uid=0 apt-get update -qq
direct uid=0 $install libcli11-dev" \
  ': libcli11-dev$'
run_case several_needs_once_each 0 "$all_tools" "g++ libbenchmark-dev python3-intelhex" "" "test bench" \
  0 "direct uid=0 apt-get update -qq
direct uid=0 $install g++ python3-intelhex libbenchmark-dev" \
  'packages that test bench need with apt-get: g\+\+ python3-intelhex libbenchmark-dev$'
run_case no_apt_get 0 "dpkg-query sudo id" "cmake ninja-build" "" "run" \
  1 - '^Not installed, the Debian packages that run needs: cmake ninja-build$'
run_case not_root_without_sudo 1000 "dpkg-query apt-get id" "cmake" "" "run" \
  1 - 'apt-get install cmake$'
run_case apt_get_fails 0 "$all_tools fails" "cmake" "" "run" \
  1 "direct uid=0 apt-get update -qq" \
  'apt-get update failed'
run_case not_debian 1000 "apt-get sudo id" "cmake" "" "run" \
  0 - '^Not a Debian system: nothing checked\. .*: g\+\+ cmake ninja-build libcli11-dev libedit-dev$'
run_case unknown_need 0 "$all_tools" "cmake" "" "run nosuch" \
  2 - '^usage: install_packages\.sh NEED\.\.\. \(NEED: run demo'

[ $failures = 0 ] || { echo "$failures case(s) failed"; exit 1; }
