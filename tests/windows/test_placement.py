#!/usr/bin/env python3
"""Where showtime.exe puts its forms on a small laptop's screen, under Wine:
1366x768 with a 50-pixel task bar along the bottom, at 96, 120 and 144 DPI.

A form whose scaled frame fits the monitor's work area is exactly where its
description says; one that does not moves in by the least distance, and one
taller than the work area has its top at the work area's top. The screen has
a session of its own (X server, window manager, Wine prefix): Wine learns a
monitor's work area when its desktop starts.

That is where the program puts a form. Once it is shown, the window
manager may move it again, to keep its own frame (which under Wine is not
the Windows frame: openbox draws its own around the client area) inside the
work area too: openbox does so under Wine 10, by 1 pixel at 120 DPI and 2 at
144, and Wine 8 keeps the place the program gave. The hidden Form2 shows the
program's place alone.

    SHOWTIME_EXE=... INSPECT_EXE=... test_placement.py
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import Inspector, Rect, WinePrefix, WineProgram, XServer, set_dpi, wait_for  # noqa: E402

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


def moved_inside(rect, frame, work):
    """rect, moved with its window manager's frame by the least distance that
    brings the frame inside work; where the frame is taller or wider than
    work, its top or left edge goes to work's."""
    def shift(start, length, work_start, work_length):
        if length > work_length or start < work_start:
            return work_start - start
        return min(0, work_start + work_length - (start + length))
    return Rect(rect.x + shift(frame.x, frame.width, work.x, work.width),
                rect.y + shift(frame.y, frame.height, work.y, work.height), rect.width, rect.height)


class OnScreen(unittest.TestCase):
    def shown_in_agreement(self, run, caption):
        """The shown form, once Wine and the window manager agree on where its
        client area is: the window manager's frame around it is then final."""
        x = session["x"]

        def agreed():
            form = run.window(caption)
            windows = x.client_windows(caption)
            if len(windows) == 1 and x.client_rect(windows[0]) == form.client:
                return form, x.frame_rect(windows[0])
            return None
        return wait_for(agreed, f"{caption}'s client area where Wine and the window manager agree")

    def test_each_form_inside_the_work_area(self):
        prefix, inspector, x = session["prefix"], session["inspector"], session["x"]
        for dpi, frames in FRAMES.items():
            with self.subTest(dpi=dpi):
                set_dpi(prefix, inspector, dpi)
                run = WineProgram(prefix, inspector, SHOWTIME, x=x)
                try:
                    form1, frame = self.shown_in_agreement(run, "Form1")
                    self.assertEqual(inspector.monitor(form1), (Rect(0, 0, *SCREEN), WORK_AREA),
                                     "Wine does not see the task bar")
                    # Form2 is hidden, but already in its place: the
                    # program's, with no window manager's after it.
                    [form2] = [w for w in run.windows() if w["caption"] == "Form2" and w["class"] == "FormsWindow"]
                    self.assertFalse(form2["visible"])
                    self.assertEqual(form2.rect, frames["Form2"])
                    # Form1 is where the program put it, or where the window
                    # manager moved it to bring its own frame inside too.
                    placed = frames["Form1"]
                    offset = (placed.x - form1.rect.x, placed.y - form1.rect.y)
                    frame_at_placed = Rect(frame.x + offset[0], frame.y + offset[1], frame.width, frame.height)
                    self.assertIn(form1.rect, {placed, moved_inside(placed, frame_at_placed, WORK_AREA)},
                                  f"its window manager's frame is {frame}")
                    x.screenshot(os.environ.get("SCREENSHOTS"), f"small-screen-{dpi}dpi")
                finally:
                    run.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
