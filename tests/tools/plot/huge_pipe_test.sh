#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/plot on a pipe of 2 GiB: refused in one line, exit 2, once it has
# read past the 1 GiB a recording may hold, without reading the rest and
# with its memory bounded by that cap. Usage: huge_pipe_test.sh PLOT SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
plot=$1 shared=$2
work=$(mktemp -d "$shared/plot-pipe.XXXXXX")
trap 'rm -rf "$work"' EXIT
result=$(cd "$work" && python3 -c '
import resource, subprocess, sys
writer = subprocess.Popen(["head", "-c", str(2 << 30), "/dev/zero"], stdout=subprocess.PIPE)
drawer = subprocess.run([sys.argv[1], "/dev/stdin", "out.svg"], stdin=writer.stdout,
                        stderr=subprocess.PIPE, text=True)
writer.stdout.close()
writer.wait()
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
print(drawer.returncode, len(drawer.stderr.splitlines()),
      "larger than 1 GiB" in drawer.stderr, writer.returncode != 0, peak < 1.25 * (1 << 30))
' "$plot")
expect "a 2 GiB pipe: exit 2, one line, refused past 1 GiB, the rest unread, memory bounded" \
  "$result/$(ls -A "$work")" "2 1 True True True/"
finish
