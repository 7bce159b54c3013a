# SPDX-License-Identifier: Apache-2.0
"""The little of an ELF shared object that packing an AAR and checking one
need: its machine, its sections, what its dynamic table names, its notes
and build ID. Read straight from the file's bytes, so that neither depends on a
readelf and its output format."""
import collections
import struct

# Every Android ABI (which of them kesp ships, CMakePresets.json says): its
# ELF machine, and the compiler's target triple without the API level.
Abi = collections.namedtuple("Abi", "machine triple")
ABIS = {
    "arm64-v8a": Abi(183, "aarch64-linux-android"),
    "armeabi-v7a": Abi(40, "armv7a-linux-androideabi"),
    "riscv64": Abi(243, "riscv64-linux-android"),
    "x86": Abi(3, "i686-linux-android"),
    "x86_64": Abi(62, "x86_64-linux-android"),
}
MACHINE_NAMES = {183: "AArch64", 40: "ARM", 243: "RISC-V", 3: "x86", 62: "x86-64"}

ET_DYN = 3
SHT_DYNAMIC = 6
SHT_NOTE = 7
SHT_DYNSYM = 11
PT_LOAD = 1
DT_NULL, DT_NEEDED, DT_SONAME = 0, 1, 14


class ElfError(Exception):
    """The bytes are not an ELF file this reader understands."""


class Elf:
    """One ELF file: machine, type, {section name: (type, offset, size, link)},
    needed libraries, SONAME and notes as (name, type, description)."""

    def __init__(self, data):
        if data[:4] != b"\x7fELF":
            raise ElfError("not an ELF file")
        if data[4] not in (1, 2) or data[5] != 1:  # every Android ABI is little-endian
            raise ElfError("not a little-endian ELF file of 32 or 64 bits")
        self._data = data
        self._wide = data[4] == 2
        try:
            self._read_headers()
            self.load_aligns = self._read_load_aligns()
            self.needed, self.soname = self._read_dynamic()
            self.notes = self._read_notes()
        except (struct.error, IndexError, ValueError) as error:
            raise ElfError(f"truncated or malformed ({error})") from error

    def _read_headers(self):
        data, wide = self._data, self._wide
        self.type, self.machine = struct.unpack_from("<HH", data, 16)
        shoff, = struct.unpack_from("<Q" if wide else "<I", data, 40 if wide else 32)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 58 if wide else 46)
        headers = []
        for index in range(shnum):
            base = shoff + index * shentsize
            if wide:
                name, kind, _, _, offset, size, link = struct.unpack_from("<IIQQQQI", data, base)
            else:
                name, kind, _, _, offset, size, link = struct.unpack_from("<IIIIIII", data, base)
            headers.append((name, kind, offset, size, link))
        self._headers = headers
        names = self._bytes(headers[shstrndx][2], headers[shstrndx][3]) if headers else b""
        self.sections = {}
        for name, kind, offset, size, link in headers:
            self.sections[self._string(names, name)] = (kind, offset, size, link)

    def _read_load_aligns(self):
        """p_align of every LOAD segment."""
        data, wide = self._data, self._wide
        phoff, = struct.unpack_from("<Q" if wide else "<I", data, 32 if wide else 28)
        phentsize, phnum = struct.unpack_from("<HH", data, 54 if wide else 42)
        aligns = []
        for index in range(phnum):
            base = phoff + index * phentsize
            kind, = struct.unpack_from("<I", data, base)
            if kind == PT_LOAD:
                aligns.append(struct.unpack_from("<Q" if wide else "<I", data,
                                                 base + (48 if wide else 28))[0])
        return aligns

    def exported_functions(self):
        """{name: address} of the functions the dynamic symbol table defines."""
        found = {}
        for kind, offset, size, link in self.sections.values():
            if kind != SHT_DYNSYM:
                continue
            strings = self._bytes(self._headers[link][2], self._headers[link][3])
            entry = "<IBBHQQ" if self._wide else "<IIIBBH"
            for fields in struct.iter_unpack(entry, self._bytes(offset, size)):
                if self._wide:
                    name, info, _, shndx, value, _ = fields
                else:
                    name, value, _, info, _, shndx = fields
                if info & 0xF == 2 and shndx != 0:  # STT_FUNC, defined
                    found[self._string(strings, name)] = value
        return found

    def _bytes(self, offset, size):
        if offset + size > len(self._data):
            raise ValueError("a section runs past the end of the file")
        return self._data[offset:offset + size]

    @staticmethod
    def _string(table, offset):
        return table[offset:table.index(b"\0", offset)].decode()

    def _read_dynamic(self):
        needed, soname = [], None
        for kind, offset, size, link in list(self.sections.values()):
            if kind != SHT_DYNAMIC:
                continue
            strings = self._bytes(self._headers[link][2], self._headers[link][3])
            entry = "<qQ" if self._wide else "<iI"
            for tag, value in struct.iter_unpack(entry, self._bytes(offset, size)):
                if tag == DT_NULL:
                    break
                if tag == DT_NEEDED:
                    needed.append(self._string(strings, value))
                elif tag == DT_SONAME:
                    soname = self._string(strings, value)
        return needed, soname

    def _read_notes(self):
        notes = []
        for kind, offset, size, _ in self.sections.values():
            if kind != SHT_NOTE:
                continue
            block, at = self._bytes(offset, size), 0
            while at + 12 <= len(block):
                namesz, descsz, note_type = struct.unpack_from("<III", block, at)
                at += 12
                name = block[at:at + namesz].rstrip(b"\0").decode(errors="replace")
                at += (namesz + 3) & ~3
                notes.append((name, note_type, block[at:at + descsz]))
                at += (descsz + 3) & ~3
        return notes

    def build_id(self):
        """The build ID (NT_GNU_BUILD_ID) in hex, or None."""
        for name, note_type, desc in self.notes:
            if name == "GNU" and note_type == 3:
                return desc.hex()
        return None

    def android_ident(self):
        """(API level, NDK release such as "r22") from the Android ident note,
        or None where there is no such note; the release is None where the
        note does not carry one."""
        for name, note_type, desc in self.notes:
            if name == "Android" and note_type == 1 and len(desc) >= 4:
                api, = struct.unpack_from("<I", desc, 0)
                release = desc[4:68].split(b"\0", 1)[0].decode(errors="replace") or None
                return api, release
        return None


def read_elf(path):
    """The Elf of the file at path; raises ElfError (or OSError)."""
    with open(path, "rb") as file:
        return Elf(file.read())
