#!/usr/bin/env python3
"""Measures showtime.exe against the plain Win32 baseline, both under Wine.

On an Xvfb of its own with openbox (Wine expects a window manager: without
one, keys go where the pointer is and a box may not get them) and one Wine
prefix made for the run, runs each program in turn, A B A B ... after a warm-up, and times from
the X server's side:

  (a)  exec to Form1 mapped (MapNotify);
  (b)  an XTest click on "call showTime" to the message box mapped, for the
       first box of a run, and (b2) for a later one;
  (c)  peak resident memory (VmHWM) of the process after the boxes.

    bench.py SHOWTIME.exe BASELINE.exe [--runs N]
"""

import argparse
import os
import statistics
import sys
import time

from Xlib import X, XK
from Xlib.ext import xtest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "windows"))
from wine import WinePrefix, XServer  # noqa: E402

CALL_BUTTON = (360 + 113 // 2, 216 + 33 // 2)   # in Form1's client area
SETTLE = 0.5                # a person does not click the instant a window appears


class Display(XServer):
    def __init__(self):
        super().__init__(window_manager=True)
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()

    def drain(self):
        while self.x.pending_events():
            self.x.next_event()

    def wait_map(self, title, timeout=60.0):
        """Waits for a top-level window with this title to be mapped; returns
        the time of the MapNotify and the window."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.pending_events():
                e = self.x.next_event()
                if e.type == X.MapNotify:
                    now = time.monotonic()
                    found = self.titled(e.window, title)
                    if found:
                        return now, found
            time.sleep(0.0002)
        raise TimeoutError(f"no {title!r} mapped")

    def titled(self, window, title, depth=3):
        """The window with this title among window and its descendants: the
        window manager maps its frame once the program's window is in it."""
        try:
            if self.title(window) == title:
                return window
            if depth:
                for child in window.query_tree().children:
                    found = self.titled(child, title, depth - 1)
                    if found:
                        return found
        except Exception:  # gone already
            pass
        return None

    def click_at(self, x, y):
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)
        self.x.sync()
        time.sleep(0.05)
        self.drain()
        xtest.fake_input(self.x, X.ButtonPress, 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.sync()
        return time.monotonic()

    def press(self, name):
        code = self.x.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def one_run(display, prefix, exe, box_title):
    display.drain()
    start = time.monotonic()
    process = prefix.start([exe], stdout=open(os.devnull, "wb"), stderr=open(os.devnull, "wb"))
    try:
        mapped, window = display.wait_map("Form1")
        time.sleep(SETTLE)
        origin = window.translate_coords(display.root, 0, 0)
        x, y = -origin.x + CALL_BUTTON[0], -origin.y + CALL_BUTTON[1]
        figures = {"a": (mapped - start) * 1000}
        for key in ("b", "b2"):
            clicked = display.click_at(x, y)
            shown, _ = display.wait_map(box_title)
            figures[key] = (shown - clicked) * 1000
            time.sleep(SETTLE)
            display.press("Return")
            time.sleep(SETTLE)
        figures["c"] = peak_rss_kib(process.pid) / 1024
        return figures
    finally:
        process.kill()
        process.wait(30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("showtime")
    parser.add_argument("baseline")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()

    display = Display()
    prefix = WinePrefix(display=display.name)
    programs = [("showtime", args.showtime, "showtime"), ("baseline", args.baseline, "baseline")]
    results = {name: [] for name, _, _ in programs}
    try:
        for name, exe, title in programs:      # warm-up: caches, Wine's own first-run work
            one_run(display, prefix, exe, title)
        for _ in range(args.runs):
            for name, exe, title in programs:
                results[name].append(one_run(display, prefix, exe, title))
    finally:
        prefix.close()
        display.close()

    labels = {"a": "(a) exec to Form1 mapped, ms", "b": "(b) click to first box mapped, ms",
              "b2": "(b2) click to a later box mapped, ms", "c": "(c) peak RSS, MiB"}
    print(f"{args.runs} interleaved runs each under Wine, medians (min-max)")
    for key, label in labels.items():
        medians = {}
        line = f"{label:40}"
        for name, _, _ in programs:
            values = [r[key] for r in results[name]]
            medians[name] = statistics.median(values)
            line += f"  {name} {medians[name]:8.1f} ({min(values):.1f}-{max(values):.1f})"
        line += f"  ratio {medians['showtime'] / medians['baseline']:.2f}"
        print(line)


if __name__ == "__main__":
    main()
