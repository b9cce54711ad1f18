#!/usr/bin/env python3
"""The 64-bit installer under Wine, as a Windows user's administrator would
use it: a silent install into Program Files, the installed program started
from there, a silent uninstall, and nothing of it left behind; and, run as a
person runs it, the licence it shows.

    INSTALLER=build-win64/showtime-<version>-win64.exe INSPECT_EXE=... test_installer.py
"""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import Inspector, WinePrefix, WineProgram, XServer, wait_for  # noqa: E402

INSTALLER = os.environ["INSTALLER"]
LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")
INSPECT = os.environ["INSPECT_EXE"]
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\showtime"
VENDOR_KEY = r"HKLM\Software\Quendal\showtime"
# The uninstaller runs from a copy of itself in the temporary folder, which
# cannot delete itself; it stays there, as on Windows, until the folder is
# cleaned.
TEMPORARY = re.compile(r"users/[^/]+/(AppData/Local/)?Temp/")


def files(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class Installer(unittest.TestCase):
    def setUp(self):
        self.x = XServer(window_manager=True)
        self.prefix = WinePrefix(display=self.x.name)
        self.inspector = Inspector(self.prefix, INSPECT)
        self.drive_c = os.path.join(self.prefix.path, "drive_c")
        self.program_files = os.path.join(self.drive_c, "Program Files", "showtime")
        self.start_menu = os.path.join(self.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu",
                                       "Programs", "showtime")

    def tearDown(self):
        self.inspector.close()
        self.prefix.close()
        self.x.close()

    def key_exists(self, key):
        return self.prefix.run(["reg", "query", key], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=60).returncode == 0

    def reg_value(self, key, name):
        out = self.prefix.run(["reg", "query", key, "/v", name], capture_output=True, text=True,
                              timeout=60).stdout
        for line in out.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[0] == name:
                return parts[2]
        return None

    def test_install_run_uninstall(self):
        before = files(self.drive_c)

        installed = self.prefix.run([INSTALLER, "/S"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=300)
        self.assertEqual(installed.returncode, 0)
        self.assertTrue(os.path.isfile(os.path.join(self.program_files, "showtime.exe")))
        self.assertTrue(os.path.isfile(os.path.join(self.program_files, "Uninstall.exe")))
        self.assertTrue(os.path.isfile(os.path.join(self.start_menu, "showtime.lnk")),
                        sorted(f for f in files(self.drive_c) - before))
        self.assertTrue(self.key_exists(UNINSTALL_KEY))
        self.assertEqual(self.reg_value(UNINSTALL_KEY, "DisplayName"), "showtime")
        self.assertEqual(self.reg_value(UNINSTALL_KEY, "UninstallString"),
                         '"C:\\Program Files\\showtime\\Uninstall.exe"')

        # The installed program runs from Program Files.
        program = WineProgram(self.prefix, self.inspector, r"C:\Program Files\showtime\showtime.exe", x=self.x)
        try:
            program.window("Form1")
            self.x.close_window(wait_for(lambda: (self.x.client_windows("Form1") or [None])[0], "Form1 on X"))
            self.assertEqual(program.wait_exit(), 0)
        finally:
            program.stop()

        # The uninstaller copies itself to the temporary folder and runs from
        # there, so the first process ends before the work is done.
        uninstalled = self.prefix.run([os.path.join(self.program_files, "Uninstall.exe"), "/S"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        self.assertEqual(uninstalled.returncode, 0)
        wait_for(lambda: not os.path.exists(self.program_files) and not self.key_exists(UNINSTALL_KEY),
                 "the uninstaller to finish", timeout=120)
        self.assertFalse(os.path.exists(self.start_menu))
        self.assertFalse(self.key_exists(VENDOR_KEY))
        left = sorted(f for f in files(self.drive_c) - before if not TEMPORARY.match(f))
        self.assertEqual(left, [])

    def test_shows_the_licence(self):
        # The page after the welcome: the program's own licence, in full.
        with open(LICENSE, encoding="utf-8") as f:
            licence = f.read()
        program = WineProgram(self.prefix, self.inspector, INSTALLER, x=self.x)
        try:
            program.click("showtime Setup", "&Next >")

            def shown():
                for window in program.visible():
                    for page in window["controls"]:
                        if page["class"] != "#32770" or not page["visible"]:
                            continue
                        for control in self.inspector.controls(page):
                            if control["class"].startswith("RichEdit") and control["visible"]:
                                return control["text"]
                return None
            self.assertEqual(wait_for(shown, "the licence page").split(), licence.split())
        finally:
            program.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
