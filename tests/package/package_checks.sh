# Sourced by the checks of an installed or packaged build, run as
# SCRIPT BUILD_DIR VERSION: $build and $version from those, a private folder
# $tmp removed at exit, and fail, which reports a fault and sets $status to 1.
#
#   check_version PROGRAM WHERE   PROGRAM --version runs and names $version
#                                 first; WHERE ("installed") heads each fault
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "$*"; status=1; }

check_version() {
  local got
  got=$("$1" --version < /dev/null) || fail "$2 zuvdigi --version failed"
  [ "${got%%$'\n'*}" = "zuvdigi $version" ] || fail "$2 zuvdigi --version said: $got"
}
