#!/usr/bin/env python3
"""Packs the Android builds of libkesp.so, libkesp_read.so and libkesp_jni.so,
the Java classes, the consumer shrinker rules and the public headers into
kesp-VERSION.aar, an Android library that carries a Prefab package, and lays
out a local Maven repository beside it.

Each BUILD_DIR is one ABI's build: jniLibs/<abi>/ with its libraries,
and the digest of the sources it was built from (kesp-sources.sha256). Every
build is checked before anything is written: one that is missing, was built
from other sources than SOURCE_DIR holds now, or is not an Android build of
its ABI stops the packing, in one line.

libkesp_jni.so goes to jni/<abi>/, where the Android Gradle Plugin takes it
for the class; libkesp.so and libkesp_read.so go to the Prefab package only,
each a module of its own (MODULES), where an app's native build links them
and the plugin packs them from there. No file name is in both, so no app
gets one library twice.

The same inputs give the same bytes: entries in a fixed order, each with a
fixed time and mode, and classes.jar rewritten the same way."""
import argparse
import io
import json
import re
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import kesp_elf  # noqa: E402
import kesp_sources  # noqa: E402

PACKAGE = "dev.kesp"  # the Java class's package: the AAR's package name
GROUP = "dev.kesp"  # the Maven group
ARTIFACT = "kesp"
MIN_SDK = 23
# The Prefab modules, by name: each a shared library of every ABI's build,
# which needs nothing more linked with it, and its header.
MODULES = {"kesp": ("libkesp.so", "kesp.h"),
           "kesp_read": ("libkesp_read.so", "kesp_read.h")}
ANDROID_NS = "http://schemas.android.com/apk/res/android"
POM_NS = "http://maven.apache.org/POM/4.0.0"
XSI_NS = "http://www.w3.org/2001/XMLSchema-instance"
# Every entry's time; zip times are local and start in 1980.
FIXED_TIME = (2000, 1, 1, 0, 0, 0)


class Refusal(Exception):
    """What stops the packing, in one line."""


def android_library(abi, path):
    """(API level, NDK major version) of path, an Android build for abi;
    raises Refusal otherwise."""
    if not path.is_file():
        raise Refusal(f"no {path}: build the {abi} libraries first")
    try:
        elf = kesp_elf.read_elf(path)
    except (OSError, kesp_elf.ElfError) as error:
        raise Refusal(f"{path}: not a readable ELF file ({error})") from error
    if elf.type != kesp_elf.ET_DYN:
        raise Refusal(f"{path} is not a shared object")
    if elf.machine != kesp_elf.ABI_MACHINES[abi]:
        machine = kesp_elf.MACHINE_NAMES.get(elf.machine, f"machine {elf.machine}")
        raise Refusal(f"{path} is for {machine}, not {abi}")
    # glibc's libraries carry a version in their names; bionic's do not.
    glibc = [name for name in elf.needed if re.search(r"\.so\.[0-9]", name)]
    if glibc:
        raise Refusal(f"{path} needs {glibc[0]}: a glibc build, not an Android one")
    ident = elf.android_ident()
    if ident is None:
        raise Refusal(f"{path} has no Android ident note (.note.android.ident): not an NDK build")
    api, release = ident
    if api > MIN_SDK:
        raise Refusal(f"{path} is built for API {api}, above the AAR's minimum of {MIN_SDK}")
    match = re.match(r"r([0-9]+)", release or "")
    if not match:
        raise Refusal(f"{path}: its Android note names no NDK release")
    return api, int(match.group(1))


def check_builds(build_dirs, sources_digest):
    """[(abi, jniLibs/<abi> directory, API, NDK major)] of every build, in
    ABI order; raises Refusal at the first build that cannot be packed."""
    abis = {}
    for build in build_dirs:
        if not build.is_dir():
            raise Refusal(f"no {build}: build that Android ABI first")
        recorded = kesp_sources.recorded(build)
        if recorded is None:
            raise Refusal(f"{build} records no source digest ({kesp_sources.STAMP_NAME}): "
                          "its build did not finish; build that Android ABI first")
        if recorded != sources_digest:
            raise Refusal(f"{build} was built from other sources than these: build it again")
        jni_libs = build / "jniLibs"
        abi_dirs = sorted(path for path in jni_libs.iterdir() if path.is_dir()) \
            if jni_libs.is_dir() else []
        if not abi_dirs:
            raise Refusal(f"{jni_libs} holds no ABI's libraries: build that Android ABI first")
        for abi_dir in abi_dirs:
            abi = abi_dir.name
            if abi not in kesp_elf.ABI_MACHINES:
                raise Refusal(f"{abi_dir} is not named for an Android ABI")
            if abi in abis:
                raise Refusal(f"{abi} is given twice (again in {build})")
            api, ndk = android_library(abi, abi_dir / "libkesp.so")
            for library, _ in MODULES.values():
                android_library(abi, abi_dir / library)
            android_library(abi, abi_dir / "libkesp_jni.so")
            abis[abi] = (abi_dir, api, ndk)
    return [(abi, *abis[abi]) for abi in sorted(abis)]


def json_bytes(document):
    return (json.dumps(document, indent=2) + "\n").encode()


def xml_bytes(root):
    ET.indent(root, space="  ")
    return ET.tostring(root, encoding="utf-8", xml_declaration=True) + b"\n"


def manifest():
    ET.register_namespace("android", ANDROID_NS)
    root = ET.Element("manifest", {"package": PACKAGE})
    ET.SubElement(root, "uses-sdk", {f"{{{ANDROID_NS}}}minSdkVersion": str(MIN_SDK)})
    return xml_bytes(root)


def pom(version):
    ET.register_namespace("", POM_NS)
    ET.register_namespace("xsi", XSI_NS)
    root = ET.Element(f"{{{POM_NS}}}project", {
        f"{{{XSI_NS}}}schemaLocation":
            f"{POM_NS} https://maven.apache.org/xsd/maven-4.0.0.xsd"})
    for field, value in (("modelVersion", "4.0.0"), ("groupId", GROUP),
                         ("artifactId", ARTIFACT), ("version", version),
                         ("packaging", "aar")):
        ET.SubElement(root, f"{{{POM_NS}}}{field}").text = value
    return xml_bytes(root)


def zip_bytes(entries):
    """A zip of entries, [(name, bytes)], in that order, every entry with the
    fixed time; names ending in / are directories."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.create_system = 3  # Unix, so that the mode below is read
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return buffer.getvalue()


def pinned_jar(path):
    """The jar at path with its entries in name order (the manifest first, as
    a jar has it) and the fixed time: what `jar --date` gives, for a jar that
    the build wrote with the time of the build."""
    with zipfile.ZipFile(path) as jar:
        names = sorted(jar.namelist(),
                       key=lambda name: (name not in ("META-INF/", "META-INF/MANIFEST.MF"), name))
        return zip_bytes([(name, jar.read(name)) for name in names])


def aar_entries(version, classes, rules, headers, builds):
    entries = {
        "AndroidManifest.xml": manifest(),
        "classes.jar": pinned_jar(classes),
        # The app's shrinker applies the library's consumer rules; the
        # plugin also reads the library's resource symbols, of which there
        # are none.
        "proguard.txt": rules.read_bytes(),
        "R.txt": b"",
        "prefab/prefab.json": json_bytes(
            {"schema_version": 2, "name": "kesp", "version": version, "dependencies": []}),
    }
    by_name = {header.name: header for header in headers}
    for module, (library, header) in MODULES.items():
        directory = f"prefab/modules/{module}"
        entries[f"{directory}/module.json"] = json_bytes(
            {"export_libraries": [], "library_name": library.removesuffix(".so")})
        entries[f"{directory}/include/{header}"] = by_name[header].read_bytes()
        # Unstripped: the Android Gradle Plugin strips what it packs into an
        # app and keeps the symbols for crash reports.
        for abi, abi_dir, api, ndk in builds:
            libs = f"{directory}/libs/android.{abi}"
            entries[f"{libs}/{library}"] = (abi_dir / library).read_bytes()
            entries[f"{libs}/abi.json"] = json_bytes(
                {"abi": abi, "api": api, "ndk": ndk, "stl": "none", "static": False})
    for abi, abi_dir, _, _ in builds:
        entries[f"jni/{abi}/libkesp_jni.so"] = (abi_dir / "libkesp_jni.so").read_bytes()
    return sorted(entries.items())


def write_atomically(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.NamedTemporaryFile(dir=path.parent, prefix=f".{path.name}.", delete=False) as file:
        file.write(data)
    Path(file.name).chmod(0o644)
    Path(file.name).replace(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--classes", type=Path, required=True, help="classes.jar")
    parser.add_argument("--rules", type=Path, required=True, help="the consumer shrinker rules")
    parser.add_argument("--header", type=Path, action="append", required=True)
    parser.add_argument("--sources", type=Path, required=True,
                        help="the source directory, whose digest each build must have recorded")
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("builds", type=Path, nargs="+", metavar="BUILD_DIR")
    args = parser.parse_args()
    try:
        # Prefab, like CMake, takes only numeric versions.
        if not re.fullmatch(r"[0-9]+(\.[0-9]+){0,3}", args.version):
            raise Refusal(f"version {args.version} is not numeric major[.minor[.patch[.tweak]]]")
        if not args.classes.is_file():
            raise Refusal(f"no {args.classes}: build the Java classes first")
        if not args.rules.is_file():
            raise Refusal(f"no shrinker rules {args.rules}")
        for header in args.header:
            if not header.is_file():
                raise Refusal(f"no header {header}")
        for _, header in MODULES.values():
            if header not in {given.name for given in args.header}:
                raise Refusal(f"{header} is not among the headers")
        builds = check_builds(args.builds, kesp_sources.digest(args.sources))
    except Refusal as refusal:
        print(f"kesp-aar: {refusal}", file=sys.stderr)
        return 1

    aar = zip_bytes(aar_entries(args.version, args.classes, args.rules, args.header, builds))
    name = f"{ARTIFACT}-{args.version}"
    maven = args.out / "maven" / Path(*GROUP.split(".")) / ARTIFACT / args.version
    if maven.is_dir():
        for stale in maven.iterdir():
            stale.unlink()
    write_atomically(maven / f"{name}.aar", aar)
    write_atomically(maven / f"{name}.pom", pom(args.version))
    write_atomically(args.out / f"{name}.aar", aar)
    abis = " ".join(abi for abi, *_ in builds)
    print(f"kesp-aar: {args.out / f'{name}.aar'} ({abis}), Maven repository {args.out / 'maven'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
