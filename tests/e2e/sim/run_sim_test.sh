#!/usr/bin/env bash
# Runs one group of zuvsim's own tests, a Python unittest file beside this
# script, against the zuvsim given; exits 77 (skipped) when python3 or a tool
# the group names in its call of needs() (zuvsim_client.py) is missing.
#
#   run_sim_test.sh ZUVSIM CASES.py
set -u
[ $# -ge 2 ] || { echo "usage: run_sim_test.sh ZUVSIM CASES.py"; exit 2; }
sim=$(realpath "$1")
cases=$(realpath "$2")
command -v python3 >/dev/null || { echo "skipped: these tests need python3"; exit 77; }
cd "$(dirname "$cases")" && ZUVSIM=$sim exec python3 -B "$cases"
