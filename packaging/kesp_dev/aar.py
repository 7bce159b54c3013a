#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Packs the Android builds of kesp's libraries, the Java classes, the
consumer shrinker rules and the public headers into kesp-VERSION.aar, an
Android library that carries a Prefab package; writes the unstripped
libraries beside it as kesp-VERSION-native-debug-symbols.zip; and lays out a
Maven repository of both with the POM, the sources and javadoc jars,
maven-metadata.xml, checksums and, given a signing key, signatures.

Each BUILD_DIR is one ABI's build: jniLibs/<abi>/ with its libraries, and
the digest of the sources it was built from (kesp-sources.sha256). Every
build is checked before anything is written: one that is missing, was built
from other sources than SOURCE_DIR holds now, or is not an Android build of
its ABI stops the packing, in one line.

The AAR's libraries are stripped of everything the loader does not need;
their build IDs stay, and match the symbols zip's, which holds each library
as built, per ABI, as Play Console takes it, and the licence. Where each library goes is in
LIBRARIES: libkesp_jni.so to jni/<abi>/, where the Android Gradle Plugin
takes it for the class; libkesp.so to the Prefab package only, where an
app's native build links it and the plugin packs it from there. No file name
is in both, so no app gets one library twice.

The same inputs give the same bytes (signatures aside): entries in a fixed
order, each with a fixed time and mode."""
import configparser
import datetime
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

from kesp_dev import elf as kesp_elf
from kesp_dev import cli
from kesp_dev import sources as kesp_sources

PACKAGE = "dev.kesp"  # the Java class's package: the AAR's package name
GROUP = "dev.kesp"  # the Maven group
ARTIFACT = "kesp"
MIN_SDK = 23
PREFAB = "prefab/modules"
# Each library an ABI's build makes, and where the AAR carries it: "jni"
# for jni/<abi>/, or the Prefab module of that name, one library a module,
# which gets the headers given for it (--header MODULE=FILE).
LIBRARIES = (("libkesp.so", "kesp"), ("libkesp_read.so", "kesp_read"), ("libkesp_jni.so", "jni"))
SYMBOLS_CLASSIFIER = "native-debug-symbols"
LICENSE_NAME = "Apache License, Version 2.0"
LICENSE_SPDX = "Apache-2.0"  # the same licence as npm and Unity name it
LICENSE_URL = "https://www.apache.org/licenses/LICENSE-2.0.txt"
CHECKSUMS = ("md5", "sha1", "sha256", "sha512")
PASSPHRASE_VARIABLE = "KESP_SIGNING_PASSPHRASE"
PASSPHRASE_FILE_VARIABLE = "KESP_SIGNING_PASSPHRASE_FILE"
# What the Android Gradle Plugin writes into every library it builds, and
# checks in each library an app depends on: this AAR's format, and what it
# asks of the app's build, which is nothing beyond the plugin's own
# defaults (no compile SDK, no plugin version, no core library desugaring).
AAR_METADATA_ENTRY = "META-INF/com/android/build/gradle/aar-metadata.properties"
AAR_METADATA = (("aarFormatVersion", "1.0"), ("aarMetadataVersion", "1.0"), ("minCompileSdk", "1"),
                ("minCompileSdkExtension", "0"), ("minAndroidGradlePluginVersion", "1.0.0"),
                ("coreLibraryDesugaringEnabled", "false"))
ANDROID_NS = "http://schemas.android.com/apk/res/android"
POM_NS = "http://maven.apache.org/POM/4.0.0"
XSI_NS = "http://www.w3.org/2001/XMLSchema-instance"


class Refusal(Exception):
    """What stops the packing, in one line."""


def android_library(abi, path):
    """(API level, NDK major version, build ID) of path, an Android build for
    abi; raises Refusal otherwise."""
    if not path.is_file():
        raise Refusal(f"no {path}: build the {abi} libraries first")
    try:
        elf = kesp_elf.read_elf(path)
    except (OSError, kesp_elf.ElfError) as error:
        raise Refusal(f"{path}: not a readable ELF file ({error})") from error
    if elf.type != kesp_elf.ET_DYN:
        raise Refusal(f"{path} is not a shared object")
    if elf.machine != kesp_elf.ABIS[abi].machine:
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
    if elf.build_id() is None:
        raise Refusal(f"{path} has no build ID: crash reports could not be matched to its symbols")
    return api, int(match.group(1))


def built_abi_dirs(build, sources_digest):
    """The jniLibs/<abi> directories of an Android build, in name order;
    raises Refusal where the build is missing, did not finish, or was made
    from other sources than those with sources_digest."""
    if not build.is_dir():
        raise Refusal(f"no {build}: build that Android ABI first")
    recorded = kesp_sources.recorded(build)
    if recorded is None:
        raise Refusal(f"{build} records no source digest ({kesp_sources.STAMP_NAME}): "
                      "its build did not finish; build that Android ABI first")
    if recorded != sources_digest:
        raise Refusal(f"{build} was built from other sources than these: build it again")
    jni_libs = build / "jniLibs"
    return sorted(path for path in jni_libs.iterdir() if path.is_dir()) \
        if jni_libs.is_dir() else []


def check_builds(build_dirs, sources_digest):
    """[(abi, jniLibs/<abi> directory, API, NDK major)] of every build, in
    ABI order; raises Refusal at the first build that cannot be packed."""
    abis = {}
    for build in build_dirs:
        abi_dirs = built_abi_dirs(build, sources_digest)
        jni_libs = build / "jniLibs"
        if not abi_dirs:
            raise Refusal(f"{jni_libs} holds no ABI's libraries: build that Android ABI first")
        for abi_dir in abi_dirs:
            abi = abi_dir.name
            if abi not in kesp_elf.ABIS:
                raise Refusal(f"{abi_dir} is not named for an Android ABI")
            if abi in abis:
                raise Refusal(f"{abi} is given twice (again in {build})")
            found = {android_library(abi, abi_dir / name) for name, _ in LIBRARIES}
            if len(found) != 1:
                raise Refusal(f"{abi_dir}: its libraries name different API levels or NDKs")
            abis[abi] = (abi_dir, *found.pop())
    return [(abi, *abis[abi]) for abi in sorted(abis)]


def stripped(strip, path, out):
    """The bytes of the library at path with strip --strip-all, written to
    out: no symbol table, no debug information, no comments; what the loader
    reads (and the build ID note, which it maps) stays. Refused if the build
    ID changed."""
    result = subprocess.run([str(strip), "--strip-all", "-o", str(out), str(path)],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise Refusal(f"{strip} could not strip {path}: {result.stderr.strip()}")
    data = out.read_bytes()
    if kesp_elf.Elf(data).build_id() != kesp_elf.read_elf(path).build_id():
        raise Refusal(f"stripping {path} changed its build ID")
    return data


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


def publication(path):
    """{url, developers: [{id, name, email, organization, organizationUrl,
    url}], scm: {url, connection, developerConnection}} from the publisher's
    configuration at path, each left empty where it is unset."""
    config = configparser.ConfigParser(interpolation=None)
    config.optionxform = str  # the POM's field names are camel case
    if not config.read(path):
        raise Refusal(f"no publishing configuration {path}")
    project = config["project"] if config.has_section("project") else {}
    scm = config["scm"] if config.has_section("scm") else {}
    developers = []
    for section in config.sections():
        if section.startswith("developer "):
            fields = {key: value.strip() for key, value in config[section].items() if value.strip()}
            if fields:
                developers.append({"id": section.split(" ", 1)[1].strip(), **fields})
    return {
        "url": project.get("url", "").strip(),
        "developers": [developer for developer in developers if developer.get("name")],
        "scm": {key: scm.get(key, "").strip() for key in ("url", "connection", "developerConnection")
                if scm.get(key, "").strip()},
    }


def pom(version, description, published):
    """The POM, and the fields Maven Central requires that it leaves out."""
    ET.register_namespace("", POM_NS)
    ET.register_namespace("xsi", XSI_NS)
    root = ET.Element(f"{{{POM_NS}}}project", {
        f"{{{XSI_NS}}}schemaLocation":
            f"{POM_NS} https://maven.apache.org/xsd/maven-4.0.0.xsd"})

    def add(parent, field, text=None):
        element = ET.SubElement(parent, f"{{{POM_NS}}}{field}")
        element.text = text
        return element

    for field, value in (("modelVersion", "4.0.0"), ("groupId", GROUP),
                         ("artifactId", ARTIFACT), ("version", version),
                         ("packaging", "aar"), ("name", ARTIFACT),
                         ("description", description)):
        add(root, field, value)
    missing = []
    if published["url"]:
        add(root, "url", published["url"])
    else:
        missing.append("url")
    licence = add(add(root, "licenses"), "license")
    add(licence, "name", LICENSE_NAME)
    add(licence, "url", LICENSE_URL)
    add(licence, "distribution", "repo")
    if published["developers"]:
        developers = add(root, "developers")
        for fields in published["developers"]:
            developer = add(developers, "developer")
            for key in ("id", "name", "email", "url", "organization", "organizationUrl"):
                if fields.get(key):
                    add(developer, key, fields[key])
    else:
        missing.append("developers")
    if len(published["scm"]) == 3:
        scm = add(root, "scm")
        for key in ("connection", "developerConnection", "url"):
            add(scm, key, published["scm"][key])
    else:
        missing.append("scm")
    return xml_bytes(root), missing


def maven_metadata(artifact_dir, version, stamp):
    """maven-metadata.xml of the artifact: every version laid out in
    artifact_dir (a POM in its directory), this one among them."""
    versions = {version}
    if artifact_dir.is_dir():
        versions |= {path.name for path in artifact_dir.iterdir()
                     if (path / f"{ARTIFACT}-{path.name}.pom").is_file()}
    ordered = sorted(versions, key=lambda v: [int(part) if part.isdigit() else part
                                              for part in re.split(r"[.-]", v)])
    root = ET.Element("metadata")
    ET.SubElement(root, "groupId").text = GROUP
    ET.SubElement(root, "artifactId").text = ARTIFACT
    versioning = ET.SubElement(root, "versioning")
    ET.SubElement(versioning, "latest").text = ordered[-1]
    ET.SubElement(versioning, "release").text = ordered[-1]
    listed = ET.SubElement(versioning, "versions")
    for item in ordered:
        ET.SubElement(listed, "version").text = item
    ET.SubElement(versioning, "lastUpdated").text = stamp.strftime("%Y%m%d%H%M%S")
    return xml_bytes(root)


def zip_bytes(entries, stamp):
    """A zip of entries, [(name, bytes)], in that order, every entry with the
    time stamp; names ending in / are directories."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=stamp.timetuple()[:6])
            info.create_system = 3  # Unix, so that the mode below is read
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return buffer.getvalue()


def java_path(source):
    """dev/kesp/Kesp.java for a source that declares package dev.kesp."""
    match = re.search(r"^\s*package\s+([\w.]+)\s*;", source.read_text(), re.MULTILINE)
    package = match.group(1).replace(".", "/") + "/" if match else ""
    return package + source.name


def javadoc_entries(javadoc, sources, classpath, work):
    """The JDK's javadoc of the public API, warnings as errors, as
    [(name, bytes)] in name order; classpath is what the sources compile
    against (compile-only jars), or empty."""
    out = work / "javadoc"
    command = [str(javadoc), "-quiet", "-Xdoclint:all,-missing", "-Werror", "-notimestamp",
               "--release", "8", "-d", str(out)]
    if classpath:
        command += ["-classpath", classpath]
    command += [str(source) for source in sources]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        detail = (result.stderr + result.stdout).strip().splitlines()
        raise Refusal(f"javadoc failed: {detail[0] if detail else result.returncode}"
                      + (f" ({len(detail) - 1} more lines)" if len(detail) > 1 else ""))
    return sorted((path.relative_to(out).as_posix(), path.read_bytes())
                  for path in out.rglob("*") if path.is_file())


def aar_entries(version, classes, rules, license_text, headers, builds, strip, work):
    """The AAR's entries and the symbols zip's, each [(name, bytes)] in name
    order."""
    entries = {
        "AndroidManifest.xml": manifest(),
        "classes.jar": classes.read_bytes(),
        "META-INF/LICENSE": license_text,
        AAR_METADATA_ENTRY: "".join(f"{key}={value}\n" for key, value in AAR_METADATA).encode(),
        # The app's shrinker applies the library's consumer rules; the
        # plugin also reads the library's resource symbols, of which there
        # are none.
        "proguard.txt": rules.read_bytes(),
        "R.txt": b"",
        "prefab/prefab.json": json_bytes(
            {"schema_version": 2, "name": "kesp", "version": version, "dependencies": []}),
    }
    # The symbols zip carries the licence too, beside the ABIs' directories.
    symbols = {"LICENSE": license_text}
    modules = sorted({place for _, place in LIBRARIES if place != "jni"})
    for module in modules:
        library = next(name for name, place in LIBRARIES if place == module)
        # Each module is one library, which needs nothing more linked with it.
        entries[f"{PREFAB}/{module}/module.json"] = json_bytes(
            {"export_libraries": [], "library_name": library[:-len(".so")]})
    for module, header in headers:
        entries[f"{PREFAB}/{module}/include/{header.name}"] = header.read_bytes()
    for abi, abi_dir, api, ndk in builds:
        for name, place in LIBRARIES:
            built = abi_dir / name
            symbols[f"{abi}/{name}"] = built.read_bytes()
            if place == "jni":
                entry = f"jni/{abi}/{name}"
            else:
                entry = f"{PREFAB}/{place}/libs/android.{abi}/{name}"
                entries[f"{PREFAB}/{place}/libs/android.{abi}/abi.json"] = json_bytes(
                    {"abi": abi, "api": api, "ndk": ndk, "stl": "none", "static": False})
            entries[entry] = stripped(strip, built, work / f"{abi}-{name}")
    return sorted(entries.items()), sorted(symbols.items())


def signature(key, passphrase, name, data, work):
    """An armoured detached signature of data by key with Debian's gnupg.
    passphrase (bytes, or None) goes to gpg on its standard input, in loopback
    mode, as a publisher's CI gives it; without one, gpg asks its agent, which
    has it only if it has cached it. Everything gpg prints is kept; a refusal
    names gpg's own reason."""
    gpg = shutil.which("gpg")
    if gpg is None:
        raise Refusal(f"a signing key is given ({key}) but there is no gpg: install gnupg")
    path = work / "signing" / name
    path.parent.mkdir(exist_ok=True)
    path.write_bytes(data)
    command = [gpg, "--batch", "--no-tty", "--quiet", "--yes", "--local-user", key]
    if passphrase is not None:
        command += ["--pinentry-mode", "loopback", "--passphrase-fd", "0"]
    command += ["--armor", "--detach-sign", "--output", f"{path}.asc", str(path)]
    result = subprocess.run(command, input=passphrase if passphrase is not None else b"",
                            capture_output=True, check=False)
    if result.returncode != 0:
        lines = result.stderr.decode(errors="replace").strip().splitlines()
        reason = next((line for line in reversed(lines) if "fail" in line or "error" in line.lower()),
                      lines[-1] if lines else f"exit {result.returncode}")
        hint = ""
        if passphrase is None and ("ioctl" in reason or "passphrase" in reason.lower()
                                   or "pinentry" in reason.lower()):
            hint = (f": a key with a passphrase needs it, in {PASSPHRASE_VARIABLE} "
                    f"or in a file named by {PASSPHRASE_FILE_VARIABLE}")
        raise Refusal(f"gpg could not sign {name} with {key} ({reason}){hint}")
    return Path(f"{path}.asc").read_bytes()


def signing_passphrase(file):
    """The passphrase of the signing key: the first line of file, else
    $KESP_SIGNING_PASSPHRASE; None when neither is given."""
    if file:
        try:
            text = Path(file).read_bytes()
        except OSError as error:
            raise Refusal(f"cannot read the signing passphrase from {file}: {error.strerror}") from error
        return text.split(b"\n", 1)[0].rstrip(b"\r")
    given = os.environ.get(PASSPHRASE_VARIABLE)
    return given.encode() if given is not None else None


def write_with_checksums(path, data):
    """path, and beside it its .md5, .sha1, .sha256 and .sha512, as Maven
    repositories have them: the digest in hex, nothing more."""
    write_atomically(path, data)
    for algorithm in CHECKSUMS:
        write_atomically(path.with_name(f"{path.name}.{algorithm}"),
                         hashlib.new(algorithm, data).hexdigest().encode())


def write_atomically(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.NamedTemporaryFile(dir=path.parent, prefix=f".{path.name}.", delete=False) as file:
        file.write(data)
    Path(file.name).chmod(0o644)
    Path(file.name).replace(path)


def main():
    parser = cli.ArgumentParser(prog="packaging/py aar", description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--description", required=True, help="the POM's description")
    parser.add_argument("--classes", type=Path, required=True, help="classes.jar")
    parser.add_argument("--rules", type=Path, required=True, help="the consumer shrinker rules")
    parser.add_argument("--license", type=Path, required=True, help="the licence text")
    parser.add_argument("--header", action="append", required=True, metavar="[MODULE=]FILE",
                        help="a public header of a Prefab module of LIBRARIES (default: kesp)")
    parser.add_argument("--java-source", type=Path, action="append", required=True,
                        help="a Java source of the published API, for the sources and javadoc jars")
    parser.add_argument("--javadoc", type=Path, required=True, help="the JDK's javadoc")
    parser.add_argument("--java-classpath", default="",
                        help="what the Java sources compile against besides the JDK (':'-separated)")
    parser.add_argument("--strip", type=Path, required=True, help="the NDK's llvm-strip")
    parser.add_argument("--publication", type=Path, required=True,
                        help="the publisher's configuration: url, developers, scm")
    parser.add_argument("--signing-key", default=os.environ.get("KESP_SIGNING_KEY", ""),
                        help="a gpg key to sign the Maven files with (default: $KESP_SIGNING_KEY; "
                             "none: not signed)")
    parser.add_argument("--signing-passphrase-file", default=os.environ.get(PASSPHRASE_FILE_VARIABLE, ""),
                        metavar="FILE",
                        help=f"the key's passphrase, the file's first line (default: ${PASSPHRASE_FILE_VARIABLE}; "
                             f"else ${PASSPHRASE_VARIABLE} holds the passphrase itself; neither: gpg's agent)")
    parser.add_argument("--date", required=True,
                        help="every archive entry's time, ISO 8601 (the build's fixed time)")
    parser.add_argument("--sources", type=Path, required=True,
                        help="the source directory, whose digest each build must have recorded")
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("builds", type=Path, nargs="+", metavar="BUILD_DIR")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="kesp-aar-") as work:
        try:
            return pack(args, Path(work))
        except Refusal as refusal:
            print(f"kesp-aar: {cli.one_line(refusal)}", file=sys.stderr)
            return 1


def pack(args, work):
    # Prefab, like CMake, takes only numeric versions.
    if not re.fullmatch(r"[0-9]+(\.[0-9]+){0,3}", args.version):
        raise Refusal(f"version {args.version} is not numeric major[.minor[.patch[.tweak]]]")
    modules = {place for _, place in LIBRARIES if place != "jni"}
    headers = []
    for given in args.header:
        module, _, header = given.rpartition("=") if "=" in given else ("kesp", "", given)
        if module not in modules:
            raise Refusal(f"header {given}: {module} is not a Prefab module of the AAR")
        headers.append((module, Path(header)))
    for what, path in (("the Java classes", args.classes), ("the shrinker rules", args.rules),
                       ("the licence", args.license), *(("the header", h) for _, h in headers),
                       *(("the Java source", s) for s in args.java_source)):
        if not path.is_file():
            raise Refusal(f"no {path}: {what} is missing")
    if ("kesp", "kesp.h") not in {(module, header.name) for module, header in headers}:
        raise Refusal("kesp.h is not among the headers")
    try:
        stamp = datetime.datetime.fromisoformat(args.date.replace("Z", "+00:00"))
    except ValueError as error:
        raise Refusal(f"--date {args.date}: {error}") from error
    published = publication(args.publication)
    builds = check_builds(args.builds, kesp_sources.digest(args.sources))

    license_text = args.license.read_bytes()
    aar, symbols = aar_entries(args.version, args.classes, args.rules, license_text,
                               headers, builds, args.strip, work)
    aar = zip_bytes(aar, stamp)
    symbols = zip_bytes(symbols, stamp)
    pom_bytes, missing = pom(args.version, args.description, published)
    sources = zip_bytes(sorted([("META-INF/LICENSE", license_text)]
                               + [(java_path(s), s.read_bytes()) for s in args.java_source]), stamp)
    javadoc = zip_bytes([("META-INF/LICENSE", license_text)]
                        + javadoc_entries(args.javadoc, args.java_source, args.java_classpath, work), stamp)

    name = f"{ARTIFACT}-{args.version}"
    artifact_dir = args.out / "maven" / Path(*GROUP.split(".")) / ARTIFACT
    version_dir = artifact_dir / args.version
    files = {f"{name}.aar": aar, f"{name}.pom": pom_bytes, f"{name}-sources.jar": sources,
             f"{name}-javadoc.jar": javadoc, f"{name}-{SYMBOLS_CLASSIFIER}.zip": symbols}
    # Signed before anything is written, so that a key that cannot sign
    # leaves the output as it was.
    key = args.signing_key
    signatures = {}
    if key:
        passphrase = signing_passphrase(args.signing_passphrase_file)
        signatures = {f"{file_name}.asc": signature(key, passphrase, file_name, data, work)
                      for file_name, data in files.items()}
    if version_dir.is_dir():
        for stale in version_dir.iterdir():
            stale.unlink()
    for file_name, data in files.items():
        write_with_checksums(version_dir / file_name, data)
    for file_name, data in signatures.items():
        write_atomically(version_dir / file_name, data)
    write_with_checksums(artifact_dir / "maven-metadata.xml",
                         maven_metadata(artifact_dir, args.version, stamp))
    write_atomically(args.out / f"{name}.aar", aar)
    write_atomically(args.out / f"{name}-{SYMBOLS_CLASSIFIER}.zip", symbols)

    abis = " ".join(abi for abi, *_ in builds)
    print(f"kesp-aar: {args.out / f'{name}.aar'} ({abis}), its symbols "
          f"{args.out / f'{name}-{SYMBOLS_CLASSIFIER}.zip'}, Maven repository {args.out / 'maven'}")
    if missing:
        print(f"kesp-aar: the POM leaves out {', '.join(missing)} (unset in {args.publication}): "
              "Maven Central refuses it until they are set")
    if key:
        print(f"kesp-aar: signed the {len(files)} Maven files with {key}")
    else:
        print("kesp-aar: signatures skipped: no signing key (KESP_SIGNING_KEY)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
