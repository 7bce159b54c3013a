# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Tiny Android shared objects standing in for the Android builds, as the
# presets lay them out, built without an NDK: one build directory per ABI
# under $1/builds, each with jniLibs/<abi>/libkesp.so and libkesp_read.so
# (an Android ident note for API 23, libc.so needed, the exported names) and
# the digest of the sources at $2, for every ABI of the presets. Sets
# $fixture_builds (one directory a line) and $fixture_abis (the ABIs).
# Usage: source android_fixture.sh, then android_fixture WORK SOURCE_DIR
android_fixture() {
  local work=$1 sources=$2 abi dir
  mapfile -t fixture_abis < <("$sources/packaging/py" presets "$sources" | cut -d" " -f2)
  cat >"$work/ident.c" <<'EOC'
__asm__(".section .note.android.ident,\"a\",%note\n.balign 4\n"
        ".long 8\n.long 132\n.long 1\n.asciz \"Android\"\n.balign 4\n"
        ".long 23\n.asciz \"r27\"\n.balign 4\n.space 60\n.space 64\n.previous\n");
EOC
  printf 'int kesp_score(void) { return 0; }\n' >"$work/score.c"
  printf 'int kesp_read(void) { return 0; }\nint kesp_trend_init(void) { return 4; }\n' >"$work/read.c"
  fixture_builds=""
  for abi in "${fixture_abis[@]}"; do
    local target
    target=$(PYTHONPATH="$sources/packaging" python3 -B -c "import sys; from kesp_dev import elf; print(elf.ABIS[sys.argv[1]].triple)" \
      "$abi")23
    dir=$work/builds/$abi
    mkdir -p "$dir/jniLibs/$abi"
    clang --target="$target" -nostdlib -shared -fuse-ld=lld -Wl,-soname,libc.so \
      -o "$work/$target-libc.so" -x c /dev/null
    for library in score read; do
      local name=libkesp.so
      [ "$library" = score ] || name=libkesp_read.so
      clang --target="$target" -nostdlib -shared -fuse-ld=lld -fPIC -g0 -Wl,-soname,"$name" \
        -o "$dir/jniLibs/$abi/$name" "$work/$library.c" "$work/ident.c" "$work/$target-libc.so"
    done
    "$sources/packaging/py" sources "$sources" "$dir/kesp-sources.sha256"
    fixture_builds+="$dir"$'\n'
  done
}
