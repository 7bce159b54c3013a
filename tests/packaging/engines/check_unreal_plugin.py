#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks a packed Unreal plugin folder as far as it can be without the
engine: the manifest and the UPL file parse, with the fields the engine's
plugin browser reads, every path the UPL file and Build.cs name exists for
every ABI, the libraries are Android builds of the ABI their directory
names, the version is lib/include/kesp.h's, and the module's objects are
made to live as the engine's do (tickables, subsystem, settings).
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
    booleans = ("EnabledByDefault", "CanContainContent", "IsBetaVersion", "IsExperimentalVersion", "Installed")
    links = ("CreatedByURL", "DocsURL", "SupportURL", "MarketplaceURL")
    check("Kesp.uplugin: the browser's fields, off by default, neither beta nor experimental, each link "
          "empty or http(s)",
          all(isinstance(manifest.get(key), str) and manifest[key] for key in ("FriendlyName", "Description",
                                                                                "Category", "CreatedBy")) and
          all(isinstance(manifest.get(key), bool) for key in booleans) and
          not any(manifest.get(key) for key in booleans) and
          all(isinstance(manifest.get(key), str) and re.fullmatch(r"(https?://\S+)?", manifest[key])
              for key in links), manifest)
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

    check_lifetimes(module, build_cs)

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


def check_lifetimes(module, build_cs):
    """The module's objects as the engine keeps them: each tickable UObject
    constructed not ticking, enabled once made, stopped in BeginDestroy,
    with a choice to tick while paused; a game instance subsystem that holds
    a watcher; settings the project's config holds; every object pointer
    member a UPROPERTY, which alone the engine's collector follows."""
    headers = {path.stem: path.read_text() for path in sorted((module / "Public").glob("*.h"))}
    sources = {path.stem: path.read_text() for path in sorted((module / "Private").glob("*.cpp"))}
    tickables = [name for name, text in headers.items() if re.search(r"public FTickableGameObject\b", text)]
    wrong = []
    for name in tickables:
        body = sources.get(name, "")
        cls = re.search(r"class KESP_API (\w+) : public UObject, public FTickableGameObject", headers[name])
        cls = cls.group(1) if cls else name
        if not re.search(rf"{cls}::{cls}\(\)\s*:\s*FTickableGameObject\(ETickableTickType::Never\)", body):
            wrong.append(f"{cls} not constructed with ETickableTickType::Never")
        enable = re.search(rf"void {cls}::PostInitProperties\(\) \{{(.*?)\n\}}", body, re.S)
        if not enable or "SetTickableTickType(ETickableTickType::Conditional)" not in enable.group(1):
            wrong.append(f"{cls} not enabled in PostInitProperties")
        destroy = re.search(rf"void {cls}::BeginDestroy\(\) \{{(.*?)\n\}}", body, re.S)
        if not destroy or "SetTickableTickType(ETickableTickType::Never)" not in destroy.group(1):
            wrong.append(f"{cls} not unregistered in BeginDestroy")
        if "bool IsTickableWhenPaused() const override" not in headers[name] or \
                not re.search(r"UPROPERTY\([^)]*BlueprintReadWrite[^)]*\)\s*bool TickWhenPaused", headers[name]):
            wrong.append(f"{cls} has no Tick When Paused")
    check(f"the tickables ({', '.join(tickables)}) are constructed not ticking, enabled once made, "
          "unregistered in BeginDestroy, with Tick When Paused",
          len(tickables) >= 2 and wrong == [], wrong)
    subsystem = [name for name, text in headers.items()
                 if re.search(r"public UGameInstanceSubsystem\b", text) and "TObjectPtr<UKespWatcher>" in text and
                 re.search(r"UPROPERTY\(BlueprintAssignable[^)]*\)\s*FKespThermalChanged", text)]
    check("a game instance subsystem holds a watcher and broadcasts its reports to Blueprints", subsystem != [])
    settings = [text for text in headers.values() if re.search(r"public UDeveloperSettings\b", text)]
    fields = re.findall(r"UPROPERTY\((.*)\)\n\s*\w+ (\w+) =", settings[0] if settings else "")
    check("project settings (config Game) hold the watcher's period and dwell, the bridge off by default",
          len(settings) == 1 and re.search(r"UCLASS\(config = Game, defaultconfig", settings[0]) is not None and
          {"Period", "RiseDwell", "RaiseTemperatureChange"} <= {name for _, name in fields} and
          all(meta.startswith("config") for meta, _ in fields) and
          "bool RaiseTemperatureChange = false;" in settings[0], fields)
    check("Build.cs depends on DeveloperSettings, where the settings' base class lives",
          '"DeveloperSettings"' in build_cs)
    bare = []
    for name, text in headers.items():
        lines = text.splitlines()
        for at, line in enumerate(lines):
            if re.fullmatch(r"\s*(TObjectPtr<\w+> \w+|U\w+\* \w+ = nullptr);", line) and \
                    not (at > 0 and lines[at - 1].strip().startswith("UPROPERTY(")):
                bare.append(f"{name}: {line.strip()}")
    check("every object pointer member is a UPROPERTY", bare == [], bare)


if __name__ == "__main__":
    sys.exit(main())
