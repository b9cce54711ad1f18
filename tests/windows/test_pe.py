#!/usr/bin/env python3
"""The Windows executables as files: what they are built for, what they
import, how they are hardened, and the resources they carry. The 32-bit build cannot run on this
machine (no 32-bit code at all runs here), so this is all that is checked
of it; the 64-bit build is also run under Wine by test_e2e.py.

    WIN64_BUILD=build-win64 WIN32_BUILD=build-win32 VERSION=1.0.0 test_pe.py
"""

import os
import re
import struct
import subprocess
import unittest
import zipfile

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BUILDS = {"win64": os.environ.get("WIN64_BUILD"), "win32": os.environ.get("WIN32_BUILD")}
VERSION = os.environ["VERSION"]

# The DLLs that come with every Windows; nothing of the compiler's runtime
# (libstdc++, libgcc, libwinpthread) may be needed beside the executable.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll", "advapi32.dll",
               "shell32.dll", "ole32.dll", "oleaut32.dll", "uxtheme.dll", "shcore.dll", "ntdll.dll",
               "comdlg32.dll", "version.dll"}

MACHINE = {"win64": (0x8664, 0x20B), "win32": (0x14C, 0x10B)}   # machine, optional header magic
TRIPLE = {"win64": "x86_64-w64-mingw32", "win32": "i686-w64-mingw32"}
# DllCharacteristics: ASLR (with relocations to move the image), DEP, and
# on 64-bit the full 64-bit address space for ASLR.
DYNAMIC_BASE, NX_COMPAT, HIGH_ENTROPY_VA = 0x40, 0x100, 0x20
HARDENED = {"win64": DYNAMIC_BASE | NX_COMPAT | HIGH_ENTROPY_VA, "win32": DYNAMIC_BASE | NX_COMPAT}
GUI = 2
RT_ICON, RT_RCDATA, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 10, 14, 16, 24


class PE:
    """Just enough of the Portable Executable format for these checks."""

    def __init__(self, path, data=None):
        if data is None:
            with open(path, "rb") as f:
                data = f.read()
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError(f"{path} is not an executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path} has no PE header")
        self.machine, sections, _, _, _, optional_size, self.characteristics = \
            struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, optional + 68)
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        directories = optional + (96 if self.magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            vsize, va, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((va, max(vsize, raw_size), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"RVA {rva:#x} is in no section")

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        rva, _ = self.directories[1]
        names = []
        at = self.offset(rva)
        while True:
            descriptor = struct.unpack_from("<IIIII", self.data, at)
            if not any(descriptor):
                return names
            names.append(self.cstring(descriptor[3]))
            at += 20

    def resources(self):
        """{(type, name): bytes}, names as str or int, the first language of each."""
        rva, _ = self.directories[2]
        base = self.offset(rva)
        found = {}

        def name_of(value):
            if value & 0x80000000:
                at = base + (value & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return value

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                yield name_of(name), target

        for rtype, types in entries(0):
            for name, names in entries(types & 0x7FFFFFFF):
                _, language = next(entries(names & 0x7FFFFFFF))
                data_rva, size = struct.unpack_from("<II", self.data, base + language)
                start = self.offset(data_rva)
                found[(rtype, name)] = self.data[start:start + size]
        return found


def functions_calling(arch, exe, callee):
    """The demangled names of the functions in exe that call callee, read
    from its disassembly and symbols. Demangling also drops the leading
    underscore of 32-bit C names."""
    listing = subprocess.run([f"{TRIPLE[arch]}-objdump", "-d", "-C", exe], check=True,
                             capture_output=True, text=True).stdout
    callers, function = set(), None
    for line in listing.splitlines():
        label = re.match(r"[0-9a-f]+ <(.*)>:$", line)
        if label:
            function = label.group(1)
        elif re.search(r"\bcall\b.*<" + re.escape(callee) + ">$", line):
            callers.add(function)
    return callers


def defined_symbols(arch, exe):
    """The names exe's symbol table defines, as the linker knows them (32-bit
    C names with their leading underscore)."""
    listing = subprocess.run([f"{TRIPLE[arch]}-nm", "--defined-only", exe], check=True,
                             capture_output=True, text=True).stdout
    return {line.split()[-1] for line in listing.splitlines() if line.strip()}


def version_string(block, key):
    """A value from the StringFileInfo of a version resource."""
    text = block.decode("utf-16-le", errors="replace")
    match = re.search(key + r"\0+([^\0]*)\0", text)
    return match.group(1) if match else None


def licence_holder():
    """The copyright line of LICENSE."""
    with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
        return next(line.strip() for line in f if line.startswith("Copyright "))


def ico_images(path):
    """(width, height, bit count, image bytes) of each image in an .ico file."""
    with open(path, "rb") as f:
        data = f.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    images = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return images


class Executables(unittest.TestCase):
    def builds(self):
        for arch, build in BUILDS.items():
            if build:
                yield arch, build

    def test_built_for_windows_gui(self):
        for arch, build in self.builds():
            for name, exe in [("showtime", "src/showtime.exe"), ("installer", f"showtime-{VERSION}-{arch}.exe")]:
                with self.subTest(arch=arch, file=name):
                    pe = PE(os.path.join(build, exe))
                    self.assertEqual((pe.machine, pe.magic), MACHINE[arch])
                    self.assertEqual(pe.subsystem, GUI)

    def test_marked_for_vista_and_later(self):
        # Windows gives a program frame metrics by the version it is marked
        # for; both builds are marked alike, for the oldest Windows they run
        # on (the runtime imports GetTickCount64, which Vista brought).
        for arch, build in self.builds():
            with self.subTest(arch=arch):
                pe = PE(os.path.join(build, "src/showtime.exe"))
                self.assertEqual((pe.subsystem_version, pe.os_version), ((6, 0), (6, 0)))

    def test_imports_only_system_dlls(self):
        for arch, build in self.builds():
            with self.subTest(arch=arch):
                imports = {name.lower() for name in PE(os.path.join(build, "src/showtime.exe")).imports()}
                self.assertIn("user32.dll", imports)
                self.assertLessEqual(imports, SYSTEM_DLLS, f"imports beyond Windows' own: {imports - SYSTEM_DLLS}")

    def test_aslr_and_dep(self):
        # Both the built program and the stripped one that is shipped: the
        # marks, and the relocations without which ASLR cannot move it.
        for arch, build in self.builds():
            zipped = f"showtime-{VERSION}-{arch}.zip"
            with zipfile.ZipFile(os.path.join(build, zipped)) as z:
                shipped = z.read(f"showtime-{VERSION}-{arch}/showtime.exe")
            for name, pe in [("built", PE(os.path.join(build, "src/showtime.exe"))),
                             ("shipped", PE(zipped, shipped))]:
                with self.subTest(arch=arch, file=name):
                    self.assertEqual(pe.dll_characteristics & HARDENED[arch], HARDENED[arch],
                                     f"DllCharacteristics {pe.dll_characteristics:#06x}")
                    _, relocations = pe.directories[5]
                    self.assertGreater(relocations, 0, "no base relocations")

    def test_stack_protected(self):
        # Functions with buffers on the stack check the guard before they
        # return, and call __stack_chk_fail when it was overwritten: in each
        # part of the program's own code, not only in what the runtime
        # brings. The guard and the failure are libssp's, linked in.
        parts = {"the program's forms": r"^TForm[12]::",
                 "the form layer's core": r"^(TApplication|forms::(?!win32::))",
                 "the Win32 backend": r"^forms::win32::"}
        for arch, build in self.builds():
            exe = os.path.join(build, "src/showtime.exe")
            with self.subTest(arch=arch):
                prefix = "_" if arch == "win32" else ""
                symbols = defined_symbols(arch, exe)
                for name in ("__stack_chk_guard", "__stack_chk_fail"):
                    self.assertIn(prefix + name, symbols, "not linked in")
                callers = functions_calling(arch, exe, "__stack_chk_fail")
                unprotected = [part for part, pattern in parts.items()
                               if not any(re.search(pattern, f) for f in callers)]
                self.assertEqual(unprotected, [], f"no function checks the guard in these parts; "
                                 f"{len(callers)} in all do: {sorted(callers)[:10]}")

    def test_resources(self):
        icon = ico_images(os.path.join(SOURCE, "res", "MAINICON.ico"))
        for arch, build in self.builds():
            with self.subTest(arch=arch):
                resources = PE(os.path.join(build, "src/showtime.exe")).resources()

                # MAINICON: one 32x32, 16-colour image, the one in res/.
                group = resources[(RT_GROUP_ICON, "MAINICON")]
                _, kind, count = struct.unpack_from("<HHH", group, 0)
                self.assertEqual((kind, count), (1, 1))
                width, height, colours, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
                self.assertEqual((width, height, bits), (32, 32, 4))
                self.assertEqual(resources[(RT_ICON, icon_id)], icon[0][3])

                # The descriptions, compiled from res/TFormN.ui, which they name.
                for form in ("TForm1", "TForm2"):
                    data = resources[(RT_RCDATA, form.upper())]
                    with open(os.path.join(build, "src", "showtime_forms", form.upper()), "rb") as f:
                        self.assertEqual(data, f.read())
                    self.assertTrue(data.startswith(f"FORM\t1\tres/{form}.ui\n".encode()), data[:40])

                version = resources[(RT_VERSION, 1)]
                self.assertEqual(version_string(version, "FileVersion"), VERSION)
                self.assertEqual(version_string(version, "ProductVersion"), VERSION)
                self.assertEqual(version_string(version, "OriginalFilename"), "showtime.exe")
                # The licence and its holder, as in LICENSE.
                copyright = version_string(version, "LegalCopyright") or ""
                self.assertIn(licence_holder(), copyright)
                self.assertIn("MIT License", copyright)

                manifest = resources[(RT_MANIFEST, 1)].decode("utf-8")
                self.assertRegex(manifest, r'name="Microsoft.Windows.Common-Controls"\s+version="6\.0\.0\.0"')
                self.assertIn("PerMonitorV2", manifest)
                self.assertIn('level="asInvoker"', manifest)

    def test_zip_holds_the_one_executable(self):
        for arch, build in self.builds():
            with self.subTest(arch=arch):
                path = os.path.join(build, f"showtime-{VERSION}-{arch}.zip")
                with zipfile.ZipFile(path) as z:
                    self.assertEqual(z.namelist(), [f"showtime-{VERSION}-{arch}/showtime.exe"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
