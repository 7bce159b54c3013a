#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A replay from a pipe of 2 GiB, twice the most a recording is read to: it
# is counted as it is read, refused in one line with exit 2 once it passes
# 1 GiB, before any program runs, and the memory it took stays within the
# limit and a block (1 GiB and 64 MiB here). The writer sends 60,000 bytes
# first, so that a reader growing one buffer by doubling would hold some
# 2 GB at the limit. Long: it runs in the release build alone.
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"

result=$(python3 -c '
import resource, subprocess, sys
feed = subprocess.Popen(["sh", "-c", "head -c 60000 /dev/zero; sleep 0.2; head -c 2G /dev/zero"],
                        stdout=subprocess.PIPE)
run = subprocess.run(sys.argv[1:] + ["--replay", "/dev/stdin", "--", "/bin/sh", "-c", "echo ran"],
                     stdin=feed.stdout, capture_output=True, text=True)
feed.stdout.close()
feed.kill()
feed.wait()
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
print("peak %d MiB" % peak, file=sys.stderr)
print("%d/%s/%s/%s" % (run.returncode, run.stdout.strip(), run.stderr.strip(), peak <= 1024 + 64))
' "${emulator[@]}" "$KESP_SIMULATE")
expect "a 2 GiB pipe: refused past 1 GiB in one line, exit 2, nothing run, at most 1 GiB and a block held" \
  "$result" "2//kesp-simulate: /dev/stdin: larger than 1 GiB, the most a recording is read to/True"
finish
