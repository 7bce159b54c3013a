#!/usr/bin/env python3
"""Checks kesp-VERSION.aar and the Maven repository beside it as an app's
build reads them: the archive's file list, the manifest, the class, the
libraries, and each Prefab metadata file against Prefab's documented schema
(which Prefab decodes strictly: an unknown key is an error, as here)."""
import argparse
import io
import itertools
import json
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

# The packer's own ELF reader: the two read the libraries the same way; and
# its table of the Prefab modules, the one place they are named.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "aar"))
import kesp_elf  # noqa: E402
from package_aar import MODULES  # noqa: E402

ANDROID_NS = "{http://schemas.android.com/apk/res/android}"
POM_NS = "{http://maven.apache.org/POM/4.0.0}"
MIN_SDK = 23
# Prefab's Android ABIs and the STLs it knows.
PREFAB_ABIS = set(kesp_elf.ABI_MACHINES) | {"riscv64"}
PREFAB_STLS = {"c++_shared", "c++_static", "gnustl_shared", "gnustl_static", "none",
               "stlport_shared", "stlport_static", "system"}
NUMERIC_VERSION = re.compile(r"\d+(\.\d+){0,3}")
LINK_SPECIFIER = re.compile(r"-l.+|:[^:/]+|//[^:/]+:[^:/]+")

failures = 0


def check(what, problems):
    """Reports a check; problems is a list of what is wrong (empty: it holds)."""
    global failures
    if problems:
        failures += 1
        print(f"FAIL  {what}")
        for problem in problems:
            print(f"      {problem}")
    else:
        print(f"ok    {what}")


# A schema is {key: (types, required)}: the documented keys and nothing else.
def schema_problems(document, schema, where):
    if not isinstance(document, dict):
        return [f"{where}: not a JSON object"]
    problems = [f"{where}: unknown key {key!r}" for key in document if key not in schema]
    for key, (types, required) in schema.items():
        if key not in document:
            if required:
                problems.append(f"{where}: no {key!r}")
        elif type(document[key]) not in types:  # bool is not an int here
            problems.append(f"{where}: {key!r} is {json.dumps(document[key])}")
    return problems


def strings(value):
    return isinstance(value, list) and all(isinstance(item, str) for item in value)


PACKAGE_SCHEMA = {"schema_version": ({int}, True), "name": ({str}, True),
                  "version": ({str}, False), "dependencies": ({list}, True)}
PLATFORM_MODULE_SCHEMA = {"export_libraries": ({list, type(None)}, False),
                          "library_name": ({str, type(None)}, False)}
MODULE_SCHEMA = {"export_libraries": ({list}, False), "library_name": ({str}, False),
                 "android": ({dict}, False)}
ABI_SCHEMA = {"abi": ({str}, True), "api": ({int}, True), "ndk": ({int}, True),
              "stl": ({str}, True), "static": ({bool}, False)}


def load_json(aar, name):
    try:
        return json.loads(aar.read(name)), []
    except (KeyError, ValueError) as error:
        return None, [f"{name}: {error}"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("--group", required=True)
    parser.add_argument("--ndk", type=int, required=True)
    parser.add_argument("--classes", type=Path, required=True)
    parser.add_argument("--rules", type=Path, required=True)
    parser.add_argument("--class-entry", required=True)
    parser.add_argument("--header", type=Path, action="append", required=True)
    parser.add_argument("--build", type=Path, action="append", required=True,
                        help="a packed build, its libraries in jniLibs/<abi>/")
    parser.add_argument("out", type=Path)
    parser.add_argument("abis", nargs="+")
    args = parser.parse_args()

    aar_path = args.out / f"kesp-{args.version}.aar"
    try:
        aar = zipfile.ZipFile(aar_path)
    except (OSError, zipfile.BadZipFile) as error:
        check(f"{aar_path} is a zip archive", [str(error)])
        return 1
    modules = {name: (f"prefab/modules/{name}", library, header)
               for name, (library, header) in MODULES.items()}
    expected = {"AndroidManifest.xml", "classes.jar", "proguard.txt", "R.txt",
                "prefab/prefab.json"}
    for module, library, header in modules.values():
        expected |= {f"{module}/module.json", f"{module}/include/{header}"}
        for abi in args.abis:
            expected |= {f"{module}/libs/android.{abi}/abi.json",
                         f"{module}/libs/android.{abi}/{library}"}
    for abi in args.abis:
        expected.add(f"jni/{abi}/libkesp_jni.so")
    names = aar.namelist()
    check("the AAR holds exactly the manifest, the classes, the rules, the JNI libraries and "
          "the Prefab package",
          [f"missing {name}" for name in sorted(expected - set(names))]
          + [f"unexpected {name}" for name in sorted(set(names) - expected)]
          + [f"{name} twice" for name in sorted({n for n in names if names.count(n) > 1})])
    present = set(names)

    # The plugin packs jni/<abi>/ into the app and, where the app's native
    # build links a Prefab library, that library too: a name in both is the
    # same path in the APK twice, which stops the app's build.
    prefab_libs = re.compile(r"prefab/modules/[^/]+/libs/android\.([^/]+)/([^/]+\.so)")
    jni_libs = re.compile(r"jni/([^/]+)/([^/]+\.so)")
    in_jni = {m.groups() for m in map(jni_libs.fullmatch, names) if m}
    in_prefab = {m.groups() for m in map(prefab_libs.fullmatch, names) if m}
    check("no library name stands both in jni/<abi>/ and in the Prefab package's android.<abi>/",
          [f"{abi}: {name} in both" for abi, name in sorted(in_jni & in_prefab)])

    def read(name):
        return aar.read(name) if name in present else b""

    problems = []
    try:
        manifest = ET.fromstring(read("AndroidManifest.xml"))
        if manifest.tag != "manifest" or manifest.get("package") != args.package:
            problems.append(f"root {manifest.tag}, package {manifest.get('package')}")
        sdk = manifest.find("uses-sdk")
        if sdk is None or sdk.get(f"{ANDROID_NS}minSdkVersion") != str(MIN_SDK):
            problems.append(f"no uses-sdk with android:minSdkVersion {MIN_SDK}")
    except ET.ParseError as error:
        problems.append(f"not XML: {error}")
    check(f"AndroidManifest.xml: package {args.package}, minSdkVersion {MIN_SDK}", problems)

    problems = []
    try:
        with zipfile.ZipFile(io.BytesIO(read("classes.jar"))) as packed, \
                zipfile.ZipFile(args.classes) as built:
            packed_entries = {name: packed.read(name) for name in packed.namelist()}
            if packed_entries != {name: built.read(name) for name in built.namelist()}:
                problems.append(f"classes.jar does not hold what {args.classes} holds")
            elif args.class_entry not in packed_entries:
                problems.append(f"no {args.class_entry} in it")
            else:
                magic, _, major = struct.unpack(">IHH", packed_entries[args.class_entry][:8])
                if magic != 0xCAFEBABE or major > 52:
                    problems.append(f"{args.class_entry}: magic {magic:#x}, class file version {major}")
    except zipfile.BadZipFile as error:
        problems.append(f"classes.jar: {error}")
    check(f"classes.jar holds the built classes, {args.class_entry} in Java 8 bytecode", problems)

    problems = []
    if read("proguard.txt") != args.rules.read_bytes():
        problems.append(f"proguard.txt is not {args.rules}")
    if "R.txt" in present and read("R.txt"):
        problems.append("R.txt is not empty")
    check("proguard.txt holds the consumer rules, R.txt is empty", problems)

    package, problems = load_json(aar, "prefab/prefab.json")
    if package is not None:
        problems = schema_problems(package, PACKAGE_SCHEMA, "prefab.json")
        if not problems:
            if package["schema_version"] != 2 or package["name"] != "kesp":
                problems.append(f"schema_version {package['schema_version']}, name {package['name']}")
            if not NUMERIC_VERSION.fullmatch(package.get("version", "")) or package["version"] != args.version:
                problems.append(f"version {package.get('version')}, not {args.version}")
            if not strings(package["dependencies"]) or package["dependencies"]:
                problems.append(f"dependencies {package['dependencies']}")
    check(f"prefab.json: schema version 2, package kesp {args.version}, no dependencies", problems)

    for name, (module, library, _) in modules.items():
        module_json, problems = load_json(aar, f"{module}/module.json")
        if module_json is not None:
            problems = schema_problems(module_json, MODULE_SCHEMA, "module.json")
            android = module_json.get("android", {})
            problems += schema_problems(android, PLATFORM_MODULE_SCHEMA, "module.json android")
            if not problems:
                stem = library.removesuffix(".so")
                given = android.get("library_name") or module_json.get("library_name", f"lib{name}")
                if given != stem:
                    problems.append(f"library_name {given}")
                for libraries in (module_json.get("export_libraries", []),
                                  android.get("export_libraries") or []):
                    if not strings(libraries) or not all(LINK_SPECIFIER.fullmatch(item)
                                                         for item in libraries):
                        problems.append(f"export_libraries {libraries}")
                    elif libraries:
                        problems.append(f"exports {libraries}: {library} needs nothing more")
        check(f"{name}/module.json: the module is {library}, which needs nothing more linked",
              problems)

    for abi, (module, _, _) in itertools.product(args.abis, modules.values()):
        libs = f"{module}/libs/android.{abi}"
        metadata, problems = load_json(aar, f"{libs}/abi.json")
        if metadata is not None:
            problems = schema_problems(metadata, ABI_SCHEMA, f"android.{abi}/abi.json")
            if not problems:
                if metadata["abi"] not in PREFAB_ABIS or metadata["stl"] not in PREFAB_STLS:
                    problems.append(f"abi {metadata['abi']}, stl {metadata['stl']}: not Prefab's")
                wanted = {"abi": abi, "api": MIN_SDK, "ndk": args.ndk, "stl": "none", "static": False}
                got = dict(metadata, static=metadata.get("static", False))
                problems += [f"{key} {json.dumps(got[key])}, not {json.dumps(value)}"
                             for key, value in wanted.items() if got[key] != value]
        check(f"{module}/libs/android.{abi}/abi.json: {abi}, API {MIN_SDK}, NDK {args.ndk}, "
              "no STL, shared", problems)

    for abi in args.abis:
        problems = []
        built_dir = next((d / "jniLibs" / abi for d in args.build if (d / "jniLibs" / abi).is_dir()),
                         None)
        libraries = [f"jni/{abi}/libkesp_jni.so"] + [f"{module}/libs/android.{abi}/{library}"
                                                     for module, library, _ in modules.values()]
        for name in libraries:
            data = read(name)
            built = built_dir / name.rsplit("/", 1)[1] if built_dir else None
            if built is None or data != built.read_bytes():
                problems.append(f"{name} is not {built} as built")
            try:
                elf = kesp_elf.Elf(data)
            except kesp_elf.ElfError as error:
                problems.append(f"{name}: {error}")
                continue
            if elf.machine != kesp_elf.ABI_MACHINES[abi]:
                problems.append(f"{name} is for machine {elf.machine}, not {abi}")
            if ".symtab" not in elf.sections:
                problems.append(f"{name} is stripped")
            if elf.needed != ["libc.so"]:
                problems.append(f"{name} needs {elf.needed}, not libc.so alone")
        names = ", ".join(name.rsplit("/", 1)[1] for name in libraries)
        check(f"{abi}: {names} as built, unstripped, for {abi}, each needing libc.so alone",
              problems)

    problems = []
    given = {header.name: header for header in args.header}
    for module, _, header in modules.values():
        if header not in given or read(f"{module}/include/{header}") != given[header].read_bytes():
            problems.append(f"{module}/include/{header} is not {given.get(header)}")
        for included in re.findall(rb'#include "([^"]+)"', read(f"{module}/include/{header}")):
            if f"{module}/include/{included.decode()}" not in present:
                problems.append(f"{header} includes {included.decode()}, which the package lacks")
    check("each module's header as built, with every header it includes", problems)

    version_dir = args.out / "maven" / Path(*args.group.split(".")) / "kesp" / args.version
    problems = []
    files = sorted(path.name for path in version_dir.iterdir()) if version_dir.is_dir() else []
    if files != sorted([f"kesp-{args.version}.aar", f"kesp-{args.version}.pom"]):
        problems.append(f"{version_dir} holds {files}")
    else:
        if (version_dir / aar_path.name).read_bytes() != aar_path.read_bytes():
            problems.append("its .aar is not the AAR")
        try:
            pom = ET.parse(version_dir / f"kesp-{args.version}.pom").getroot()
            fields = {field: pom.findtext(f"{POM_NS}{field}") for field in
                      ("modelVersion", "groupId", "artifactId", "version", "packaging")}
            wanted = {"modelVersion": "4.0.0", "groupId": args.group, "artifactId": "kesp",
                      "version": args.version, "packaging": "aar"}
            if pom.tag != f"{POM_NS}project" or fields != wanted:
                problems.append(f"POM {pom.tag} {fields}")
        except ET.ParseError as error:
            problems.append(f"POM not XML: {error}")
    check(f"Maven repository: {args.group.replace('.', '/')}/kesp/{args.version}/ with the AAR "
          "and a POM of packaging aar", problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
