#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks a packed Unreal plugin folder as far as it can be without the
engine: the manifest and the UPL file parse, every path the UPL file and
Build.cs name exists for every ABI, the libraries are Android builds of the
ABI their directory names, and the version is lib/include/kesp.h's.
Usage: check_unreal_plugin.py PLUGIN_DIR VERSION SOURCE_DIR"""
import json
import os
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

from kesp_dev import elf as kesp_elf
from kesp_dev.presets import android_presets

from checklist import check, failed


def main():
    plugin, version = Path(sys.argv[1]), sys.argv[2]
    manifest = json.loads((plugin / "Kesp.uplugin").read_text())
    major, minor, patch = map(int, version.split("."))
    check("Kesp.uplugin: file version 3, the version as a number and as kesp.h's name",
          manifest.get("FileVersion") == 3 and manifest.get("VersionName") == version and
          manifest.get("Version") == major * 10000 + minor * 100 + patch, manifest)
    modules = manifest.get("Modules", [])
    check("Kesp.uplugin: one runtime module, Kesp, for every platform (no allow or deny list)",
          len(modules) == 1 and modules[0].get("Name") == "Kesp" and modules[0].get("Type") == "Runtime" and
          not any(key.startswith("Platform") for key in modules[0]))
    module = plugin / "Source" / "Kesp"
    build_cs = (module / "Kesp.Build.cs").read_text()
    check("the module's Build.cs is the module's name", "public class Kesp : ModuleRules" in build_cs)

    # What Build.cs adds on Android: ThirdParty/kesp/include, and
    # lib/<abi>/<library> for each ABI and library it lists.
    lists = dict(re.findall(r'foreach \(string (\w+) in new string\[\] \{ ([^}]*) \}\)', build_cs))
    abis = re.findall(r'"([^"]+)"', lists.get("Abi", ""))
    libraries = re.findall(r'"([^"]+)"', lists.get("Library", ""))
    third_party = module / ".." / "ThirdParty" / "kesp"
    check('Build.cs names ThirdParty/kesp from the module directory',
          'Path.Combine(ModuleDirectory, "..", "ThirdParty", "kesp")' in build_cs)
    named = [third_party / "include" / header for header in ("kesp.h", "kesp_read.h")]
    named += [third_party / "lib" / abi / library for abi in abis for library in libraries]
    # The UPL file: named relative to the engine's directory (the module's
    # directory made relative to it), wherever the engine is.
    relative = re.search(r'string (\w+) = Utils\.MakePathRelativeTo\(ModuleDirectory, Target\.RelativeEnginePath\);',
                         build_cs)
    upl_name = relative and re.search(
        rf'AdditionalPropertiesForReceipt\.Add\("AndroidPlugin", Path\.Combine\({relative.group(1)}, "([^"]+\.xml)"\)\)',
        build_cs)
    check("Build.cs gives the UPL file relative to the engine's directory", upl_name is not None)
    upl = module / (upl_name.group(1) if upl_name else "missing.xml")
    for engine in (plugin.parent / "Engine", plugin / "Source" / "Kesp" / "Engine", Path("/")):
        given = Path(os.path.relpath(module.resolve(), engine.resolve())) / upl.name
        check(f"the UPL path Build.cs gives from an engine at {engine} names the file",
              Path(os.path.normpath(engine.resolve() / given)) == upl.resolve() and upl.is_file(), str(given))
    named.append(upl)
    missing = [str(path.resolve().relative_to(plugin.resolve())) for path in named if not path.is_file()]
    check(f"every path Build.cs names exists ({len(named)}: ABIs {abis}, libraries {libraries})",
          abis != [] and libraries != [] and missing == [], missing)
    packed = sorted(p.relative_to(third_party / "lib").as_posix() for p in (third_party / "lib").rglob("*.so"))
    built = [abi for _, abi, _ in android_presets(sys.argv[3])]
    check(f"Build.cs names every library packed, for every ABI of the presets ({', '.join(built)})",
          packed == sorted(f"{abi}/{library}" for abi in abis for library in libraries) and
          sorted(abis) == sorted(built), packed)

    # The UPL file: each copyFile's source exists for every ABI, and goes to
    # libs/<abi>/ of the APK under its own name.
    root = ET.parse(upl).getroot()
    copies = root.findall("./resourceCopies/copyFile")
    problems = []
    for copy in copies:
        src, dst = copy.get("src", ""), copy.get("dst", "")
        for abi in abis:
            path = Path(src.replace("$S(PluginDir)", str(upl.parent)).replace("$S(Architecture)", abi))
            if not path.is_file():
                problems.append(f"{src} for {abi}")
        if dst != f"$S(BuildDir)/libs/$S(Architecture)/{Path(src).name}":
            problems.append(f"{dst} is not libs/<abi>/{Path(src).name}")
    check("the UPL file parses, and stages each library from a path that exists to libs/<abi>/",
          root.tag == "root" and sorted(Path(c.get("src")).name for c in copies) == sorted(libraries) and
          problems == [], problems)

    # A Blueprint function that takes an outer defaults it to self (or to the
    # world context), so that no unconnected pin leaves it null.
    bare = []
    for header in sorted((module / "Public").glob("*.h")):
        for meta, declaration in re.findall(r"UFUNCTION\(([^\n]*)\)\s*\n\s*([^;{]*)", header.read_text()):
            for name in re.findall(r"UObject\s*\*\s*(\w+)", declaration):
                if not re.search(rf'(DefaultToSelf|WorldContext)\s*=\s*"{name}"', meta):
                    bare.append(f"{header.name}: {declaration.strip()}")
    check("every Blueprint function's UObject* pin defaults to self or the world context", bare == [], bare)

    for library in packed:
        abi = library.split("/")[0]
        try:
            elf = kesp_elf.read_elf(third_party / "lib" / library)
            ok = elf.machine == kesp_elf.ABIS[abi].machine and elf.android_ident() is not None
        except (OSError, kesp_elf.ElfError):
            ok = False
        check(f"lib/{library}: an Android build for {abi}", ok)
    headers_same = all((third_party / "include" / h).read_bytes() == (Path(sys.argv[3]) / "lib" / "include" / h).read_bytes()
                       for h in ("kesp.h", "kesp_read.h"))
    check("the headers are the repository's", headers_same)
    return 1 if failed() else 0


if __name__ == "__main__":
    sys.exit(main())
