#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks a packed Unity package as Unity's Package Manager and an
npm-protocol registry read it: the tarball's layout, package.json's fields,
the assembly definitions, the component and the replay window, a .meta with a path-derived GUID for every file and
folder, and each Android library's import settings and ABI.
Usage: check_unity_package.py TGZ VERSION SOURCE_DIR"""
import hashlib
import json
import re
import sys
import tarfile
from pathlib import Path

from kesp_dev import elf as kesp_elf
from kesp_dev import engines
from kesp_dev.aar import LICENSE_SPDX

from checklist import check, failed

ABIS = {"arm64-v8a": "ARM64", "armeabi-v7a": "ARMv7", "x86": "X86", "x86_64": "X86_64"}
LIBRARIES = ("libkesp.so", "libkesp_read.so")
COMPONENTS_ASMDEF = "Runtime/Components/Dev.Kesp.Components.asmdef"


def main():
    tgz, version = sys.argv[1], sys.argv[2]
    with tarfile.open(tgz) as tar:
        members = tar.getmembers()
        files = {m.name: tar.extractfile(m).read() for m in members if m.isfile()}
    check("every entry is a file under package/, with npm's time, mode 644 and no owner",
          all(m.isfile() and m.name.startswith("package/") and m.mtime == 499162500 and
              m.mode == 0o644 and m.uid == 0 and m.gid == 0 and not m.uname for m in members))
    check("entries in path order", [m.name for m in members] == sorted(m.name for m in members))
    files = {name[len("package/"):]: data for name, data in files.items()}

    manifest = json.loads(files["package.json"])
    name = manifest.get("name", "")
    check("package.json: a name Unity takes (reverse domain, lower case, at most 50, no 'unity')",
          re.fullmatch(r"[a-z0-9_-]+(\.[a-z0-9_-]+)+", name) is not None and len(name) <= 50 and
          "unity" not in name, name)
    check(f"package.json: version {version}, lib/include/kesp.h's", manifest.get("version") == version,
          manifest.get("version"))
    for field in ("displayName", "description"):
        check(f"package.json: {field}", isinstance(manifest.get(field), str) and manifest[field] != "")
    check("package.json: unity, the oldest editor, as YEAR.MINOR",
          re.fullmatch(r"20[0-9]{2}\.[0-9]+", manifest.get("unity", "")) is not None, manifest.get("unity"))
    check("package.json: keywords and author as npm and OpenUPM read them",
          all(isinstance(k, str) for k in manifest.get("keywords", [None])) and
          isinstance(manifest.get("author", {}).get("name"), str))
    check(f"package.json: license {LICENSE_SPDX}, the AAR's, of LICENSE",
          manifest.get("license") == LICENSE_SPDX and
          b"Apache License" in (Path(sys.argv[3]) / "LICENSE").read_bytes(), manifest.get("license"))
    for packed, own in (("LICENSE.md", "LICENSE"), ("CHANGELOG.md", "CHANGELOG.md")):
        check(f"{packed} is the repository's {own}",
              files.get(packed) == (Path(sys.argv[3]) / own).read_bytes())
    samples = manifest.get("samples", [])
    check("package.json: each sample named and found under Samples~/",
          samples != [] and all(s.get("displayName") and s.get("description") and
                                s.get("path", "").startswith("Samples~/") and
                                any(f.startswith(s["path"] + "/") for f in files) for s in samples))
    check("package.json: no dependencies on other packages", not manifest.get("dependencies"))
    links = {field: manifest[field] for field in ("documentationUrl", "changelogUrl", "licensesUrl")
             if field in manifest}
    check("package.json: its links, where it has them, http(s) URLs",
          all(isinstance(url, str) and re.fullmatch(r"https?://\S+", url) for url in links.values()), links)

    for needed in ("README.md", "CHANGELOG.md", "LICENSE.md", "Runtime/Dev.Kesp.asmdef",
                   "Editor/Dev.Kesp.Editor.asmdef", "Editor/KespBuildCheck.cs", "Editor/KespPackage.cs",
                   "Runtime/KespBands.cs", "Runtime/KespReadApi.cs",
                   "Runtime/KespRecordingFormat.cs", "Runtime/KespScenarios.cs",
                   COMPONENTS_ASMDEF, "Runtime/Components/KespWatcherBehaviour.cs",
                   "Editor/KespReplayWindow.cs", "Editor/KespReplayControl.cs"):
        check(f"has {needed}", needed in files)
    namespace = engines.CSHARP_NAMESPACE
    asmdef = json.loads(files["Runtime/Dev.Kesp.asmdef"])
    check(f"the assembly definition: Dev.Kesp, namespace {namespace}, no engine references, no unsafe code",
          asmdef.get("name") == "Dev.Kesp" and asmdef.get("rootNamespace") == namespace and
          asmdef.get("noEngineReferences") is True and
          not asmdef.get("allowUnsafeCode") and asmdef.get("references") == [])
    check(f"no part of the namespace {namespace} is the name of its class Kesp, which it would hide",
          "Kesp" not in namespace.split(".") and
          all(f"namespace {namespace}" in files[f].decode() for f in files
              if f.endswith(".cs") and not f.startswith("Samples~/")))
    components = json.loads(files.get(COMPONENTS_ASMDEF, b"{}"))
    check("the component's assembly: Dev.Kesp.Components, on Dev.Kesp and the engine, in every player",
          components.get("name") == "Dev.Kesp.Components" and components.get("references") == ["Dev.Kesp"] and
          components.get("noEngineReferences") is False and not components.get("includePlatforms") and
          components.get("autoReferenced") is True and not components.get("allowUnsafeCode"), components)
    check("the component is a MonoBehaviour in the Add Component menu, raising a UnityEvent",
          re.search(r'\[AddComponentMenu\("kesp/[^"]+"\)\][^{]*class KespWatcherBehaviour : MonoBehaviour',
                    files.get("Runtime/Components/KespWatcherBehaviour.cs", b"").decode()) is not None and
          "UnityEvent<int>" in files.get("Runtime/Components/KespWatcherBehaviour.cs", b"").decode())
    editor = json.loads(files["Editor/Dev.Kesp.Editor.asmdef"])
    check("the Editor's assembly definition: Dev.Kesp.Editor on Dev.Kesp, for the Editor alone, in no player",
          editor.get("name") == "Dev.Kesp.Editor" and editor.get("includePlatforms") == ["Editor"] and
          editor.get("references") == ["Dev.Kesp"] and editor.get("rootNamespace") == namespace + ".Editor" and
          not editor.get("excludePlatforms") and not editor.get("defineConstraints") and
          not editor.get("allowUnsafeCode"), editor)
    check("the replay window is an EditorWindow on a menu item",
          re.search(r'\[MenuItem\("Window/kesp/[^"]+"\)\]',
                    files.get("Editor/KespReplayWindow.cs", b"").decode()) is not None and
          ": EditorWindow" in files.get("Editor/KespReplayWindow.cs", b"").decode())
    check("C# only under the three assemblies' folders and the samples",
          all(f.startswith(("Runtime/", "Editor/", "Samples~/")) for f in files if f.endswith(".cs")))
    packaged = re.search(r"Architectures = \{ ([^}]*) \}", files["Editor/KespPackage.cs"].decode())
    check("the Editor's build check knows the package's architectures and API level",
          packaged is not None and sorted(re.findall(r'"([^"]+)"', packaged.group(1))) == sorted(ABIS.values()) and
          "MinimumApiLevel = 23;" in files["Editor/KespPackage.cs"].decode())
    # Each C# port names its C++ original, which names it back, so that
    # neither changes without the other's being found.
    ports = {}
    for path, data in files.items():
        lines = [line for line in (data.decode(errors="replace").splitlines() if path.endswith(".cs") else [])
                 if "SPDX-License-Identifier:" not in line]
        top = "\n".join(lines[:next((i for i, line in enumerate(lines) if not line.startswith("//")), 0)])
        if top.startswith("// A port of "):
            ports[path] = re.findall(r"(?:lib|tools)/[\w/]+\.(?:cpp|h)", top)
    check("the ports name their C++ originals, and each original names its port",
          len(ports) >= 5 and all((Path(sys.argv[3]) / original).is_file() and
                                  f"bindings/unity/{port}" in (Path(sys.argv[3]) / original).read_text()
                                  for port, originals in ports.items() for original in originals), ports)
    scenarios = sorted(p.name for p in (Path(sys.argv[3]) / "scenarios").glob("*.csv"))
    check("ships every scenario", sorted(f[len("Scenarios/"):] for f in files
                                         if re.fullmatch(r"Scenarios/[^/]+\.csv", f)) == scenarios)

    # A .meta for every file and folder but Samples~ itself, none without its
    # asset, each GUID the one derived from its path.
    assets = {f for f in files if not f.endswith(".meta")}
    folders = {"/".join(f.split("/")[:end]) for f in assets for end in range(1, f.count("/") + 1)}
    wanted = {a + ".meta" for a in assets | folders if a != "Samples~"}
    metas = {f for f in files if f.endswith(".meta")}
    check("a .meta for every file and folder (but Samples~), and none more", metas == wanted,
          f"missing {sorted(wanted - metas)[:5]}, extra {sorted(metas - wanted)[:5]}")
    guids = {}
    for meta in sorted(metas & wanted):
        text = files[meta].decode()
        match = re.search(r"^guid: ([0-9a-f]{32})$", text, re.M)
        asset = meta[:-len(".meta")]
        guids[asset] = match.group(1) if match else None
        if not text.startswith("fileFormatVersion: 2\n") or \
                (asset in folders) != ("folderAsset: yes" in text):
            check(f"{meta} is a .meta of a {'folder' if asset in folders else 'file'}", False)
    check("each GUID is derived from its asset's path",
          all(g == hashlib.md5(f"dev.kesp/{a}".encode()).hexdigest() for a, g in guids.items()))
    check("no two assets share a GUID", len(set(guids.values())) == len(guids))

    for abi, cpu in ABIS.items():
        for library in LIBRARIES:
            path = f"Runtime/Plugins/Android/{abi}/{library}"
            data = files.get(path)
            try:
                elf = kesp_elf.Elf(data) if data else None
            except kesp_elf.ElfError:
                elf = None
            check(f"{path}: an Android build for {abi}",
                  elf is not None and elf.machine == kesp_elf.ABIS[abi].machine and
                  elf.android_ident() is not None)
            meta = files.get(path + ".meta", b"").decode()
            android = re.search(r"- first:\n      Android: Android\n    second:\n      enabled: (\d)\n"
                                r"      settings:\n        CPU: (\S+)\n", meta)
            editor = re.search(r"- first:\n      Editor: Editor\n    second:\n      enabled: (\d)\n", meta)
            check(f"{path}.meta: a plug-in for Android on {cpu} alone, not for the Editor",
                  "PluginImporter:" in meta and android is not None and android.groups() == ("1", cpu) and
                  editor is not None and editor.group(1) == "0" and "Exclude Editor: 1" in meta)
    other = [f for f in assets if f.endswith(".so") and not f.startswith("Runtime/Plugins/Android/")]
    check("no library elsewhere", other == [], other)
    return 1 if failed() else 0


if __name__ == "__main__":
    sys.exit(main())
