# Sourced by the transcript runners (run_golden.sh, link/run_link.sh): how a
# run is set against its recorded case and how a difference is reported. Each
# check prints what differs and returns 1, or returns 0 silently.

# ZUV_RECORD=1 (any value but empty or 0): the runners write what happened as
# the case's expected files instead of comparing, so a changed message is one
# run and a diff to read before it is committed. The fault runner
# (faults/run_fault.py) honours it as well.
recording() { [ -n "${ZUV_RECORD:-}" ] && [ "$ZUV_RECORD" != 0 ]; }

# record_file ACTUAL EXPECTED: ACTUAL becomes the recorded EXPECTED, named
# when it changed.
record_file() {
  cmp -s "$1" "$2" && return 0
  cp "$1" "$2" && echo "recorded $2"
}

# A Windows console in text mode writes CR LF; with ZUV_GOLDEN_CRLF=1 the
# captured FILE is turned back into LF so one recording serves both platforms.
normalize_line_ends() {
  local file=$1
  if [ -n "${ZUV_GOLDEN_CRLF:-}" ]; then
    sed 's/\r$//' "$file" > "$file.lf" && mv "$file.lf" "$file"
  fi
}

# compare_text WHAT EXPECTED ACTUAL LINES: byte for byte; a difference is shown
# through cat -A, so BEL, CR and trailing blanks are visible, at most LINES lines.
compare_text() {
  local what=$1 expected=$2 actual=$3 lines=$4
  cmp -s "$expected" "$actual" && return 0
  echo "$what differs from $expected (cat -A view, - expected, + actual):"
  diff <(cat -A "$expected") <(cat -A "$actual") | head -"$lines"
  return 1
}

# compare_exit_status GOT WANT
compare_exit_status() {
  [ "$1" = "$2" ] && return 0
  echo "exit status $1, expected $2"
  return 1
}
