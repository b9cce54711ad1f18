#!/usr/bin/env python3
"""Measures what a person feels of showtime against a plain-Qt baseline.

On an Xvfb of its own (no window manager), runs each program in turn,
A B A B ... after a warm-up, and times from the X server's side:

  (a)  exec to Form1 mapped (MapNotify);
  (b)  an XTest click on "call showTime" to the first dialog mapped;
  (b2) the same for a later dialog;
  (c)  peak resident memory (VmHWM) after the dialogs.

Then it counts the instructions of one whole scripted run of each with
callgrind, a figure that does not depend on the machine's load.

    bench.py SHOWTIME BASELINE [--runs N] [--no-callgrind]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, Xatom
from Xlib import display as xdisplay
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

FORM1 = (192, 114)          # client area with no window manager
CALL_BUTTON = (360 + 56, 216 + 16)
SETTLE = 0.5                # a person does not click the instant a window appears


class Server:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            self.name = ":" + displayfd.readline().strip()
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()

    def close(self):
        self.x.close()
        self.xvfb.terminate()
        self.xvfb.wait(10)

    def drain(self):
        while self.x.pending_events():
            self.x.next_event()

    def wait_event(self, kind, timeout=60.0):
        """Waits for a MapNotify or UnmapNotify of a top-level window."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.x.pending_events():
                e = self.x.next_event()
                if e.type == kind:
                    return time.monotonic(), e.window
            time.sleep(0.0002)
        raise TimeoutError("no window event")

    def click(self, x, y):
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)
        self.x.sync()
        time.sleep(0.05)
        self.drain()
        xtest.fake_input(self.x, X.ButtonPress, 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.sync()
        return time.monotonic()

    def key(self, name):
        code = self.x.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()

    def close_window(self, window):
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        window.send_event(xevent.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        self.x.sync()


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def one_run(server, program):
    """Returns (a, b, b2, c) in ms, ms, ms, MiB."""
    env = dict(os.environ, DISPLAY=server.name)
    env.pop("QT_QPA_PLATFORM", None)
    server.drain()
    started = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped, form1 = server.wait_event(X.MapNotify)
        time.sleep(SETTLE)
        figures = [1000 * (mapped - started)]
        for _ in range(2):
            clicked = server.click(FORM1[0] + CALL_BUTTON[0], FORM1[1] + CALL_BUTTON[1])
            shown, _ = server.wait_event(X.MapNotify)
            figures.append(1000 * (shown - clicked))
            time.sleep(0.1)
            server.key("Return")
            server.wait_event(X.UnmapNotify)
            time.sleep(SETTLE)
        figures.append(status(process.pid, "VmHWM") / 1024)
        return figures
    finally:
        process.kill()
        process.wait()


def instructions(server, program):
    """Instructions of one whole scripted run under callgrind: start, two
    dialogs, close Form1."""
    out = tempfile.mktemp(prefix="callgrind-")
    env = dict(os.environ, DISPLAY=server.name)
    env.pop("QT_QPA_PLATFORM", None)
    server.drain()
    process = subprocess.Popen(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", program],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        _, form1 = server.wait_event(X.MapNotify, timeout=300)
        time.sleep(5)
        for _ in range(2):
            server.click(FORM1[0] + CALL_BUTTON[0], FORM1[1] + CALL_BUTTON[1])
            server.wait_event(X.MapNotify, timeout=120)
            time.sleep(2)
            server.key("Return")
            server.wait_event(X.UnmapNotify, timeout=120)
            time.sleep(2)
        server.close_window(form1)
        process.wait(300)
        with open(out) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1])
        return None
    finally:
        if process.poll() is None:
            process.kill()
        if os.path.exists(out):
            os.remove(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("showtime")
    parser.add_argument("baseline")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--no-callgrind", action="store_true")
    args = parser.parse_args()
    programs = {"showtime": args.showtime, "baseline": args.baseline}

    server = Server()
    try:
        for program in programs.values():  # warm-up: page cache, font caches
            one_run(server, program)
        results = {name: [] for name in programs}
        for _ in range(args.runs):
            for name, program in programs.items():
                results[name].append(one_run(server, program))
        counts = {} if args.no_callgrind else {name: instructions(server, p) for name, p in programs.items()}
    finally:
        server.close()

    labels = ["(a)  exec to Form1 mapped, ms", "(b)  click to first dialog, ms", "(b2) click to later dialog, ms",
              "(c)  peak RSS (VmHWM), MiB"]
    print(f"{args.runs} runs each, interleaved, after one warm-up; median [min..max]")
    print(f"{'':34}{'showtime':>26}{'baseline':>26}{'ratio':>8}")
    for i, label in enumerate(labels):
        row = []
        for name in programs:
            values = [r[i] for r in results[name]]
            row.append((statistics.median(values), min(values), max(values)))
        cells = [f"{m:8.2f} [{lo:7.2f}..{hi:7.2f}]" for m, lo, hi in row]
        print(f"{label:34}{cells[0]:>26}{cells[1]:>26}{row[0][0] / row[1][0]:8.2f}")
    if counts:
        a, b = counts["showtime"], counts["baseline"]
        print(f"{'instructions, whole scripted run':34}{a:>26,}{b:>26,}{a / b:8.2f}")


if __name__ == "__main__":
    main()
