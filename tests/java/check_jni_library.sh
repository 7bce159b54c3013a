#!/usr/bin/env bash
# Checks a built libkesp_jni.so from the ELF file itself: what the JVM and
# an app's loader see. Usage: check_jni_library.sh READELF LIBRARY
set -uo pipefail
readelf=$1 lib=$2
failed=0

if ! "$readelf" -hW "$lib" 2>&1 | grep -q 'Type:.*DYN'; then
  echo "FAIL  $lib is not a shared object that $readelf can read"
  exit 1
fi

check() {
  local what=$1 actual=$2 expected=$3
  if [ "$actual" == "$expected" ]; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    echo "      expected: $(printf '%q' "$expected")"
    echo "      actual:   $(printf '%q' "$actual")"
    failed=1
  fi
}

dynamic=$("$readelf" -dW "$lib")
check "SONAME is libkesp_jni.so" \
  "$(sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p' <<<"$dynamic")" "libkesp_jni.so"
# Defined global symbols of the dynamic table, version suffixes dropped.
check "exports JNI_OnLoad alone, which registers the natives" \
  "$("$readelf" --dyn-syms -W "$lib" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 && $7 != "UND" &&
       ($5 == "GLOBAL" || $5 == "WEAK") { name = $8; sub(/@.*/, "", name); print name }')" \
  "JNI_OnLoad"
# The C library is libc.so on Android and libc.so.6 on glibc.
check "needs libkesp.so and the C library, nothing else" \
  "$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic" | sed 's/^libc\.so\.6$/libc.so/' | sort | tr '\n' ' ')" \
  "libc.so libkesp.so "
# The class loads libkesp.so itself; a search path would only hide it not
# doing so, and Android's loader ignores one before API 24.
check "no RPATH or RUNPATH" "$(grep -cE '\((RPATH|RUNPATH)\)' <<<"$dynamic")" "0"
alignments=$("$readelf" -lW "$lib" | awk '$1 == "LOAD" { print $NF }')
short=0
for alignment in $alignments; do
  [ $((alignment)) -ge 16384 ] || short=$((short + 1))
done
check "LOAD segments, each aligned to 16 KiB" "$([ -n "$alignments" ] && echo "$short")" "0"
exit "$failed"
