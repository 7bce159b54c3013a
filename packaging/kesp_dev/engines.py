#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Packs the Android builds of libkesp.so and libkesp_read.so into the game
engines' own forms:

  unity   the Unity package, as a staged folder (OUT/unity/package/) and the
          tarball that `npm pack` makes of it (OUT/dev.kesp-VERSION.tgz)
  unreal  the Unreal plugin folder (OUT/unreal/Kesp/) and a zip of it
          (OUT/Kesp-VERSION-unreal.zip)

Each BUILD_DIR is one ABI's build, as the Android presets lay it out:
jniLibs/<abi>/ with both libraries and the digest of the sources it was
built from. Every library is checked before anything is written (an
Android build of its ABI, for API 23 at most); a build that is missing, of
other sources, or lacks an ABI the engine ships stops the packing in one
line.

The package is staged file by file from the sources named here, so no
ignore file can drop a library; the version is lib/include/kesp.h's, the score
bands C# replays with are generated from the core's table, CHANGELOG.md and
LICENSE.md from the repository's own (package.json's licence is the AAR's,
as its SPDX identifier), the ABIs from the Android presets, the C# enums of the reading's and
the trend's statuses and the watcher's events from lib/include/kesp_read.h, the governor
sample's policy from bindings/governor_policy.h (the Unreal plugin carries the header), the recording formats' names
from tools/recording/recording_format.h, package.json's links from the
publishing configuration's [unity] section where set (Kesp.uplugin's from its
[unreal] section). Every file and folder of the Unity
package gets a .meta whose GUID is derived from its path, so it is the same
in every pack and every project. The same inputs give the same bytes: a
fixed order, time, owner and mode for every entry."""
import configparser
import gzip
import hashlib
import io
import json
import re
import shutil
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

from kesp_dev import cli
from kesp_dev import sources as kesp_sources
from kesp_dev.aar import LICENSE_SPDX, MIN_SDK, Refusal, android_library, built_abi_dirs
from kesp_dev.presets import android_presets

# The source tree: packaging/kesp_dev/ is two folders below it.
SOURCE_DIR = Path(__file__).resolve().parents[2]

LIBRARIES = ("libkesp.so", "libkesp_read.so")
# The samples' one governor policy: the Unreal plugin carries it as it is,
# the Unity sample as C# generated from it.
GOVERNOR_POLICY = "bindings/governor_policy.h"
GOVERNOR_SAMPLE = "Samples~/FrameRateGovernor/FrameRateGovernor.cs"
HEADERS = ("lib/include/kesp.h", "lib/include/kesp_read.h")
BANDS_HEADER = "lib/core/include/kesp_core/score_bands.h"
# The temperatures a platform status alone stands for, on the platform's scale.
PLATFORM_SCALE_SOURCE = "lib/core/platform_scale.cpp"
STATUS_TEMPERATURES = re.compile(r"kStatusTemperatures\[\] = \{([-0-9, ]+)\};")
BAND_ROW = re.compile(r"^ *\{(-?[0-9]+), (-?[0-9]+), (-?[0-9]+)\},")
# The Unreal plugin ships every ABI kesp builds (CMakePresets.json's, read
# through packaging/kesp_dev/presets.py). The Unity package ships the ABIs
# Unity builds Android players for (its AndroidArchitecture: x86 and x86_64
# for ChromeOS among them), each with Unity's name of its CPU, and each
# checked to be one the presets build (unity_abis()).
UNITY_CPUS = {"arm64-v8a": "ARM64", "armeabi-v7a": "ARMv7", "x86": "X86", "x86_64": "X86_64"}
UNITY_NAME = "dev.kesp"
# The C# namespace of the package's types: no part of it is "Kesp", the name of
# its main class, so that user code in any namespace (Dev.Game, say) finds the
# class, where a namespace Dev.Kesp would hide it (CS0234).
CSHARP_NAMESPACE = "Dev.KespApi"
# What npm gives every entry of a tarball it packs: 1985-10-26 08:15 UTC.
NPM_TIME = 499162500
ZIP_TIME = (2000, 1, 1, 0, 0, 0)


def version_of(sources):
    text = (sources / HEADERS[0]).read_text()
    parts = [re.search(rf"^#define KESP_VERSION_{part} ([0-9]+)$", text, re.M)
             for part in ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise Refusal(f"{HEADERS[0]}: no KESP_VERSION_MAJOR, _MINOR and _PATCH")
    return tuple(int(part.group(1)) for part in parts)


def score_bands(sources):
    """[(score, lowest, highest)] of the core's table, checked to rise by one
    score a band and to meet without gaps."""
    path = sources / BANDS_HEADER
    rows = [tuple(int(field) for field in match.groups())
            for match in map(BAND_ROW.match, path.read_text().splitlines()) if match]
    if not rows:
        raise Refusal(f"{path}: no score band rows")
    for before, after in zip(rows, rows[1:]):
        if after[0] != before[0] + 1 or after[1] != before[2] + 1:
            raise Refusal(f"{path}: the band of {after[0]} does not follow the band of {before[0]}")
    return rows


def preset_abis(sources):
    """The ABIs the Android presets build, in their order."""
    abis = [abi for _, abi, _ in android_presets(sources)]
    if not abis:
        raise Refusal(f"{sources / 'CMakePresets.json'} names no Android ABI")
    return abis


def unity_abis(sources):
    built = preset_abis(sources)
    unknown = [abi for abi in UNITY_CPUS if abi not in built]
    if unknown:
        raise Refusal(f"Unity's package ships {', '.join(unknown)}, which CMakePresets.json does not build")
    return [abi for abi in built if abi in UNITY_CPUS]


def check_builds(build_dirs, abis, sources):
    """{abi: jniLibs/<abi> directory} for every ABI in abis, from the builds;
    raises Refusal at the first that cannot be packed. ABIs the engine does
    not ship are left out."""
    digest = kesp_sources.digest(sources)
    found = {}
    for build in build_dirs:
        for abi_dir in built_abi_dirs(build, digest):
            if abi_dir.name not in abis:
                continue
            if abi_dir.name in found:
                raise Refusal(f"{abi_dir.name} is given twice (again in {build})")
            for library in LIBRARIES:
                android_library(abi_dir.name, abi_dir / library)
            found[abi_dir.name] = abi_dir
    missing = [abi for abi in abis if abi not in found]
    if missing:
        raise Refusal(f"no build of {', '.join(missing)} among the builds given: "
                      "build every ABI the engine ships")
    return found


def repository_file(sources, name, given):
    path = Path(given) if given else sources / name
    if not path.is_file():
        raise Refusal(f"no {path}: the package carries the repository's {name}")
    return path.read_bytes()


# ---- The Unity package ------------------------------------------------------

def guid(path):
    """The GUID of the asset at `path` in the package: the same wherever and
    whenever it is packed, and unlike any other asset's."""
    return hashlib.md5(f"{UNITY_NAME}/{path}".encode()).hexdigest()


def plugin_meta(cpu):
    """Import settings of an Android library for one CPU: that platform
    alone, never the Editor or a desktop player."""
    return f"""PluginImporter:
  externalObjects: {{}}
  serializedVersion: 2
  iconMap: {{}}
  executionOrder: {{}}
  defineConstraints: []
  isPreloaded: 0
  isOverridable: 0
  isExplicitlyReferenced: 0
  validateReferences: 1
  platformData:
  - first:
      : Any
    second:
      enabled: 0
      settings:
        Exclude Android: 0
        Exclude Editor: 1
        Exclude Linux64: 1
        Exclude OSXUniversal: 1
        Exclude Win: 1
        Exclude Win64: 1
        Exclude iOS: 1
  - first:
      Android: Android
    second:
      enabled: 1
      settings:
        CPU: {cpu}
  - first:
      Any: 
    second:
      enabled: 0
      settings: {{}}
  - first:
      Editor: Editor
    second:
      enabled: 0
      settings:
        CPU: AnyCPU
        DefaultValueInitialized: true
        OS: AnyOS
  userData: 
  assetBundleName: 
  assetBundleVariant: 
"""


def importer(path, is_folder):
    """The importer section of the .meta of the asset at `path`."""
    tail = "  userData: \n  assetBundleName: \n  assetBundleVariant: \n"
    if is_folder:
        return "folderAsset: yes\nDefaultImporter:\n  externalObjects: {}\n" + tail
    name = path.rsplit("/", 1)[-1]
    if name.endswith(".so"):
        abi = path.split("/")[-2]
        return plugin_meta(UNITY_CPUS[abi])
    if name.endswith(".cs"):
        return ("MonoImporter:\n  externalObjects: {}\n  serializedVersion: 2\n"
                "  defaultReferences: []\n  executionOrder: 0\n  icon: {instanceID: 0}\n" + tail)
    if name.endswith(".asmdef"):
        return "AssemblyDefinitionImporter:\n  externalObjects: {}\n" + tail
    if name == "package.json":
        return "PackageManifestImporter:\n  externalObjects: {}\n" + tail
    if name.endswith((".md", ".csv", ".json", ".txt")):
        return "TextScriptImporter:\n  externalObjects: {}\n" + tail
    return "DefaultImporter:\n  externalObjects: {}\n" + tail


def with_metas(files):
    """files ({path: bytes}) and a .meta for each file and each folder, but
    none for what Unity's asset database never sees: a folder ending in
    '~' (Samples~), although its contents get theirs for when they are
    imported into a project."""
    folders = set()
    for path in files:
        parts = path.split("/")[:-1]
        folders.update("/".join(parts[:end]) for end in range(1, len(parts) + 1))
    result = dict(files)
    for path, is_folder in [(file, False) for file in files] + [(f, True) for f in folders]:
        if path.endswith("~"):
            continue
        result[path + ".meta"] = (f"fileFormatVersion: 2\nguid: {guid(path)}\n" +
                                  importer(path, is_folder)).encode()
    return result


def csharp_bands(rows):
    scores = ", ".join(str(row[0]) for row in rows)
    highest = ", ".join(str(row[2]) for row in rows)
    return f"""// SPDX-License-Identifier: {LICENSE_SPDX}
// Generated by packaging/kesp_dev/engines.py from the core's table of score
// bands ({BANDS_HEADER}); not to be edited.
namespace {CSHARP_NAMESPACE}
{{
    internal static class KespBands
    {{
        // Band i holds the headroom from Highest[i - 1] + 1 up to and
        // including Highest[i]; the first starts at {rows[0][1]}.
        private static readonly int[] Scores = {{ {scores} }};
        private static readonly int[] Highest = {{ {highest} }};

        // The lowest and the highest score, one a band between them.
        internal const int LowestScore = {rows[0][0]};
        internal const int HighestScore = {rows[-1][0]};

        // The score of a headroom (limit minus temperature, both readings of
        // zero or more), as the library gives it.
        internal static int Score(int headroom)
        {{
            int band = 0;
            while (band < Highest.Length - 1 && headroom > Highest[band])
            {{
                band++;
            }}
            return Scores[band];
        }}
    }}
}}
""".encode()


# The enums C# mirrors, by the prefix of their members in kesp_read.h, with
# what this version makes of a value it does not know (kesp_read.h's rules).
READ_ENUMS = (
    ("STATUS", "KespStatus", "Why there is, or is not, a reading",
     "only add new ones, which this version takes for an unreadable entry"),
    ("ENTRY", "KespEntry", "Which entry a status concerns",
     "only add new ones, which this version takes for none"),
    ("TREND", "KespTrendStatus", "What a trend can say after a sample",
     "only add new ones, which this version takes for Noisy, as kesp_read.h says"),
    ("WATCH", "KespWatchEvent", "What a watcher says after a reading",
     "only add new ones: a positive one this version takes for Status, a negative\n"
     "    // one for Invalid"),
    ("SOURCE", "KespSource", "Which source gave a reading",
     "only add new ones, which this version takes for none"),
    ("TRACE", "KespTraceStatus", "What tracing a reading did",
     "only add new ones, which this version takes for Off"),
)
READ_MEMBER = re.compile(r"\bKESP_(STATUS|ENTRY|TREND|WATCH|SOURCE|TRACE)_([A-Z_]+) = (-?[0-9]+),?\s*/\*(.*?)\*/",
                         re.S)


HEADER_NUMBER = re.compile(r"^#define KESP_(SCORE_MIN|SCORE_MAX|WATCH_DEFAULT_DWELL_MS) \(?(-?[0-9]+)\)?$", re.M)


def header_numbers(sources):
    """The numbers the headers own and the bindings take: the score's range
    (kesp.h) and a watcher's default rise dwell (kesp_read.h)."""
    numbers = {}
    for header in HEADERS:
        numbers.update((name, int(value)) for name, value in HEADER_NUMBER.findall((sources / header).read_text()))
    if len(numbers) != 3:
        raise Refusal(f"{HEADERS[0]}, {HEADERS[1]}: not KESP_SCORE_MIN, KESP_SCORE_MAX and KESP_WATCH_DEFAULT_DWELL_MS")
    return numbers


def csharp_read_api(sources):
    """The C# enums of kesp_read.h's statuses, entries, trend statuses and
    watcher events, and the sizes of its three structs, from the header."""
    header = sources / HEADERS[1]
    text = header.read_text()
    members = {prefix: [] for prefix, _, _, _ in READ_ENUMS}
    for prefix, name, value, comment in READ_MEMBER.findall(text):
        member = "".join(part.capitalize() for part in name.split("_"))
        members[prefix].append((member, int(value), " ".join(comment.split())))
    # Each struct's size in the header's latest version, whose fields the bindings know.
    sizes = {}
    for struct, version, size in re.findall(r"^#define KESP_(READING|TREND|WATCH|SOURCES|TRACE)_SIZE_V([0-9]+) ([0-9]+)$",
                                            text, re.M):
        if int(version) >= sizes.get(struct, (0, 0))[0]:
            sizes[struct] = (int(version), int(size))
    sizes = {struct: size for struct, (_, size) in sizes.items()}
    if any(not found for found in members.values()) or len(sizes) != 5:
        raise Refusal(f"{header}: not the enums and sizes of the reading, the trend, the watcher, the sources "
                      "and the trace")
    enums = []
    for prefix, enum, summary, unknown in READ_ENUMS:
        lines = [f"        // {comment}\n        {member} = {value}," for member, value, comment in members[prefix]]
        enums.append(f"    // {summary}: the library's values, fixed for good (later versions\n"
                     f"    // {unknown}).\n"
                     f"    public enum {enum}\n    {{\n" + "\n".join(lines) + "\n    }\n")
    highest = {prefix: max(value for _, value, _ in members[prefix]) for prefix in members}
    # The platform's scale and status, which the Editor's port of the platform's mapping reads.
    defines = dict(re.findall(r"^#define KESP_(PLATFORM_SCALE|PLATFORM_STATUS_NONE) \(?(-?[0-9]+)\)?$", text, re.M))
    if len(defines) != 2:
        raise Refusal(f"{header}: not KESP_PLATFORM_SCALE and KESP_PLATFORM_STATUS_NONE")
    owned = header_numbers(sources)
    scale_source = sources / PLATFORM_SCALE_SOURCE
    table = STATUS_TEMPERATURES.search(scale_source.read_text()) if scale_source.is_file() else None
    if table is None:
        raise Refusal(f"{scale_source}: no temperatures of the platform's statuses (kStatusTemperatures)")
    status_temperatures = ", ".join(field.strip() for field in table.group(1).split(","))
    return f"""// SPDX-License-Identifier: {LICENSE_SPDX}
// Generated by packaging/kesp_dev/engines.py from {HEADERS[1]} and
// {PLATFORM_SCALE_SOURCE}; not to be edited.
namespace {CSHARP_NAMESPACE}
{{
{chr(10).join(enums)}
    internal static class KespLayout
    {{
        // sizeof(struct kesp_reading), sizeof(struct kesp_trend),
        // sizeof(struct kesp_watch), sizeof(struct kesp_sources) and
        // sizeof(struct kesp_trace) of this version.
        internal const int ReadingSize = {sizes["READING"]};
        internal const int TrendSize = {sizes["TREND"]};
        internal const int WatchSize = {sizes["WATCH"]};
        internal const int SourcesSize = {sizes["SOURCES"]};
        internal const int TraceSize = {sizes["TRACE"]};

        // The highest value of each enum this version knows.
        internal const int HighestStatus = {highest["STATUS"]};
        internal const int HighestEntry = {highest["ENTRY"]};
        internal const int HighestTrendStatus = {highest["TREND"]};
        internal const int HighestSource = {highest["SOURCE"]};
        internal const int HighestTrace = {highest["TRACE"]};

        // KESP_PLATFORM_SCALE, the limit of a platform reading, and
        // KESP_PLATFORM_STATUS_NONE, the platform status of a reading where
        // the platform was not asked.
        internal const int PlatformScale = {defines["PLATFORM_SCALE"]};
        internal const int PlatformStatusNone = {defines["PLATFORM_STATUS_NONE"]};

        // KESP_SCORE_MIN and KESP_SCORE_MAX (kesp.h), the score's range, and
        // KESP_WATCH_DEFAULT_DWELL_MS, a watcher's rise dwell where none is given.
        internal const int ScoreMin = {owned["SCORE_MIN"]};
        internal const int ScoreMax = {owned["SCORE_MAX"]};
        internal const long DefaultRiseDwellMillis = {owned["WATCH_DEFAULT_DWELL_MS"]};

        // The temperature on the platform's scale that each platform status
        // alone stands for, from its NONE (0) up ({PLATFORM_SCALE_SOURCE}).
        internal static readonly int[] PlatformStatusTemperatures = {{ {status_temperatures} }};
    }}
}}
""".encode()


RECORDING_FORMAT = "tools/recording/recording_format.h"


def csharp_recording_format(sources):
    """The names of the recording formats (the CSV's columns, the trace's
    tracks, the status column's words by status) as C# constants, from the
    header that holds them."""
    header = sources / RECORDING_FORMAT
    names = re.findall(r'^inline constexpr char k(\w+)\[\] = "([^"]*)";', header.read_text(), re.M)
    if not names:
        raise Refusal(f"{header}: no names of the recording formats")
    constants = "".join(f'        internal const string {name} = "{text}";\n' for name, text in names)
    lists = re.findall(r"^inline constexpr const char\* k(\w+)\[\] = \{(.*?)\};", header.read_text(), re.M | re.S)
    if not any(name == "StatusWords" for name, _ in lists):
        raise Refusal(f"{header}: no words of the status column (kStatusWords)")
    for name, body in lists:
        words = ", ".join(f'"{word}"' for word in re.findall(r'"([^"]*)"', body))
        constants += f"        internal static readonly string[] {name} = {{ {words} }};\n"
    # The format's version and bounds.
    for kind, name, value in re.findall(r"^inline constexpr (int|long long) k(\w+) = (-?[0-9]+);",
                                        header.read_text(), re.M):
        constants += f"        internal const {'int' if kind == 'int' else 'long'} {name} = {value};\n"
    return f"""// SPDX-License-Identifier: {LICENSE_SPDX}
// Generated by packaging/kesp_dev/engines.py from {RECORDING_FORMAT}; not to be edited.
namespace {CSHARP_NAMESPACE}
{{
    // The names kesp-probe's CSV and JSON trace use, as the probe writes them.
    internal static class KespRecordingFormat
    {{
{constants}    }}
}}
""".encode()


def csharp_name(stem):
    return "".join(part.capitalize() for part in re.split(r"[^A-Za-z0-9]+", stem) if part)


def csharp_scenarios(scenarios):
    members = []
    for path in scenarios:
        text = path.read_text()
        literal = text.replace('"', '""')
        members.append(f"""        // scenarios/{path.name}
        public const string {csharp_name(path.stem)} = @"{literal}";
""")
    names = ", ".join(f'"{path.stem}"' for path in scenarios)
    texts = ", ".join(csharp_name(path.stem) for path in scenarios)
    return f"""// SPDX-License-Identifier: {LICENSE_SPDX}
// Generated by packaging/kesp_dev/engines.py from the repository's scenarios/;
// not to be edited.
namespace {CSHARP_NAMESPACE}
{{
    // The scenarios that ship with kesp, as CSV text for KespRecording.Parse.
    public static class KespScenarios
    {{
{"".join(members)}
        // The scenarios' names (their file names without .csv), in order.
        public static readonly string[] Names = {{ {names} }};

        // The scenario of that name, or null.
        public static string Named(string name)
        {{
            string[] texts = {{ {texts} }};
            int index = System.Array.IndexOf(Names, name);
            return index < 0 ? null : texts[index];
        }}
    }}
}}
""".encode()


def csharp_package(abis):
    """What the Editor's build check knows of the package: the API level its
    libraries are built for and the architectures it has libraries for, by
    Unity's names."""
    names = ", ".join(f'"{UNITY_CPUS[abi]}"' for abi in abis)
    return f"""// SPDX-License-Identifier: {LICENSE_SPDX}
// Generated by packaging/kesp_dev/engines.py; not to be edited.
namespace {CSHARP_NAMESPACE}.Editor
{{
    internal static class KespPackage
    {{
        // The API level the package's Android libraries are built for.
        internal const int MinimumApiLevel = {MIN_SDK};

        // The AndroidArchitecture members the package has libraries for.
        internal static readonly string[] Architectures = {{ {names} }};
    }}
}}
""".encode()


def csharp_governor_policy(sources, sample):
    """The governor policy's figures as C#, in the namespace of the sample
    that reads them."""
    path = sources / GOVERNOR_POLICY
    figures = dict(re.findall(r"^#define KESP_GOVERNOR_(\w+) (\S.*)$", path.read_text(), re.M))
    names = {"LOWEST_SCORE": "LowestScore", "NEAR_LEAD_S": "NearLeadSeconds",
             "FAR_LEAD_S": "FarLeadSeconds", "RISE_DWELL_S": "RiseDwellSeconds"}
    rates = re.fullmatch(r"\{([0-9, ]+)\}", figures.get("RATES", ""))
    namespace = re.search(r"^namespace ([\w.]+)", sample.decode(), re.M)
    if not rates or not namespace or any(not re.fullmatch(r"-?[0-9]+", figures.get(name, ""))
                                         for name in [*names, "LEVELS"]):
        raise Refusal(f"{path}: not the governor's levels, rates, lowest score, leads and dwell")
    rate_list = [int(rate) for rate in rates.group(1).split(",")]
    if len(rate_list) != int(figures["LEVELS"]):
        raise Refusal(f"{path}: {len(rate_list)} rates for {figures['LEVELS']} levels")
    constants = "".join(f"        internal const int {name} = {figures[key]};\n" for key, name in names.items())
    return f"""// Generated by packaging/kesp_dev/engines.py from {GOVERNOR_POLICY}, the
// samples' one governor policy; not to be edited.
namespace {namespace.group(1)}
{{
    internal static class FrameRateGovernorPolicy
    {{
        // The rate of each level, lowest first.
        internal static readonly int[] Rates = {{ {", ".join(map(str, rate_list))} }};
{constants}    }}
}}
""".encode()


PUBLISHING = "packaging/publishing.ini"
UNITY_LINKS = ("documentationUrl", "changelogUrl", "licensesUrl")
# The links of Kesp.uplugin that the engine shows in its plugin browser.
UNREAL_LINKS = ("CreatedByURL", "DocsURL", "SupportURL", "MarketplaceURL")


def publication_links(path, given, section_name, fields):
    """{field: URL} of the links of package.json ([unity]) or Kesp.uplugin
    ([unreal]) set in that section of the publishing configuration;
    none where the section is missing, or the file when it was not given."""
    config = configparser.ConfigParser(interpolation=None)
    config.optionxform = str  # package.json's field names are camel case
    try:
        if not config.read(path) and given:
            raise Refusal(f"no publishing configuration {path}")
    except configparser.Error as error:
        raise Refusal(f"{path}: {error}".replace("\n", " "))
    section = config[section_name] if config.has_section(section_name) else {}
    links = {}
    for field in fields:
        value = section.get(field, "").strip()
        if value and not re.fullmatch(r"https?://[^\s]+", value):
            raise Refusal(f"{path}: [{section_name}] {field} is not an http(s) URL: {value!r}")
        if value:
            links[field] = value
    return links


def package_json(template, version, links):
    text = template.read_text().replace("@KESP_VERSION@", version).replace("@KESP_LICENSE@", LICENSE_SPDX)
    manifest = json.loads(text)
    manifest.update(links)
    return (json.dumps(manifest, indent=2) + "\n").encode()


def generated_runtime(sources):
    """{file name: bytes}: the Runtime's C# written from the headers and the
    scenarios, which the package holds and a build from the tree needs."""
    return {
        "KespBands.cs": csharp_bands(score_bands(sources)),
        "KespReadApi.cs": csharp_read_api(sources),
        "KespRecordingFormat.cs": csharp_recording_format(sources),
        "KespScenarios.cs": csharp_scenarios(sorted((sources / "scenarios").glob("*.csv"))),
    }


def unity_files(sources, builds, version, changelog, license_file, publication):
    """{path in the package: bytes}, the .meta files included."""
    package = SOURCE_DIR / "bindings" / "unity"
    files = {
        "package.json": package_json(package / "package.json.in", version,
                                     publication_links(publication or sources / PUBLISHING,
                                                       publication is not None, "unity", UNITY_LINKS)),
        "README.md": (package / "README.md").read_bytes(),
        "CHANGELOG.md": repository_file(sources, "CHANGELOG.md", changelog),
        "LICENSE.md": repository_file(sources, "LICENSE", license_file),
    }
    files.update({f"Runtime/{name}": text for name, text in generated_runtime(sources).items()})
    files["Editor/KespPackage.cs"] = csharp_package(sorted(builds))
    for top in ("Runtime", "Editor", "Samples~"):
        for path in sorted((package / top).rglob("*")):
            if path.is_file():
                files[path.relative_to(package).as_posix()] = path.read_bytes()
    files[GOVERNOR_SAMPLE.replace(".cs", "Policy.cs")] = csharp_governor_policy(sources, files[GOVERNOR_SAMPLE])
    for scenario in sorted((sources / "scenarios").glob("*.csv")):
        files[f"Scenarios/{scenario.name}"] = scenario.read_bytes()
    for abi, directory in sorted(builds.items()):
        for library in LIBRARIES:
            files[f"Runtime/Plugins/Android/{abi}/{library}"] = (directory / library).read_bytes()
    return with_metas(files)


def tarball(files):
    """The gzipped tar that `npm pack` would make of these files: each under
    package/, in path order, with npm's fixed time, no owner, mode 644."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for path in sorted(files):
            info = tarfile.TarInfo("package/" + path)
            info.size, info.mtime, info.mode = len(files[path]), NPM_TIME, 0o644
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            tar.addfile(info, io.BytesIO(files[path]))
    packed = io.BytesIO()
    with gzip.GzipFile(fileobj=packed, mode="wb", compresslevel=9, mtime=0, filename="") as out:
        out.write(raw.getvalue())
    return packed.getvalue()


# ---- The Unreal plugin ------------------------------------------------------

UNREAL_WATCHER = "Source/Kesp/Public/KespWatcher.h"
UNREAL_DWELL = re.compile(rb"\bfloat RiseDwell = ([0-9.]+)f\b")


def check_unreal_dwell(files, dwell_ms):
    """The engine's header tool takes a blueprint's default only as a
    literal: each default rise dwell of the watcher must be the header's."""
    found = UNREAL_DWELL.findall(files.get(UNREAL_WATCHER, b""))
    if not found or any(round(float(seconds) * 1000) != dwell_ms for seconds in found):
        raise Refusal(f"bindings/unreal/Kesp/{UNREAL_WATCHER}: a default RiseDwell other than "
                      f"KESP_WATCH_DEFAULT_DWELL_MS ({dwell_ms} ms), or none")


def unreal_files(sources, builds, version_parts, links=None):
    plugin = SOURCE_DIR / "bindings" / "unreal" / "Kesp"
    version = ".".join(map(str, version_parts))
    number = version_parts[0] * 10000 + version_parts[1] * 100 + version_parts[2]
    files = {}
    for path in sorted(plugin.rglob("*")):
        if path.is_file():
            files[path.relative_to(plugin).as_posix()] = path.read_bytes()
    template = files.pop("Kesp.uplugin.in").decode()
    text = template.replace("@KESP_VERSION@", version).replace('"@KESP_VERSION_NUMBER@"',
                                                               str(number))
    manifest = json.loads(text)
    manifest.update(links or {})
    files["Kesp.uplugin"] = (json.dumps(manifest, indent=2) + "\n").encode()
    build_cs = "Source/Kesp/Kesp.Build.cs"
    abis = ", ".join(f'"{abi}"' for abi in sorted(builds))
    files[build_cs] = files.pop(build_cs + ".in").replace(b"@KESP_ABIS@", abis.encode())
    files[f"Source/Kesp/Private/{Path(GOVERNOR_POLICY).name}"] = (sources / GOVERNOR_POLICY).read_bytes()
    third_party = "Source/ThirdParty/kesp"
    for header in HEADERS:
        files[f"{third_party}/include/{Path(header).name}"] = (sources / header).read_bytes()
    for abi, directory in sorted(builds.items()):
        for library in LIBRARIES:
            files[f"{third_party}/lib/{abi}/{library}"] = (directory / library).read_bytes()
    return files


def zip_bytes(files, top):
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(files):
            info = zipfile.ZipInfo(f"{top}/{path}", date_time=ZIP_TIME)
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, files[path])
    return raw.getvalue()


# ---- Writing ----------------------------------------------------------------

def write_tree(files, top):
    for path, data in files.items():
        target = top / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)


def replace(staged, final):
    """Puts staged where final is, removing what was there before."""
    if final.is_dir():
        shutil.rmtree(final)
    elif final.exists():
        final.unlink()
    final.parent.mkdir(parents=True, exist_ok=True)
    staged.rename(final)


def main():
    parser = cli.ArgumentParser(prog="packaging/py engines", description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("engine", choices=("unity", "unreal"))
    parser.add_argument("--sources", type=Path, default=SOURCE_DIR)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--changelog", help="the CHANGELOG.md to carry (default: the repository's)")
    parser.add_argument("--license", help="the LICENSE to carry (default: the repository's)")
    parser.add_argument("--publication", type=Path,
                        help=f"the publishing configuration whose [unity] links package.json "
                             f"carries, and whose [unreal] links Kesp.uplugin carries (default: the "
                             f"sources' {PUBLISHING})")
    parser.add_argument("builds", type=Path, nargs="+", metavar="BUILD_DIR")
    args = parser.parse_args()
    name = f"kesp-{args.engine}"
    try:
        sources = args.sources.resolve()
        version_parts = version_of(sources)
        version = ".".join(map(str, version_parts))
        if args.engine == "unity":
            builds = check_builds(args.builds, unity_abis(sources), sources)
            files = unity_files(sources, builds, version, args.changelog, args.license, args.publication)
            outputs = {"unity/package": files, f"{UNITY_NAME}-{version}.tgz": tarball(files)}
        else:
            builds = check_builds(args.builds, preset_abis(sources), sources)
            links = publication_links(args.publication or sources / PUBLISHING,
                                      args.publication is not None, "unreal", UNREAL_LINKS)
            files = unreal_files(sources, builds, version_parts, links)
            outputs = {"unreal/Kesp": files,
                       f"Kesp-{version}-unreal.zip": zip_bytes(files, "Kesp")}
    except (Refusal, OSError, ValueError) as error:
        print(f"{name}: {cli.one_line(error)}", file=sys.stderr)
        return 1
    args.out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=args.out, prefix=".staging-") as staging:
        for target, content in outputs.items():
            staged = Path(staging) / target.replace("/", "-")
            if isinstance(content, dict):
                write_tree(content, staged)
            else:
                staged.write_bytes(content)
            replace(staged, args.out / target)
    for target in outputs:
        print(args.out / target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
