#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks a built shared object of the project (libkesp.so, libkesp_read.so,
# libkesp_jni.so) or a program that ships (kesp-probe) the way the loader and
# an app store see it, from the ELF file itself.
# Usage: check_shared_object.sh READELF LIBRARY BASELINE SONAME EXPORTS [IMPORTS]
#        check_shared_object.sh READELF --program PROGRAM
# where BASELINE is an empty shared object built with the same settings,
# EXPORTS the functions the library exports, comma-separated (kesp_score;
# or JNI_OnLoad, which registers the natives), and IMPORTS a list of the
# calls it may import besides those of allowed_imports.txt, in that file's
# form (libkesp_read.so's: the clock), or several such lists, comma-separated. A program is held to what the loader needs
# of it: the checks from "no text relocations" on, with a RUNPATH relative
# to the program in place of none.
set -uo pipefail
readelf=$1
if [ "$2" = --program ]; then
  lib=$3 baseline=$3 soname="" export=""
else
  lib=$2 baseline=$3 soname=$4 export=$5 own_imports=${6:-}
fi
failed=0

# Each table is read once and kept: piping readelf, which writes in many
# small pieces, into a grep that stops at the first match would kill readelf
# with SIGPIPE and fail the check under pipefail.
table() {
  local out
  out=$("$readelf" -W "$@" 2>&1) || { echo "$out" >&2; return 1; }
  printf '%s\n' "$out"
}

# The checks below that look for something absent would pass on a file that
# readelf cannot read, so both files must first be shared objects.
for file in "$lib" "$baseline"; do
  header=$(table -h "$file") || header=""
  if ! grep -qE 'Type:.*(DYN|EXEC)' <<<"$header"; then
    echo "FAIL  $file is not an ELF file that $readelf can read"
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

# Symbols of a table as "name type bind vis ndx", version suffix dropped.
symbols_of() {
  awk '$1 ~ /^[0-9]+:$/ && NF >= 8 { name = $8; sub(/@.*/, "", name); print name, $4, $5, $6, $7 }'
}

# Sections as "index name size-in-hex flags". An empty table means readelf
# did not parse the file, which fails the check that asked for it.
sections_of() {
  local out
  out=$(sed 's/\[ */[/' | awk '$1 ~ /^\[[0-9]+\]$/ && NF >= 8 {
    idx = substr($1, 2, length($1) - 2); print idx, $2, $6, $8 }')
  [ -n "$out" ] || { echo "no section table" >&2; return 1; }
  echo "$out"
}

dynamic=$(table -d "$lib") || exit 1
dyn_syms=$(table --dyn-syms "$lib" | symbols_of) || exit 1
all_syms=$(table --syms "$lib" | symbols_of) || exit 1
segments=$(table -l "$lib") || exit 1
notes=$(table -n "$lib") || exit 1
sections=$(table -S "$lib" | sections_of) || exit 1
baseline_sections=$(table -S "$baseline" | sections_of) || exit 1
baseline_dyn_syms=$(table --dyn-syms "$baseline" | symbols_of) || exit 1

section_size() {
  local name size total=0
  while read -r _ name size _; do
    [ "$name" = "$2" ] && total=$((total + 16#$size))
  done <<<"$1"
  echo "$total"
}

imports_of() { awk '$5 == "UND" && $1 != "" { print $1 }' <<<"$1"; }

soname_is_right() {
  local found
  found=$(sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  [ "$found" = "$soname" ] || { echo "SONAME: ${found:-none}"; return 1; }
}

only_its_functions_exported() {
  local exported expected
  exported=$(awk '$5 != "UND" && ($3 == "GLOBAL" || $3 == "WEAK") { print $1, $2, $3, $4 }' \
    <<<"$dyn_syms" | sort)
  expected=$(tr ',' '\n' <<<"$export" | sort | sed 's/$/ FUNC GLOBAL DEFAULT/')
  [ "$exported" = "$expected" ] || { echo "$exported"; return 1; }
}

needed_of() { sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic"; }

# The C library, and where the library imports dlopen, the loader's own
# library that holds it on older C libraries (bionic's libdl.so, glibc's
# before 2.34).
only_libc_needed() {
  local allowed='libc\.so(\.6)?' extra
  if imports_of "$dyn_syms" | grep -qx dlopen; then
    allowed+='|libdl\.so(\.2)?'
  fi
  extra=$(needed_of | grep -vxE "$allowed")
  [ -z "$extra" ] || { echo "also needs: $extra"; return 1; }
}

# The platform's libandroid.so is loaded at run time where a state asks for
# it, so that the library loads on every API level: never a NEEDED entry.
libandroid_not_needed() {
  ! needed_of | grep -x 'libandroid\.so'
}

# Imports: the names of allowed_imports.txt beside this script, and
# whatever an empty shared object of the same toolchain imports from its
# start files.
only_expected_imports() {
  local allowed name
  local lists=()
  [ -z "$own_imports" ] || IFS=, read -r -a lists <<<"$own_imports"
  allowed=$(cat "$(dirname "$0")/allowed_imports.txt" "${lists[@]}" |
    grep -v -e '^#' -e '^$' | paste -sd'|')
  while read -r name; do
    [ -n "$name" ] && allowed+="|$name"
  done < <(imports_of "$baseline_dyn_syms")
  local extra
  extra=$(imports_of "$dyn_syms" | grep -vxE "$allowed")
  [ -z "$extra" ] || { echo "unexpected imports: $extra"; return 1; }
}

# Writable data and start-up or tear-down entries beyond what an empty shared
# object of the same toolchain carries would be the library's own.
no_state_or_startup_code_of_its_own() {
  local section ours theirs bad=0
  for section in .data .bss .tdata .tbss .init_array .fini_array .preinit_array .ctors .dtors; do
    ours=$(section_size "$sections" "$section")
    theirs=$(section_size "$baseline_sections" "$section")
    if [ "$ours" != "$theirs" ]; then
      echo "$section: $ours bytes, an empty shared object has $theirs"
      bad=1
    fi
  done
  return $bad
}

# The library is plain functions: no exception tables, no vtables or type
# information, which would be the marks of exceptions and classes.
no_exceptions_or_classes() {
  local found
  found=$(awk '$2 == ".gcc_except_table" { print "section " $2 }' <<<"$sections")
  found+=$(awk '$1 ~ /^_ZT[VIS]/ { print " symbol " $1 }' <<<"$all_syms")
  [ -z "$found" ] || { echo "$found"; return 1; }
}

no_text_relocations() {
  ! grep -qE '\(TEXTREL\)|\(FLAGS\).*TEXTREL' <<<"$dynamic"
}

no_rpath_or_runpath() {
  ! grep -E '\((RPATH|RUNPATH)\)' <<<"$dynamic"
}

# Directories relative to the program only: none of the build machine's.
runpath_relative_to_the_program() {
  local paths path bad=0
  paths=$(sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p' <<<"$dynamic" | tr ':' '\n')
  for path in $paths; do
    [[ $path == '$ORIGIN' || $path == '$ORIGIN/'* ]] || { echo "RUNPATH entry $path"; bad=1; }
  done
  return $bad
}

full_relro() {
  grep -q GNU_RELRO <<<"$segments" || { echo "no GNU_RELRO segment"; return 1; }
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || { echo "not bound now"; return 1; }
}

load_segments_aligned_to_16k() {
  local aligns align bad=0
  aligns=$(awk '$1 == "LOAD" { print $NF }' <<<"$segments")
  [ -n "$aligns" ] || { echo "no LOAD segment"; return 1; }
  for align in $aligns; do
    if (( align < 16384 || align % 16384 != 0 )); then
      echo "a LOAD segment is aligned to $align"
      bad=1
    fi
  done
  return $bad
}

# 20 bytes, a SHA-1, as the NDK and the platform make them: crash-symbol
# tools match on it.
has_sha1_build_id() {
  grep -qE 'Build ID: [0-9a-f]{40}$' <<<"$notes" || { grep 'Build ID' <<<"$notes" || echo "no build ID"; return 1; }
}

if [ -n "$soname" ]; then
  check "SONAME is $soname" soname_is_right
  check "exports only ${export//,/, }: functions with default visibility" only_its_functions_exported
  check "needs the C library only" only_libc_needed
  check "does not need libandroid.so" libandroid_not_needed
  check "imports only its own calls, the stack protector and start-file symbols" only_expected_imports
  check "no writable state, no start-up or tear-down code of its own" no_state_or_startup_code_of_its_own
  check "no exception tables, vtables or type information" no_exceptions_or_classes
fi
check "no text relocations" no_text_relocations
if [ -n "$soname" ]; then
  check "no RPATH or RUNPATH" no_rpath_or_runpath
else
  check "RPATH and RUNPATH relative to the program (\$ORIGIN)" runpath_relative_to_the_program
fi
check "full RELRO (GNU_RELRO and BIND_NOW)" full_relro
check "every LOAD segment aligned to 16 KiB" load_segments_aligned_to_16k
check "carries a 20-byte (SHA-1) build ID" has_sha1_build_id
exit $failed
