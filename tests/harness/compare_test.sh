#!/usr/bin/env bash
# The transcript runners' verdicts (run_golden.sh through compare.sh): a run
# that differs from its recording in output or exit status must fail, and say
# how, in the words the suites print; a matching run must pass silently.
#
#   compare_test.sh RUN_GOLDEN
set -u
run_golden=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# case_files DIR RECORDED_OUT RECORDED_RC: a case in DIR with no input and
# its recording (RECORDED_OUT a printf format).
case_files() {
  mkdir -p "$1"
  : > "$1/case.in"
  printf "$2" > "$1/case.out"
  echo "$3" > "$1/case.rc"
}

# check NAME WANT_STATUS WANT_OUTPUT RECORDED_OUT RECORDED_RC PROGRAM_OUTPUT PROGRAM_RC [ENV...]
# The program under test prints PROGRAM_OUTPUT (printf format) and exits PROGRAM_RC.
check() {
  local name=$1 want_status=$2 want_output=$3 out=$4 rc=$5 print=$6 exit_code=$7
  shift 7
  local dir=$tmp/$name
  case_files "$dir" "$out" "$rc"
  local got status
  got=$(env "$@" bash "$run_golden" "$dir/case.in" sh -c 'printf "$1"; exit "$2"' sh "$print" "$exit_code" 2>&1)
  status=$?
  want_output=${want_output//@DIR@/$dir}
  if [ "$status" != "$want_status" ] || [ "$got" != "$want_output" ]; then
    echo "case $name: status $status (expected $want_status), output:"
    printf '%s\n' "$got"
    echo "expected output:"
    printf '%s\n' "$want_output"
    failures=$((failures + 1))
  fi
}

nl=$'\n'
check same 0 "" 'Command> \a\n' 0 'Command> \a\n' 0
check text_differs 1 "standard output differs from @DIR@/case.out (cat -A view, - expected, + actual):${nl}1c1${nl}< Command> ^G\$${nl}---${nl}> Command> \$" \
  'Command> \a\n' 0 'Command> \n' 0
check missing_last_line_end 1 "standard output differs from @DIR@/case.out (cat -A view, - expected, + actual):${nl}1c1${nl}< x\$${nl}---${nl}> x${nl}\\ No newline at end of file" \
  'x\n' 0 'x' 0
check status_differs 1 "exit status 1, expected 0" 'x\n' 0 'x\n' 1
check both_differ 1 "standard output differs from @DIR@/case.out (cat -A view, - expected, + actual):${nl}1c1${nl}< a\$${nl}---${nl}> b\$${nl}exit status 0, expected 1" \
  'a\n' 1 'b\n' 0
# A Windows console's CR LF matches an LF recording only when asked for.
check crlf_taken_as_lf 0 "" 'a\nb\n' 0 'a\r\nb\r\n' 0 ZUV_GOLDEN_CRLF=1
check crlf_kept 1 "standard output differs from @DIR@/case.out (cat -A view, - expected, + actual):${nl}1,2c1,2${nl}< a\$${nl}< b\$${nl}---${nl}> a^M\$${nl}> b^M\$" \
  'a\nb\n' 0 'a\r\nb\r\n' 0
# Only the CR of a line end goes: one inside a line is the program's output.
check crlf_inner_cr_kept 1 "standard output differs from @DIR@/case.out (cat -A view, - expected, + actual):${nl}1c1${nl}< ab\$${nl}---${nl}> a^Mb\$" \
  'ab\n' 0 'a\rb\r\n' 0 ZUV_GOLDEN_CRLF=1

# ZUV_RECORD=1: the run becomes the recording (standard output, exit status,
# standard error once there is some), and the case then passes against it.
# recorded NAME PROGRAM_OUTPUT PROGRAM_RC PROGRAM_ERR WANT_OUT WANT_RC WANT_ERR [ENV...]
# WANT_ERR "-": no CASE.err may be made.
recorded() {
  local name=$1 print=$2 exit_code=$3 err=$4 want_out=$5 want_rc=$6 want_err=$7
  shift 7
  local dir=$tmp/$name
  case_files "$dir" 'old\n' 0
  local program=(sh -c 'printf "$1"; printf "$3" >&2; exit "$2"' sh "$print" "$exit_code" "$err")
  local log again status=0
  log=$(env ZUV_RECORD=1 "$@" bash "$run_golden" "$dir/case.in" "${program[@]}" 2>&1) || status=1
  [[ $log == *"recorded $dir/case.out"* ]] || status=1
  [ "$(cat "$dir/case.out")" = "$(printf "$want_out")" ] || status=1
  [ "$(cat "$dir/case.rc")" = "$want_rc" ] || status=1
  if [ "$want_err" = - ]; then [ ! -e "$dir/case.err" ] || status=1
  else [ "$(cat "$dir/case.err" 2>&1)" = "$(printf "$want_err")" ] || status=1
  fi
  again=$(env "$@" bash "$run_golden" "$dir/case.in" "${program[@]}" 2>&1) || status=1
  if [ $status != 0 ] || [ -n "$again" ]; then
    echo "case $name: the recording or the run after it went wrong; the runner said:"
    printf '%s\n' "$log" "$again"
    head -5 "$dir"/case.*
    failures=$((failures + 1))
  fi
}
recorded record_output_and_status 'Command> \a\n' 1 '' 'Command> \a' 1 -
recorded record_standard_error 'x\n' 0 'warning\n' 'x' 0 'warning'
recorded record_crlf_as_lf 'a\r\nb\r\n' 2 '' 'a\nb' 2 - ZUV_GOLDEN_CRLF=1

[ $failures = 0 ]
