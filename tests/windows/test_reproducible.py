#!/usr/bin/env python3
"""A second build of the same sources, in another folder and later, gives
the same bytes as the first: each showtime.exe, each .zip and each
installer. The sources are a clean clone of the commit checked out, with
the working tree's own changes copied over it (or a copy of the tree, for
sources without git), built by scripts/build-windows.sh as a person builds.

    SOURCE=. WIN64_BUILD=build-win64 WIN32_BUILD=build-win32 VERSION=1.0.0 test_reproducible.py

The copy is removed afterwards, unless a file differs: then it is kept for
a closer look (diffoscope FIRST SECOND).
"""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile

SOURCE = os.path.realpath(os.environ["SOURCE"])
BUILDS = {arch: os.environ.get(f"{arch.upper()}_BUILD") for arch in ("win64", "win32")}
VERSION = os.environ["VERSION"]
SHOWN = 8       # differing bytes shown per file


def git(*args, cwd=SOURCE):
    return subprocess.run(["git", "-C", cwd, *args], check=True, capture_output=True).stdout


def in_git_work_tree():
    try:
        top = git("rev-parse", "--show-toplevel").decode().strip()
    except (OSError, subprocess.CalledProcessError):
        return False
    return os.path.realpath(top) == SOURCE


def copy_sources(to):
    """The sources as they are in SOURCE, in the folder to."""
    if in_git_work_tree():
        # The same commit, so the same date, from a clone that shares the
        # objects; then what the working tree changed, added or removed.
        head = git("rev-parse", "HEAD").decode().strip()
        subprocess.run(["git", "clone", "--quiet", "--shared", "--no-checkout", SOURCE, to], check=True)
        git("checkout", "--quiet", "--detach", head, cwd=to)
        changed = git("ls-files", "-z", "--modified", "--others", "--exclude-standard").split(b"\0")
        for path in filter(None, (p.decode() for p in changed)):
            source, copy = os.path.join(SOURCE, path), os.path.join(to, path)
            if os.path.lexists(source):
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copy2(source, copy, follow_symlinks=False)
            elif os.path.lexists(copy):
                os.remove(copy)
    else:
        # Without git, both builds are dated by the newest changelog entry.
        shutil.copytree(SOURCE, to, symlinks=True,
                        ignore=lambda folder, names: [n for n in names if n.startswith("build")]
                        if os.path.realpath(folder) == SOURCE else [])


def pe_region(data, offset):
    """Where in a PE file offset lies: a header field that holds a date or a
    sum, a header, or a section by name."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    fields = {pe + 8: "COFF header TimeDateStamp", optional + 64: "optional header CheckSum"}
    for start, name in fields.items():
        if start <= offset < start + 4:
            return name
    table = optional + optional_size
    if offset < table + 40 * sections:
        return "headers"
    for i in range(sections):
        name = data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("ascii", "replace")
        raw_size, raw = struct.unpack_from("<II", data, table + 40 * i + 16)
        if raw <= offset < raw + raw_size:
            return f"section {name}"
    return "after the sections (symbols, or an installer's data)"


def zip_entries(path):
    with zipfile.ZipFile(path) as z:
        return [(i.filename, i.date_time, i.external_attr, i.CRC, i.extra.hex()) for i in z.infolist()]


def describe(first, second):
    """What differs between two files, or None when their bytes are the same."""
    with open(first, "rb") as f:
        a = f.read()
    with open(second, "rb") as f:
        b = f.read()
    if a == b:
        return None
    offsets = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
    lines = [f"{first} and {second} differ: {len(a)} and {len(b)} bytes long, {len(offsets)} bytes differ"
             + (", and one is longer" if len(a) != len(b) else "")]
    is_pe = a[:2] == b"MZ" and b[:2] == b"MZ"
    for i in offsets[:SHOWN]:
        where = f" ({pe_region(a, i)})" if is_pe else ""
        lines.append(f"  at {i:#08x}: {a[i]:#04x} against {b[i]:#04x}{where}")
    if first.endswith(".zip"):
        ea, eb = zip_entries(first), zip_entries(second)
        if ea != eb:
            lines.append(f"  entries (name, date, attributes, CRC, extra): {ea} against {eb}")
    return "\n".join(lines)


class SecondBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archs = [arch for arch, build in BUILDS.items() if build]
        cls.folder = tempfile.mkdtemp(prefix="showtime-second-build-")
        cls.copy = os.path.join(cls.folder, "sources-elsewhere")
        cls.keep = False
        copy_sources(cls.copy)
        log = os.path.join(cls.folder, "build.log")
        with open(log, "wb") as out:
            built = subprocess.run([os.path.join(cls.copy, "scripts", "build-windows.sh"), *cls.archs],
                                   cwd=cls.copy, stdout=out, stderr=subprocess.STDOUT)
        if built.returncode != 0:
            with open(log, errors="replace") as f:
                tail = f.read()[-4000:]
            shutil.rmtree(cls.folder)
            raise AssertionError(f"the second build failed ({built.returncode}):\n{tail}")

    @classmethod
    def tearDownClass(cls):
        if cls.keep:
            print(f"\nthe second build is kept in {cls.copy}")
        else:
            shutil.rmtree(cls.folder)

    def test_same_bytes(self):
        for arch in self.archs:
            for name in ("src/showtime.exe", f"showtime-{VERSION}-{arch}.zip", f"showtime-{VERSION}-{arch}.exe"):
                with self.subTest(arch=arch, file=name):
                    first = os.path.join(BUILDS[arch], name)
                    second = os.path.join(self.copy, f"build-{arch}", name)
                    difference = describe(first, second)
                    if difference:
                        type(self).keep = True
                        self.fail(difference)


if __name__ == "__main__":
    unittest.main(verbosity=2)
