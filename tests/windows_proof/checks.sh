# The counter that the Windows check scripts share (sourced, not run):
# check "what" command... counts a pass or a failure; report prints the
# closing line "N passed, N failed".
passed=0
failed=0

check() {  # check "what" command...
  what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s\n' "$what"
  fi
}

report() {
  echo "$passed passed, $failed failed"
}
