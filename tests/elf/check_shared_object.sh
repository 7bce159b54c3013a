#!/usr/bin/env bash
# Checks a built libkesp.so the way the loader and an app store see it, from
# the ELF file itself. Usage: check_shared_object.sh READELF LIBRARY BASELINE
# where BASELINE is an empty shared object built with the same settings.
set -uo pipefail
readelf=$1 lib=$2 baseline=$3
failed=0

# The checks below that look for something absent would pass on a file that
# readelf cannot read, so both files must first be shared objects.
for file in "$lib" "$baseline"; do
  if ! "$readelf" -hW "$file" 2>&1 | grep -q 'Type:.*DYN'; then
    echo "FAIL  $file is not a shared object that $readelf can read"
    exit 1
  fi
done

check() {
  local what=$1
  shift
  local detail
  if detail=$("$@" 2>&1); then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    [ -n "$detail" ] && sed 's/^/      /' <<<"$detail"
    failed=1
  fi
}

dynamic() { "$readelf" -dW "$1"; }

# Symbols of a table as "name type bind vis ndx", version suffix dropped.
symbols() {
  "$readelf" -W "$2" "$1" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 {
    name = $8; sub(/@.*/, "", name); print name, $4, $5, $6, $7 }'
}

# Sections as "index name size-in-hex flags". An empty table means readelf
# did not parse the file, which fails the check that asked for it.
sections() {
  local table
  table=$("$readelf" -SW "$1" | sed 's/\[ */[/' | awk '$1 ~ /^\[[0-9]+\]$/ && NF >= 8 {
    idx = substr($1, 2, length($1) - 2); print idx, $2, $6, $8 }')
  [ -n "$table" ] || { echo "no section table in $1" >&2; return 1; }
  echo "$table"
}

section_size() {
  local table idx name size flags total=0
  table=$(sections "$1") || return 1
  while read -r idx name size flags; do
    [ "$name" = "$2" ] && total=$((total + 16#$size))
  done <<<"$table"
  echo "$total"
}

soname_is_libkesp() {
  dynamic "$lib" | grep -q '(SONAME).*\[libkesp\.so\]$' || { dynamic "$lib" | grep SONAME; return 1; }
}

only_kesp_score_exported() {
  local exported
  exported=$(symbols "$lib" --dyn-syms | awk '$5 != "UND" && ($3 == "GLOBAL" || $3 == "WEAK")')
  [ "$exported" = "kesp_score FUNC GLOBAL DEFAULT ${exported##* }" ] || { echo "$exported"; return 1; }
}

only_libc_needed() {
  local needed
  needed=$(dynamic "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  local extra
  extra=$(grep -vxE 'libc\.so(\.6)?' <<<"$needed")
  [ -z "$extra" ] || { echo "also needs: $extra"; return 1; }
}

# Only the stdio calls the library is made of, the stack protector, and what
# the toolchain's start files refer to: no logging, no allocation, no C++.
only_expected_imports() {
  local allowed='fopen|fclose|setvbuf|perror|fscanf|__isoc99_fscanf|__isoc23_fscanf'
  allowed+='|__stack_chk_fail|__stack_chk_guard|__cxa_finalize|__gmon_start__'
  allowed+='|_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable'
  local extra
  extra=$(symbols "$lib" --dyn-syms | awk '$5 == "UND" && $1 != "" { print $1 }' |
    grep -vxE "$allowed")
  [ -z "$extra" ] || { echo "unexpected imports: $extra"; return 1; }
}

# Writable data and start-up or tear-down entries beyond what an empty shared
# object of the same toolchain carries would be the library's own.
no_state_or_startup_code_of_its_own() {
  local section ours theirs bad=0
  for section in .data .bss .tdata .tbss .init_array .fini_array .preinit_array .ctors .dtors; do
    ours=$(section_size "$lib" "$section") || return 1
    theirs=$(section_size "$baseline" "$section") || return 1
    if [ "$ours" != "$theirs" ]; then
      echo "$section: $ours bytes, an empty shared object has $theirs"
      bad=1
    fi
  done
  return $bad
}

score_table_is_read_only() {
  local entry idx flags
  entry=$(symbols "$lib" --syms | awk '$1 ~ /score_table/ && $2 == "OBJECT"')
  [ -n "$entry" ] || { echo "no score_table symbol"; return 1; }
  idx=${entry##* }
  flags=$(sections "$lib" | awk -v i="$idx" '$1 == i { print $2, $4 }')
  [ -n "$flags" ] || { echo "score_table is in no section ($entry)"; return 1; }
  [[ "${flags#* }" != *W* ]] || { echo "score_table is in writable $flags"; return 1; }
}

# The library is plain functions: no exception tables, no vtables or type
# information, which would be the marks of exceptions and classes.
no_exceptions_or_classes() {
  local found
  found=$(sections "$lib" | awk '$2 == ".gcc_except_table" { print "section " $2 }')
  found+=$(symbols "$lib" --syms | awk '$1 ~ /^_ZT[VIS]/ { print " symbol " $1 }')
  [ -z "$found" ] || { echo "$found"; return 1; }
}

no_text_relocations() {
  ! dynamic "$lib" | grep -qE '\(TEXTREL\)|\(FLAGS\).*TEXTREL'
}

no_rpath_or_runpath() {
  ! dynamic "$lib" | grep -E '\((RPATH|RUNPATH)\)'
}

full_relro() {
  "$readelf" -lW "$lib" | grep -q GNU_RELRO || { echo "no GNU_RELRO segment"; return 1; }
  dynamic "$lib" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || { echo "not bound now"; return 1; }
}

load_segments_aligned_to_16k() {
  local aligns align bad=0
  aligns=$("$readelf" -lW "$lib" | awk '$1 == "LOAD" { print $NF }')
  [ -n "$aligns" ] || { echo "no LOAD segment"; return 1; }
  for align in $aligns; do
    if (( align < 16384 || align % 16384 != 0 )); then
      echo "a LOAD segment is aligned to $align"
      bad=1
    fi
  done
  return $bad
}

has_build_id() {
  "$readelf" -nW "$lib" | grep -q 'Build ID'
}

check "SONAME is libkesp.so" soname_is_libkesp
check "kesp_score is the only exported symbol, a function with default visibility" only_kesp_score_exported
check "needs the C library only" only_libc_needed
check "imports only stdio, the stack protector and start-file symbols" only_expected_imports
check "no writable state, no start-up or tear-down code of its own" no_state_or_startup_code_of_its_own
check "score_table lies in read-only data" score_table_is_read_only
check "no exception tables, vtables or type information" no_exceptions_or_classes
check "no text relocations" no_text_relocations
check "no RPATH or RUNPATH" no_rpath_or_runpath
check "full RELRO (GNU_RELRO and BIND_NOW)" full_relro
check "every LOAD segment aligned to 16 KiB" load_segments_aligned_to_16k
check "carries a build ID" has_build_id
exit $failed
