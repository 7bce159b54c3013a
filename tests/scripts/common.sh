# Helpers for the tests that run programs on the stand-in thermal driver.
# KESP_EMULATOR, a CMake list, is the command that runs target programs (empty
# for a host build); KESP_SIMULATE is the path of kesp-simulate.

IFS=';' read -r -a emulator <<<"${KESP_EMULATOR:-}"
failures=0
wrapper=()  # a host command to run the target program through, such as timeout

# simulate [kesp-simulate options] -- PROGRAM [ARG]...: runs a target program
# on the simulated device; sets $out, $err and $status.
simulate() {
  local options=()
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  local errfile
  errfile=$(mktemp)
  set +e
  out=$("${emulator[@]}" "$KESP_SIMULATE" "${options[@]}" -- "${wrapper[@]}" "${emulator[@]}" "$@" 2>"$errfile")
  status=$?
  set -e
  err=$(cat "$errfile")
  rm -f "$errfile"
}

# expect WHAT ACTUAL EXPECTED
expect() {
  if [ "$2" == "$3" ]; then
    echo "ok    $1"
  else
    echo "FAIL  $1"
    echo "      expected: $(printf '%q' "$3")"
    echo "      actual:   $(printf '%q' "$2")"
    failures=$((failures + 1))
  fi
}

finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
}
