#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp-simulate reports what its program did and nothing of its own: every
# exit status and death by a signal come back as a shell gives them, the
# program holds the descriptors kesp-simulate was given and no others, and a
# command line it cannot use is refused before anything runs.
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for code in 0 1 2 97 98 125 126 127; do
  simulate_host -- /bin/sh -c "exit $code"
  expect "exit $code comes back as $code, with nothing on standard error" "$status/$err" "$code/"
done
# shellcheck disable=SC2016
simulate_host -- /bin/sh -c 'kill -TERM $$'
expect "death by SIGTERM comes back as 143, with nothing on standard error" "$status/$err" "143/"

# Each open descriptor as /proc/self/fd/N=device:inode, as stat (which opens
# nothing of its own) sees it: run directly and on the device with the same
# descriptors, the lists match.
mapfile -t candidates < <(seq -f /proc/self/fd/%g 0 1023)
# shellcheck disable=SC2016
list=(/bin/sh -c 'exec stat -L -c %n=%d:%i "$@" 2>&-' sh "${candidates[@]}")
: >"$work/written"
{
  "${list[@]}" || true
  echo
  "${emulator[@]}" "$KESP_SIMULATE" -- "${list[@]}" || true
} >"$work/lists" 2>"$work/err" 5</dev/null 7>>"$work/written"
direct=$(sed '/^$/,$d' "$work/lists")
simulated=$(sed '1,/^$/d' "$work/lists")
expect "the program holds the descriptors it was given, no others" \
  "$simulated/$(cat "$work/err")" "$direct/"
expect "descriptors 5 and 7 were among them" "$(grep -c '^/proc/self/fd/[57]=' <<<"$simulated")" "2"

# The loader finds $ORIGIN, and sanitizers their threads, through the
# process's own entries: the path they give must lead to the program inside
# the root. The driver's entries stay where the library reads them.
# shellcheck disable=SC2016
simulate_host -- /bin/sh -c '
  test /proc/self/exe -ef /bin/sh && echo self
  test "$(readlink /proc/$$/exe)" -ef /bin/sh && echo pid
  test -s "$1" && test -s "$2" && echo entries' sh "$KESP_SENSOR_PATH" "$KESP_LIMIT_PATH"
expect "/proc/self and /proc/PID are the program's, beside the driver's entries" \
  "$out/$status" "self
pid
entries/0"

# The directory of temporary files shared, as /tmp may be: the host's is
# seen, not the device's own.
simulate_host --share "$(dirname "$work")" -- /bin/sh -c 'test -f "$0/written" && echo seen' "$work"
expect "--share $(dirname "$work") shows the host's directory" "$out/$status/$err" "seen/0/"

# The device's /dev holds the host's null, zero, full and urandom.
simulate_host -- /bin/sh -c 'echo hi >/dev/null && head -c 3 /dev/zero | od -An -tx1 &&
  ! echo hi 2>&- >/dev/full && head -c 100 /dev/urandom | wc -c'
expect "/dev/null, /dev/zero, /dev/full and /dev/urandom work on the device" "$out/$status/$err" \
  " 00 00 00
100/0/"

# A device that cannot be set up, a 100 kB sensor entry under a file size
# limit of 16 KiB, is refused in one line, exit 125, and leaves nothing on
# the host.
mkdir "$work/tmp"
big=$(printf '%100000s' '' | tr ' ' 7)
set +e
(trap '' XFSZ && ulimit -f 16 && TMPDIR=$work/tmp KESP_DEVICE_DIR=$work/tmp exec "${emulator[@]}" \
  "$KESP_SIMULATE" --sensor "$big" -- /bin/true) >/dev/null 2>"$work/err"
status=$?
set -e
mapfile -t left <"$work/err"
[[ ${left[0]:-} == "kesp-simulate: the simulated device could not"*": File too large" ]] &&
  left[0]="(too large)"
expect "a device that cannot be set up: exit 125, one line, nothing left on the host" \
  "$status/${left[*]}/$(ls -A "$work/tmp")" "125/(too large)/"

simulate_host --help
expect "--help names the entries at the library's paths" \
  "$(grep -c "^Runs PROGRAM with $KESP_SENSOR_PATH and $KESP_LIMIT_PATH holding" <<<"$out")/$status" "1/0"

simulate_host --share "$work/absent" -- /bin/sh -c 'echo ran'
expect "--share of a missing directory is refused in one line, exit 2" "$out/$status/$err" \
  "/2/kesp-simulate: --share $work/absent: No such file or directory (kesp-simulate --help for usage)"
simulate_host --share "$work/written" -- /bin/sh -c 'echo ran'
expect "--share of a file is refused in one line, exit 2" "$out/$status/$err" \
  "/2/kesp-simulate: --share $work/written: not a directory (kesp-simulate --help for usage)"
simulate_host -- "$work/absent"
expect "a program that is not there: exit 127 and one line" "$status/$err" \
  "127/kesp-simulate: cannot run $work/absent: No such file or directory (is its directory shared with --share?)"

# Shares that would cover what the device holds itself, its root or its
# /proc (the driver's entries and the program's own /proc/self), however
# spelled or reached, are the command line's mistake: exit 2, one line
# naming the value and why, nothing run.
ln -s /proc/self "$work/self-link"
ln -s / "$work/root-link"
root_why="the root would cover the whole simulated device; share the directories the program needs"
proc_why="in /proc, which is the simulated device's own: it holds the driver's entries, and the program's own /proc/self"
while IFS='|' read -r share leads why; do
  simulate_host --share "$share" -- /bin/sh -c 'echo ran'
  err=$(sed -E 's|\(it leads to /proc/[0-9]+|(it leads to /proc/PID|' <<<"$err")
  expect "--share $share refused: exit 2, one line naming it and why" "$out/$status/$err" \
    "/2/kesp-simulate: --share $share$leads: $why (kesp-simulate --help for usage)"
done <<TABLE
/||$root_why
$work/root-link| (it leads to /)|$root_why
/proc/..||$root_why
/proc||$proc_why
/proc/self| (it leads to /proc/PID)|$proc_why
/proc/1||$proc_why
$work/self-link| (it leads to /proc/PID)|$proc_why
TABLE

# A script whose #! interpreter is missing is named for what is missing: an
# interpreter that is nowhere, or one the device does not show (its
# directory not shared, and none shared but by --share); the script itself,
# shared, is found.
elsewhere=$(mktemp -d)
cp /bin/true "$elsewhere/shell"
printf '#!%s/no-shell\necho ran\n' "$work" >"$work/nowhere.sh"
printf '#! %s/shell -e\necho ran\n' "$elsewhere" >"$work/unshared.sh"
printf '#!%s/no-directory/sh\necho ran\n' "$work" >"$work/no-directory.sh"
chmod +x "$work/nowhere.sh" "$work/unshared.sh" "$work/no-directory.sh"
missing="the interpreter its #! line names"
for row in "$work/nowhere.sh|$work/nowhere.sh|$missing, $work/no-shell, does not exist" \
           "nowhere.sh|nowhere.sh|$missing, $work/no-shell, does not exist" \
           "$work/unshared.sh|$work/unshared.sh|$missing, $elsewhere/shell, is not on the simulated device (is its directory shared with --share?)"; do
  IFS='|' read -r program shown why <<<"$row"
  PATH=$work:$PATH simulate_host --no-auto-share --share "$work" -- "$program"
  expect "a script whose interpreter is missing ($shown): exit 127, one line naming it" \
    "$out/$status/$err" "/127/kesp-simulate: cannot run $shown: $why"
done
# Shared as the program's own directories are, a missing one is not.
for program in "$work/no-directory.sh" no-directory.sh; do
  why="$missing, $work/no-directory/sh, does not exist"
  PATH=$work:$PATH simulate_host -- "$program"
  expect "a script whose interpreter's directory is missing ($program): exit 127, one line naming it" \
    "$out/$status/$err" "/127/kesp-simulate: cannot run $program: $why"
done
rm -rf "$elsewhere"

# A run inside a run, as a user without privileges: the inner kesp-simulate
# takes a device of its own in a user namespace of its own, though its
# program holds no capability. Root runs it as nobody, where the machine
# gives such a user a user namespace.
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
if [ -n "${KESP_THREADED_RUNTIME:-}" ]; then
  echo "skip  an unprivileged run inside a run: this build's runtime starts threads, and a process with threads makes no user namespace"
elif "${as_user[@]}" unshare --user true 2>/dev/null; then
  inner=$(mktemp -d)
  chmod 755 "$inner"
  cp "$KESP_SIMULATE" "$inner/"
  set +e
  out=$(cd / && "${as_user[@]}" "${emulator[@]}" "$inner/kesp-simulate" --share "$inner" -- \
    "${emulator[@]}" "$inner/kesp-simulate" --sensor 51000 -- /bin/cat "$KESP_SENSOR_PATH" 2>&1)
  status=$?
  set -e
  rm -rf "$inner"
  expect "an unprivileged run inside a run: the inner device's entry read, exit 0" "$out/$status" \
    "51000/0"
else
  echo "skip  an unprivileged run inside a run: no user namespace for an unprivileged user here"
fi

# The command line's conventions: the version, and a program given without
# its -- told so in one line.
simulate_host --version
expect "--version gives the version" "$out/$err/$status" "kesp-simulate $KESP_VERSION//0"
simulate_host true
expect "a program without -- before it: one line saying so, exit 2" "$out/$status/$err" \
  "/2/kesp-simulate: not an option: true (a program goes after --: kesp-simulate [OPTION]... -- true [ARG]...)"
simulate_host --share
expect "an option without its value: one line, exit 2" "$out/$status/$err" \
  "/2/kesp-simulate: --share needs a value (kesp-simulate --help for usage)"

# Without --share, a program outside the system's directories starts: its
# own directory and those its libraries load from are shared, as its ELF
# files say. The probe finds libkesp.so through its RUNPATH ($ORIGIN and
# $ORIGIN/../lib); LD_LIBRARY_PATH, a link to the program, PATH and a
# script (which reads a file beside it) are followed too. Each layout lies outside the build tree and the working
# directory (/). A cross build runs its programs under the emulator, whose
# arguments kesp-simulate does not read.
if [ ${#emulator[@]} -eq 0 ]; then
  probe=$1 library=$2
  mkdir -p "$work/tree/bin" "$work/tree/lib" "$work/alone" "$work/libs" "$work/links" \
    "$work/script" "$work/beside"
  cp "$probe" "$work/tree/bin/" && cp "$library" "$work/tree/lib/"
  cp "$probe" "$work/alone/" && cp "$library" "$work/libs/"
  cp "$probe" "$library" "$work/beside/"
  ln -s "$work/tree/bin/kesp-probe" "$work/links/probe"
  printf '#!/bin/sh\ncat "${0%%/*}/reading"\n' >"$work/script/run" && echo 2 >"$work/script/reading"
  chmod +x "$work/script/run"
  while IFS='|' read -r what environment program; do
    set +e
    (cd / && env "$environment" "$KESP_SIMULATE" --sensor $'50000\n' -- "$program") >"$work/out" 2>"$work/err"
    status=$?
    set -e
    expect "shared without --share: $what" "$(cat "$work/out" "$work/err")/$status" "2/0"
  done <<CASES
the library in ../lib (RUNPATH \$ORIGIN/../lib)|KESP=|$work/tree/bin/kesp-probe
the library beside the program (RUNPATH \$ORIGIN)|KESP=|$work/beside/kesp-probe
the library through LD_LIBRARY_PATH|LD_LIBRARY_PATH=$work/libs|$work/alone/kesp-probe
a link to the program, its \$ORIGIN the target's|KESP=|$work/links/probe
a script, which runs the program|KESP=|$work/script/run
a program found on PATH|PATH=$work/tree/bin:$PATH|kesp-probe
CASES
  # A JVM's class path, jars and directories, is shared as its libraries
  # are, up to the main class: a stand-in named java says which of the
  # directories a, b, c and l it sees.
  mkdir -p "$work/jvm/bin" "$work/cp/a" "$work/cp/b" "$work/cp/c" "$work/cp/l"
  touch "$work/cp/a/a.jar" "$work/cp/c/c.jar"
  printf '#!/bin/sh\nfor d in a b c l; do test -d "%s/cp/$d" && printf %%s "$d"; done; true\n' \
    "$work" >"$work/jvm/bin/java"
  chmod +x "$work/jvm/bin/java"
  while IFS='|' read -r what class_path seen args; do
    read -r -a words <<<"${args//WORK/$work}"
    set +e
    (cd / && CLASSPATH=${class_path//WORK/$work} "$KESP_SIMULATE" -- "$work/jvm/bin/java" "${words[@]}") \
      >"$work/out" 2>"$work/err"
    status=$?
    set -e
    expect "a JVM's class path shared without --share: $what" "$(cat "$work/out" "$work/err")/$status" \
      "$seen/0"
  done <<'CASES'
-cp, a jar and a directory||ab|-cp WORK/cp/a/a.jar:WORK/cp/b Main
-classpath, then the program's own -cp not read||a|-classpath WORK/cp/a/a.jar Main -cp WORK/cp/b
--class-path=, and -Djava.library.path||bl|-Xmx64m --class-path=WORK/cp/b -Djava.library.path=WORK/cp/l Main
CLASSPATH, a jar and DIR/*|WORK/cp/a/a.jar:WORK/cp/c/*|ac|Main
-cp over CLASSPATH|WORK/cp/a/a.jar|b|-cp WORK/cp/b Main
-jar, CLASSPATH not read|WORK/cp/b|c|-jar WORK/cp/c/c.jar
CASES
  set +e
  (cd / && "$KESP_SIMULATE" --no-auto-share -- "$work/tree/bin/kesp-probe") >"$work/out" 2>"$work/err"
  status=$?
  set -e
  expect "--no-auto-share shares only what --share gives" "$(cat "$work/err")/$status" \
    "kesp-simulate: cannot run $work/tree/bin/kesp-probe: No such file or directory (is its directory shared with --share?)/127"
fi
# Names and arguments holding a newline and an escape sequence are echoed as
# \xNN: each error stays one line and forges no second kesp-simulate: line.
forged=$'x\nkesp-simulate: forged\e[2K'
for args in "--bogus$forged|--|true" "--share|$work/$forged|--|true" "--speed|$forged|--|true" \
            "--replay|$work/$forged|--|true" "--|$work/$forged" "$forged|--|true"; do
  IFS='|' read -r -d '' -a words < <(printf '%s' "$args") || true
  simulate_host "${words[@]}"
  expect "'$(printf '%s' "${args//$work/WORK}" | tr '\n\033' '??')' (with a newline and an escape): one line, escaped" \
    "$(wc -l <<<"$err")/$(grep -c 'x\\x0Akesp-simulate: forged\\x1B\[2K' <<<"$err")" "1/1"
done
finish
