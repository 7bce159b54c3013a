#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks what the packer wrote against what its readers need, not against
how the packer writes it: an app's build (the AAR, its manifest, its AAR metadata, classes,
rules and Prefab package, which Prefab decodes strictly against its
documented schema: an unknown key is an error, as here), the loader and Play
(stripped libraries, 16 KiB pages, build IDs), whoever symbolicates a crash
(the symbols zip), and Maven Central (the POM's required fields, sources and
javadoc jars, checksums, maven-metadata.xml, signatures). A file added to
the package fails none of it.

Usage: check_aar.py [options] OUT_DIR  (the packer's --out)"""
import argparse
import hashlib
import io
import json
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

# The packer's own ELF reader: the two read the libraries the same way.
from kesp_dev import elf as kesp_elf

ANDROID_NS = "{http://schemas.android.com/apk/res/android}"
POM_NS = "{http://maven.apache.org/POM/4.0.0}"
MIN_SDK = 23
PREFAB_STLS = {"c++_shared", "c++_static", "gnustl_shared", "gnustl_static", "none",
               "stlport_shared", "stlport_static", "system"}
# The NDK's stable system libraries an app's library may need.
PLATFORM_LIBRARIES = {"libc.so", "libm.so", "libdl.so", "liblog.so", "libandroid.so",
                      "libjnigraphics.so", "libz.so", "libEGL.so", "libGLESv2.so",
                      "libGLESv3.so", "libvulkan.so", "libOpenSLES.so", "libaaudio.so",
                      "libmediandk.so", "libnativewindow.so", "libsync.so", "libbinder_ndk.so"}
NUMERIC_VERSION = re.compile(r"\d+(\.\d+){0,3}")
LINK_SPECIFIER = re.compile(r"-l.+|:[^:/]+|//[^:/]+:[^:/]+")
CHECKSUMS = ("md5", "sha1", "sha256", "sha512")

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


def load_json(data, name):
    try:
        return json.loads(data), []
    except ValueError as error:
        return None, [f"{name}: {error}"]


def zip_entries(data, where):
    """{name: bytes} of a zip, or None and the problem."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            names = archive.namelist()
            twice = sorted({name for name in names if names.count(name) > 1})
            if twice:
                return None, [f"{where}: {', '.join(twice)} twice"]
            return {name: archive.read(name) for name in names}, []
    except zipfile.BadZipFile as error:
        return None, [f"{where}: not a zip archive ({error})"]


def check_manifest(aar, package):
    problems = []
    try:
        manifest = ET.fromstring(aar.get("AndroidManifest.xml", b""))
        if manifest.tag != "manifest" or manifest.get("package") != package:
            problems.append(f"root {manifest.tag}, package {manifest.get('package')}")
        sdk = manifest.find("uses-sdk")
        if sdk is None or sdk.get(f"{ANDROID_NS}minSdkVersion") != str(MIN_SDK):
            problems.append(f"no uses-sdk with android:minSdkVersion {MIN_SDK}")
    except ET.ParseError as error:
        problems.append(f"AndroidManifest.xml: not XML: {error}")
    check(f"AndroidManifest.xml: package {package}, minSdkVersion {MIN_SDK}", problems)


# The fields the Android Gradle Plugin writes into a library's
# aar-metadata.properties and checks in each AAR an app depends on, with the
# form it parses each in: a format version whose major it must know (1), an
# API level, an extension level, a plugin version, a boolean.
AAR_METADATA_ENTRY = "META-INF/com/android/build/gradle/aar-metadata.properties"
AAR_METADATA_FIELDS = {
    "aarFormatVersion": r"1(\.[0-9]+){0,2}",
    "aarMetadataVersion": r"1(\.[0-9]+){0,2}",
    "minCompileSdk": r"[1-9][0-9]*",
    "minCompileSdkExtension": r"[0-9]+",
    "minAndroidGradlePluginVersion": r"[0-9]+\.[0-9]+\.[0-9]+",
    "coreLibraryDesugaringEnabled": r"true|false",
}


def check_aar_metadata(aar):
    """aar-metadata.properties: each field once, in the form the plugin
    reads; a library that asks nothing of the app's build (its compile SDK
    at most the AAR's minSdkVersion, no desugaring)."""
    problems = []
    data = aar.get(AAR_METADATA_ENTRY)
    fields = {}
    if data is None:
        problems.append(f"no {AAR_METADATA_ENTRY}")
    else:
        for line in data.decode("latin-1").splitlines():
            if not line.strip() or line.lstrip().startswith(("#", "!")):
                continue
            key, separator, value = line.partition("=")
            if not separator:
                problems.append(f"a line that is no key=value: {line!r}")
            elif key.strip() in fields:
                problems.append(f"{key.strip()} twice")
            else:
                fields[key.strip()] = value.strip()
        for key, form in AAR_METADATA_FIELDS.items():
            if key not in fields:
                problems.append(f"no {key}")
            elif not re.fullmatch(form, fields[key]):
                problems.append(f"{key}={fields[key]}, not of the form {form}")
        if re.fullmatch(r"[0-9]+", fields.get("minCompileSdk", "")) and int(fields["minCompileSdk"]) > MIN_SDK:
            problems.append(f"minCompileSdk {fields['minCompileSdk']}: more than the library needs")
        if fields.get("coreLibraryDesugaringEnabled") == "true":
            problems.append("coreLibraryDesugaringEnabled, but the classes need no desugaring")
    check(f"{AAR_METADATA_ENTRY}: " + ", ".join(AAR_METADATA_FIELDS), problems)


def check_classes(aar, class_entry, license_text):
    """The classes jar: the class in Java 8 bytecode, the licence, and the
    consumer rules where a shrinker reads a jar's own, the AAR's proguard.txt."""
    jar, problems = zip_entries(aar.get("classes.jar", b""), "classes.jar")
    if jar is not None:
        if class_entry not in jar:
            problems.append(f"no {class_entry} in classes.jar")
        else:
            magic, _, major = struct.unpack(">IHH", jar[class_entry][:8])
            if magic != 0xCAFEBABE or major > 52:
                problems.append(f"{class_entry}: magic {magic:#x}, class file version {major}")
        if jar.get("META-INF/LICENSE") != license_text:
            problems.append("classes.jar carries no META-INF/LICENSE of the licence")
        rules = [name for name in jar if re.fullmatch(r"META-INF/proguard/[^/]+", name)]
        if not rules:
            problems.append("classes.jar carries no rules in META-INF/proguard/")
        elif any(jar[name] != aar.get("proguard.txt") for name in rules):
            problems.append(f"{', '.join(rules)} is not the AAR's proguard.txt")
    if "proguard.txt" not in aar:
        problems.append("no proguard.txt: an app's shrinker would drop the natives' names")
    if aar.get("META-INF/LICENSE") != license_text:
        problems.append("the AAR carries no META-INF/LICENSE of the licence")
    check(f"classes.jar: {class_entry} in Java 8 bytecode, the licence, and the consumer rules "
          "in META-INF/proguard/ as in proguard.txt", problems)
    return jar or {}


def check_prefab(aar, version, ndk):
    """Prefab's metadata; {(module, abi): library entry} of the modules."""
    problems = []
    package = None
    if "prefab/prefab.json" not in aar:
        problems.append("no prefab/prefab.json")
    else:
        package, problems = load_json(aar["prefab/prefab.json"], "prefab.json")
    if package is not None:
        problems = schema_problems(package, PACKAGE_SCHEMA, "prefab.json")
        if not problems:
            if package["schema_version"] != 2:
                problems.append(f"schema_version {package['schema_version']}")
            if not NUMERIC_VERSION.fullmatch(package.get("version", "")) or package["version"] != version:
                problems.append(f"version {package.get('version')}, not {version}")
            if not strings(package["dependencies"]) or package["dependencies"]:
                problems.append(f"dependencies {package['dependencies']}")
    check(f"prefab.json: schema version 2, version {version}, no dependencies", problems)

    modules = sorted({m.group(1) for m in map(re.compile(r"prefab/modules/([^/]+)/.*").fullmatch, aar)
                      if m})
    libraries = {}
    for module in modules:
        base = f"prefab/modules/{module}"
        metadata, problems = load_json(aar.get(f"{base}/module.json", b"null"), f"{module}/module.json")
        name = f"lib{module}"
        if metadata is not None:
            problems = schema_problems(metadata, MODULE_SCHEMA, f"{module}/module.json")
            android = metadata.get("android", {})
            problems += schema_problems(android, PLATFORM_MODULE_SCHEMA, f"{module}/module.json android")
            if not problems:
                name = android.get("library_name") or metadata.get("library_name") or name
                for exported in (metadata.get("export_libraries", []), android.get("export_libraries") or []):
                    if not strings(exported) or not all(LINK_SPECIFIER.fullmatch(item) for item in exported):
                        problems.append(f"export_libraries {exported}")
        abi_dirs = sorted({m.group(1) for m in map(re.compile(rf"{base}/libs/android\.([^/]+)/.*").fullmatch, aar)
                           if m})
        if not abi_dirs:
            problems.append(f"{module} has no libs/android.<abi>/")
        for abi in abi_dirs:
            libs = f"{base}/libs/android.{abi}"
            abi_json, more = load_json(aar.get(f"{libs}/abi.json", b"null"), f"{libs}/abi.json")
            problems += more
            if abi_json is None:
                problems.append(f"no {libs}/abi.json")
                continue
            more = schema_problems(abi_json, ABI_SCHEMA, f"{libs}/abi.json")
            if not more:
                if abi_json["abi"] != abi or abi not in kesp_elf.ABIS:
                    more.append(f"{libs}/abi.json: abi {abi_json['abi']} in android.{abi}")
                if abi_json["stl"] not in PREFAB_STLS:
                    more.append(f"{libs}/abi.json: stl {abi_json['stl']}")
                if abi_json["api"] > MIN_SDK:
                    more.append(f"{libs}/abi.json: API {abi_json['api']}, above minSdkVersion {MIN_SDK}")
                if abi_json["ndk"] != ndk:
                    more.append(f"{libs}/abi.json: NDK {abi_json['ndk']}, not {ndk}")
                if abi_json.get("static", False):
                    more.append(f"{libs}/abi.json: static, but the library is shared")
            problems += more
            if f"{libs}/{name}.so" not in aar:
                problems.append(f"no {libs}/{name}.so")
            else:
                libraries[(module, abi)] = f"{libs}/{name}.so"
        headers = {entry for entry in aar if entry.startswith(f"{base}/include/")}
        for header in sorted(headers):
            for included in re.findall(rb'#include "([^"]+)"', aar[header]):
                if f"{base}/include/{included.decode()}" not in headers:
                    problems.append(f"{header} includes {included.decode()}, which the package lacks")
        check(f"Prefab module {module}: module.json, abi.json of each ABI, {name}.so and the headers "
              "it includes", problems)
    return libraries


def check_libraries(aar, prefab_libraries, symbols, sources, symbolizer):
    """Every library in the AAR, as the loader, Play and a crash report need
    it; returns the ABIs."""
    jni = {m.groups(): m.group(0) for m in map(re.compile(r"jni/([^/]+)/([^/]+\.so)").fullmatch, aar) if m}
    prefab = {(abi, entry.rsplit("/", 1)[1]): entry for (_, abi), entry in prefab_libraries.items()}
    check("no library name stands both in jni/<abi>/ and in a Prefab android.<abi>/ (the APK "
          "would get one path twice)", [f"{abi}: {name} in both" for abi, name in sorted(set(jni) & set(prefab))])
    libraries = {**prefab, **jni}
    check("no libandroid.so: the device's own, of which the simulated device's stand-in is a "
          "test fixture", sorted(entry for entry in aar if entry.rsplit("/", 1)[-1] == "libandroid.so"))
    abis = sorted({abi for abi, _ in libraries})
    names = {abi: sorted(name for a, name in libraries if a == abi) for abi in abis}
    check(f"every ABI ({' '.join(abis)}) carries the same libraries",
          [f"{abi}: {' '.join(names[abi])}" for abi in abis if names[abi] != names[abis[0]]] if abis else
          ["no libraries"])

    for abi in abis:
        problems = []
        shipped = set(names[abi])
        for name in names[abi]:
            entry = libraries[(abi, name)]
            try:
                elf = kesp_elf.Elf(aar[entry])
            except kesp_elf.ElfError as error:
                problems.append(f"{entry}: {error}")
                continue
            if abi not in kesp_elf.ABIS or elf.machine != kesp_elf.ABIS[abi].machine:
                problems.append(f"{entry} is for machine {elf.machine}, not {abi}")
            kept = [section for section in elf.sections if section == ".symtab" or section.startswith(".debug")]
            if kept:
                problems.append(f"{entry} is not stripped: {' '.join(kept)}")
            if not elf.load_aligns or any(align % 16384 for align in elf.load_aligns):
                problems.append(f"{entry}: LOAD segments aligned to {elf.load_aligns}, not 16 KiB")
            unmet = [needed for needed in elf.needed if needed not in PLATFORM_LIBRARIES | shipped]
            if unmet:
                problems.append(f"{entry} needs {' '.join(unmet)}, neither a system library nor shipped")
            build_id = elf.build_id()
            if build_id is None:
                problems.append(f"{entry} has no build ID")
                continue
            problems += check_symbols(entry, elf, symbols.get(f"{abi}/{name}"), sources, symbolizer)
        check(f"{abi}: {' '.join(names[abi])} stripped, 16 KiB pages, needing only system libraries, "
              "each symbolicated with its symbols", problems)
    return abis


def check_symbols(entry, elf, unstripped, sources, symbolizer):
    """The symbols zip's copy of entry: the same build ID, with debug
    information; an address of the stripped library, given to the
    symbolizer with it, names the function and a source file of the
    repository, under the fixed source prefix /kesp."""
    if unstripped is None:
        return [f"{entry}: not in the symbols zip"]
    try:
        debug = kesp_elf.Elf(unstripped)
    except kesp_elf.ElfError as error:
        return [f"{entry}'s symbols: {error}"]
    if debug.build_id() != elf.build_id():
        return [f"{entry}: build ID {elf.build_id()}, its symbols' {debug.build_id()}"]
    if ".debug_info" not in debug.sections or ".debug_line" not in debug.sections:
        return [f"{entry}'s symbols carry no debug information"]
    exported = elf.exported_functions()
    if not exported:
        return [f"{entry} exports no function to symbolicate"]
    function, address = sorted(exported.items())[0]
    if elf.machine == 40:
        address &= ~1  # the Thumb bit
    if symbolizer is None:
        return []
    with tempfile.NamedTemporaryFile(suffix=".so") as file:
        file.write(unstripped)
        file.flush()
        result = subprocess.run([str(symbolizer), "--obj", file.name, "--functions=linkage",
                                 "--inlining=false", hex(address)],
                                capture_output=True, text=True, check=False)
    lines = result.stdout.split("\n")
    printed = lines[1] if len(lines) > 1 else ""
    match = re.fullmatch(r"/kesp/(.+):([0-9]+):([0-9]+)", printed)
    if result.returncode != 0 or lines[0] != function or not match:
        return [f"{entry}: {hex(address)} symbolicates as {result.stdout.strip()!r} {result.stderr.strip()}"]
    if not (sources / match.group(1)).is_file() or int(match.group(2)) < 1:
        return [f"{entry}: {hex(address)} names {printed}, not a file of {sources}"]
    print(f"      {entry} {hex(address)}: {function} at {printed}")
    return []


def checksum_problems(path):
    data = path.read_bytes()
    problems = []
    for algorithm in CHECKSUMS:
        beside = path.with_name(f"{path.name}.{algorithm}")
        if not beside.is_file():
            problems.append(f"no {beside.name}")
        elif beside.read_text().split()[0:1] != [hashlib.new(algorithm, data).hexdigest()]:
            problems.append(f"{beside.name} is not the {algorithm} of {path.name}")
    return problems


def check_maven(out, aar_path, symbols_path, group, version, published, signed, license_text):
    artifact_dir = out / "maven" / Path(*group.split(".")) / "kesp"
    version_dir = artifact_dir / version
    name = f"kesp-{version}"
    problems = []
    required = {f"{name}.aar": aar_path, f"{name}.pom": None, f"{name}-sources.jar": None,
                f"{name}-javadoc.jar": None}
    for file_name, same_as in required.items():
        path = version_dir / file_name
        if not path.is_file():
            problems.append(f"no {path}")
        elif same_as is not None and path.read_bytes() != same_as.read_bytes():
            problems.append(f"{path} is not {same_as}")
    check(f"Maven repository {group.replace('.', '/')}/kesp/{version}/: the AAR, the POM, "
          "the sources and javadoc jars", problems)
    if problems:
        return

    problems = []
    artifacts = sorted(path for path in version_dir.iterdir()
                       if path.suffix not in {".asc"} | {f".{a}" for a in CHECKSUMS})
    for path in artifacts + [artifact_dir / "maven-metadata.xml"]:
        if path.is_file():
            problems += [f"{path.name}: {problem}" for problem in checksum_problems(path)]
    check(f"{', '.join(CHECKSUMS)} beside every file, maven-metadata.xml too", problems)

    problems = []
    try:
        metadata = ET.parse(artifact_dir / "maven-metadata.xml").getroot()
        versions = [item.text for item in metadata.iterfind("versioning/versions/version")]
        if (metadata.findtext("groupId"), metadata.findtext("artifactId")) != (group, "kesp"):
            problems.append(f"names {metadata.findtext('groupId')}:{metadata.findtext('artifactId')}")
        if version not in versions:
            problems.append(f"lists {versions}, not {version}")
        if not re.fullmatch(r"[0-9]{14}", metadata.findtext("versioning/lastUpdated") or ""):
            problems.append("no lastUpdated")
    except (OSError, ET.ParseError) as error:
        problems.append(f"maven-metadata.xml: {error}")
    check(f"maven-metadata.xml lists {version}", problems)

    problems = []
    try:
        pom = ET.parse(version_dir / f"{name}.pom").getroot()
        text = {field: (pom.findtext(f"{POM_NS}{field}") or "").strip() for field in
                ("modelVersion", "groupId", "artifactId", "version", "packaging", "name", "description", "url")}
        wanted = {"modelVersion": "4.0.0", "groupId": group, "artifactId": "kesp",
                  "version": version, "packaging": "aar"}
        problems += [f"{field} {text[field]!r}, not {value!r}" for field, value in wanted.items()
                     if text[field] != value]
        problems += [f"no {field}" for field in ("name", "description") if not text[field]]
        licences = pom.findall(f"{POM_NS}licenses/{POM_NS}license")
        if not licences or not all(item.findtext(f"{POM_NS}name") and item.findtext(f"{POM_NS}url")
                                   for item in licences):
            problems.append("no licence with a name and a url")
        elif b"Apache License" not in license_text or \
                not any("Apache" in item.findtext(f"{POM_NS}name") for item in licences):
            problems.append("the licence it names is not LICENSE's")
        developers = pom.findall(f"{POM_NS}developers/{POM_NS}developer")
        scm = pom.find(f"{POM_NS}scm")
        present = {"url": bool(text["url"]),
                   "developers": bool(developers) and all(d.findtext(f"{POM_NS}name") for d in developers),
                   "scm": scm is not None and all(scm.findtext(f"{POM_NS}{f}") for f in
                                                  ("url", "connection", "developerConnection"))}
        if published:
            problems += [f"no {field} (every developer with a name; scm with url and both connections)"
                         for field, there in present.items() if not there]
        else:
            unset = [field for field, there in present.items() if not there]
            if unset:
                print(f"note  the POM has no {', '.join(unset)}: Maven Central refuses it until "
                      "the publishing configuration sets them")
    except (OSError, ET.ParseError) as error:
        problems.append(f"POM: {error}")
    check("POM: coordinates, packaging aar, name, description, the licence"
          + ("; url, developers and scm" if published else ""), problems)

    problems = []
    jar, more = zip_entries((version_dir / f"{name}-sources.jar").read_bytes(), "sources jar")
    problems += more
    if jar is not None:
        if jar.get("META-INF/LICENSE") != license_text:
            problems.append("the sources jar carries no META-INF/LICENSE")
        if "dev/kesp/Kesp.java" not in jar:
            problems.append("no dev/kesp/Kesp.java in the sources jar")
    jar, more = zip_entries((version_dir / f"{name}-javadoc.jar").read_bytes(), "javadoc jar")
    problems += more
    if jar is not None:
        if jar.get("META-INF/LICENSE") != license_text:
            problems.append("the javadoc jar carries no META-INF/LICENSE")
        problems += [f"no {page} in the javadoc jar" for page in ("index.html", "dev/kesp/Kesp.html")
                     if page not in jar]
    check("sources jar with dev/kesp/Kesp.java, javadoc jar with its page, each with the licence", problems)

    if signed:
        problems = []
        for path in artifacts:
            signature = path.with_name(f"{path.name}.asc")
            if not signature.is_file():
                problems.append(f"no {signature.name}")
                continue
            result = subprocess.run(["gpg", "--batch", "--verify", str(signature), str(path)],
                                    capture_output=True, text=True, check=False)
            if result.returncode != 0:
                problems.append(f"{signature.name} does not verify: {result.stderr.strip().splitlines()[-1:]}")
        check("a good .asc signature beside every artifact", problems)
    if symbols_path.is_file() and (version_dir / symbols_path.name).is_file():
        check("the symbols zip in the repository is the one beside the AAR",
              [] if (version_dir / symbols_path.name).read_bytes() == symbols_path.read_bytes()
              else [f"{version_dir / symbols_path.name} differs"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("--group", required=True)
    parser.add_argument("--ndk", type=int, required=True)
    parser.add_argument("--class-entry", required=True)
    parser.add_argument("--license", type=Path, required=True)
    parser.add_argument("--sources", type=Path, required=True,
                        help="the source tree, where symbolicated files must be")
    parser.add_argument("--symbolizer", type=Path, help="llvm-symbolizer (none: not symbolicated)")
    parser.add_argument("--published", action="store_true",
                        help="the publishing configuration is filled in: url, developers, scm required")
    parser.add_argument("--signed", action="store_true", help="signatures required, and verified")
    parser.add_argument("out", type=Path)
    args = parser.parse_args()

    name = f"kesp-{args.version}"
    aar_path = args.out / f"{name}.aar"
    symbols_path = args.out / f"{name}-native-debug-symbols.zip"
    license_text = args.license.read_bytes()
    aar, problems = zip_entries(aar_path.read_bytes() if aar_path.is_file() else b"", str(aar_path))
    check(f"{aar_path.name} is a zip archive, each entry once", problems)
    symbols, problems = zip_entries(symbols_path.read_bytes() if symbols_path.is_file() else b"",
                                    str(symbols_path))
    check(f"{symbols_path.name} beside it is a zip archive, each entry once", problems)
    if aar is None:
        return 1
    if symbols is not None:
        check("the symbols zip holds <abi>/<library>.so, as Play Console takes it, and the licence as LICENSE",
              [f"{entry}" for entry in symbols if entry != "LICENSE" and (
                  not re.fullmatch(r"[^/]+/[^/]+\.so", entry) or entry.split("/")[0] not in kesp_elf.ABIS)]
              + ([] if symbols.get("LICENSE") == license_text else ["no LICENSE of the licence"]))
    check_manifest(aar, args.package)
    check_aar_metadata(aar)
    check_classes(aar, args.class_entry, license_text)
    prefab = check_prefab(aar, args.version, args.ndk)
    check_libraries(aar, prefab, symbols or {}, args.sources, args.symbolizer)
    check_maven(args.out, aar_path, symbols_path, args.group, args.version, args.published,
                args.signed, license_text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
