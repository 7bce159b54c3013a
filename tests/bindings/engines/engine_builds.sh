#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What the tests that run the bindings from the tree build, sourced by them:
# the Unity Runtime's generated C# and the Unreal module with a check
# program. Each function reads $sources, $here, $work, $cxx and $libs,
# which the sourcing test sets.
# shellcheck disable=SC2154

# generate_runtime: the C# the packer writes from the headers, into
# $work/generated, and the governor sample's policy into $work.
generate_runtime() {
  mkdir -p "$work/generated"
  python3 - "$sources" "$work/generated" <<'EOP'
import sys
from pathlib import Path
from kesp_dev import engines
sources, out = Path(sys.argv[1]), Path(sys.argv[2])
for name, text in engines.generated_runtime(sources).items():
    (out / name).write_bytes(text)
sample = sources / "bindings/unity" / engines.GOVERNOR_SAMPLE
(out.parent / "FrameRateGovernorPolicy.cs").write_bytes(engines.csharp_governor_policy(sources, sample.read_bytes()))
EOP
}

# compile_unreal_check CHECK: the Unreal module as for Android, with
# $here/unreal/CHECK.cpp, linked into $work/unreal/CHECK.
compile_unreal_check() {
  local module=$sources/bindings/unreal/Kesp/Source/Kesp source
  mkdir -p "$work/unreal"
  for source in "$module"/Private/*.cpp "$here/unreal/$1.cpp"; do
    "$cxx" -std=c++17 -Wall -Wextra -Werror -I"$here/unreal/standin" -I"$module/Public" \
      -I"$sources/lib/include" -I"$sources/bindings" -DKESP_WITH_LIBRARY=1 -c "$source" \
      -o "$work/unreal/$(basename "$source" .cpp).o" || return 1
  done
  "$cxx" -o "$work/unreal/$1" "$work"/unreal/*.o -L"$libs" -lkesp -lkesp_read -Wl,-rpath,"$libs"
}
