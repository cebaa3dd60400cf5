#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, when they are
# missing, so that `make run` and `make test` work on a fresh machine:
#
#   install_packages.sh NEED...
#
# NEED is one of the needs in the table below. The packages already installed
# are left alone; the others are named first, then installed with apt-get,
# through sudo when not root. Without apt-get, or without root and sudo, the
# missing packages are named and the script ends with status 1. On a system
# without dpkg-query (not Debian) nothing can be checked: the packages are
# named, and the build says what it misses.
#
# Only builtins and the tools it drives (dpkg-query, apt-get, sudo, id), so
# that a test can put stand-ins for those on the PATH.
set -u

# Each need and its Debian packages; +NAME brings in the packages of the need
# NAME. A new package goes on the line of the need whose target uses it.
needs='
run      g++ cmake ninja-build libcli11-dev libedit-dev
demo     +run
build    +run libgtest-dev
windows  +run g++-mingw-w64-x86-64-posix
fuzz     +build clang libclang-rt-14-dev
bench    +build libbenchmark-dev python3 srecord binutils
package  +windows dpkg-dev file
soak     +run python3 python3-intelhex
test     +build +fuzz +package srecord binutils python3 python3-intelhex python3-geojson chromium
         wine wine64 groff man-db tmux
         arduino-core-avr firmware-microbit-micropython firmware-tomu hdmi2usb-fx2-firmware
ci       +test +bench +soak
'

# The table with each continuation line joined to the need it continues.
table_rows() {
  local line row=""
  while IFS= read -r line; do
    case $line in
      '') ;;
      ' '*) row+=" $line" ;;
      *) [ -n "$row" ] && echo "$row"; row=$line ;;
    esac
  done <<< "$needs"
  [ -n "$row" ] && echo "$row"
}

declare -A rows=() wanted=()
names=()
order=()

# Adds the packages of NEED to order, each once, in the table's order.
add_need() {
  local item
  [ -n "${rows[$1]+set}" ] || return 1
  for item in ${rows[$1]}; do
    case $item in
      +*) add_need "${item#+}" || return 1 ;;
      *) [ -n "${wanted[$item]+set}" ] || { wanted[$item]=1; order+=("$item"); } ;;
    esac
  done
}

usage() {
  echo "usage: install_packages.sh NEED... (NEED: ${names[*]})" >&2
  exit 2
}

while read -r name rest; do
  rows[$name]=$rest
  names+=("$name")
done <<< "$(table_rows)"

[ $# -gt 0 ] || usage
for need in "$@"; do
  add_need "$need" || usage
done
what="the Debian packages that $* need"
[ $# = 1 ] && what+="s"

if ! command -v dpkg-query > /dev/null; then
  echo "Not a Debian system: nothing checked. These are $what: ${order[*]}"
  exit 0
fi

# A removed package keeps a status entry; only an installed one counts.
declare -A installed=()
while read -r package status; do
  [[ $status == *" ok installed" ]] && installed[${package%%:*}]=1
done <<< "$(dpkg-query -W -f='${Package} ${Status}\n' "${order[@]}" 2> /dev/null)"
missing=()
for package in "${order[@]}"; do
  [ -n "${installed[$package]+set}" ] || missing+=("$package")
done
[ ${#missing[@]} -gt 0 ] || exit 0

as_root=()
how="apt-get"
if [ "$(id -u)" != 0 ]; then
  as_root=(sudo)
  how="apt-get, through sudo"
fi
if ! command -v apt-get > /dev/null; then
  echo "Not installed, $what: ${missing[*]}"
  echo "There is no apt-get here to install them: install them, then start again."
  exit 1
fi
if [ ${#as_root[@]} -gt 0 ] && ! command -v sudo > /dev/null; then
  echo "Not installed, $what: ${missing[*]}"
  echo "Installing them needs root, and there is no sudo here; as root, run"
  echo "  apt-get install ${missing[*]}"
  exit 1
fi

echo "Installing $what with $how: ${missing[*]}"
export DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-noninteractive}
"${as_root[@]}" apt-get update -qq || { echo "apt-get update failed"; exit 1; }
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" ||
  { echo "apt-get install failed: ${missing[*]}"; exit 1; }
