#!/usr/bin/env python3
"""Where showtime.exe puts its forms on a small laptop's screen, under Wine:
1366x768 with a 50-pixel task bar along the bottom, at 96, 120 and 144 DPI.

A form whose scaled frame fits the monitor's work area is exactly where its
description says; one that does not moves in by the least distance, and one
taller than the work area has its top at the work area's top. The screen has
a session of its own (X server, window manager, Wine prefix): Wine learns a
monitor's work area when its desktop starts.

    SHOWTIME_EXE=... INSPECT_EXE=... test_placement.py
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import Inspector, Rect, WinePrefix, WineProgram, XServer, set_dpi  # noqa: E402

SHOWTIME = os.environ["SHOWTIME_EXE"]
INSPECT = os.environ["INSPECT_EXE"]

SCREEN = (1366, 768)
TASK_BAR = 50
WORK_AREA = Rect(0, 0, 1366, 718)

# The outer frames, by DPI. The descriptions say Form1 (192,114) 696x480 and
# Form2 (135,184) 696x480 at 96 DPI.
FRAMES = {
    96: {"Form1": Rect(192, 114, 696, 480),     # fit: exact
         "Form2": Rect(135, 184, 696, 480)},
    120: {"Form1": Rect(240, 118, 870, 600),    # (240,143) would reach 25 px into the task bar
          "Form2": Rect(169, 118, 870, 600)},   # (169,230) would end 62 px below the screen
    144: {"Form1": Rect(288, 0, 1044, 720),     # taller than the work area: its top at the top,
          "Form2": Rect(203, 0, 1044, 720)},    # across it exact, as it fits that way
}

session = {}


def setUpModule():
    x = XServer(window_manager=True, width=SCREEN[0], height=SCREEN[1])
    session["x"] = x
    x.add_task_bar(TASK_BAR)
    session["prefix"] = WinePrefix(display=x.name)
    session["inspector"] = Inspector(session["prefix"], INSPECT)


def tearDownModule():
    for name in ("inspector", "prefix", "x"):
        if name in session:
            session[name].close()


class OnScreen(unittest.TestCase):
    def test_each_form_inside_the_work_area(self):
        prefix, inspector, x = session["prefix"], session["inspector"], session["x"]
        for dpi, frames in FRAMES.items():
            with self.subTest(dpi=dpi):
                set_dpi(prefix, inspector, dpi)
                run = WineProgram(prefix, inspector, SHOWTIME, x=x)
                try:
                    form1 = run.window("Form1")
                    self.assertEqual(inspector.monitor(form1), (Rect(0, 0, *SCREEN), WORK_AREA),
                                     "Wine does not see the task bar")
                    # Form2 is hidden, but already in its place.
                    found = {w["caption"]: w.rect for w in run.windows() if w["class"] == "FormsWindow"}
                    self.assertEqual(found, frames)
                    x.screenshot(os.environ.get("SCREENSHOTS"), f"small-screen-{dpi}dpi")
                finally:
                    run.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
