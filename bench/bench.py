#!/usr/bin/env python3
"""Measures what a person feels of showtime against a plain-Qt baseline.

Each setting (no session bus, or one as dbus-run-session gives, or one with
the accessibility bus already up, as a desktop session starts it; no window
manager, or openbox) gets an X server of its own (Xvfb), its own runtime
folder and, where it has one, its own bus and window manager. In every round
each program runs once in each setting, the order of the two programs
alternating from round to round, after one warm-up run of each. Timed from
the X server's side:

  (a)  exec to Form1 mapped (the MapNotify of Form1, or of its frame);
  (b)  an XTest click on "call showTime" to the first dialog mapped;
  (b2) the same for a later dialog;
  (c)  peak resident memory (VmHWM) after the dialogs.

Each figure is printed as its median with the quartiles and the extremes,
and the ratio showtime/baseline as the median of the ratios of the two
programs' runs in the same round, with its quartiles.

Then, for each setting, it counts with callgrind the instructions of each
program up to the end of Form1's first paint, and of one whole scripted run
(start, two dialogs, close): figures that do not depend on the machine's
load.

    bench.py SHOWTIME BASELINE [--runs N] [--bus both|none|session|accessibility|all]
             [--wm none|openbox|both] [--no-callgrind]
"""

import argparse
import glob
import itertools
import os
import select
import shutil
import statistics
import subprocess
import tempfile
import time

from Xlib import X, XK
from Xlib import display as xdisplay
from Xlib.ext import xtest
from Xlib.protocol import event as xevent

CALL_BUTTON = (360 + 56, 216 + 16)  # in Form1's client area
SETTLE = 0.5                # a person does not click the instant a window appears
FIRST_PAINT = "QWidgetRepaintManager::paintAndFlush*"  # leaving it, a window's paint is on the screen


class Setting:
    """An X server with, as asked, a session bus and a window manager."""

    def __init__(self, bus, wm, accessibility=False):
        self.label = (f"{'session bus' if bus else 'no session bus'}"
                      f"{' and accessibility bus' if accessibility else ''}, {wm or 'no window manager'}")
        self.processes = []
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            self.name = ":" + displayfd.readline().strip()
        # A runtime folder of its own: with no bus, none is found there either.
        self.runtime = tempfile.mkdtemp(prefix="bench-runtime-")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY",
                                 "XDG_SESSION_TYPE", "SESSION_MANAGER")}
        self.env.update(DISPLAY=self.name, XDG_RUNTIME_DIR=self.runtime)
        if bus:
            daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                      env=self.env)
            self.processes.append(daemon)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = daemon.stdout.readline().strip()
        if accessibility:
            # As a desktop session does as it starts: the launcher comes up,
            # starts the accessibility bus and publishes it on the display.
            subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"], env=self.env, stdout=subprocess.DEVNULL, check=True)
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        if wm:
            self.processes.append(subprocess.Popen([wm], env=self.env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
            self.wait_for_window_manager()
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()

    def wait_for_window_manager(self, timeout=30.0):
        check = self.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = self.root.get_full_property(check, X.AnyPropertyType)
            if value and value.value:
                time.sleep(0.5)  # let it finish starting
                return
            time.sleep(0.05)
        raise TimeoutError("the window manager did not start")

    def close(self):
        self.x.close()
        for process in reversed(self.processes):
            process.terminate()
            process.wait(10)
        self.xvfb.terminate()
        self.xvfb.wait(10)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def drain(self):
        while self.x.pending_events():
            self.x.next_event()

    def wait_event(self, kind, timeout=60.0):
        """Waits for a MapNotify or UnmapNotify of a top-level window (a
        frame, under a window manager). Blocks on the connection rather than
        polling, so as to take no processor from the programs measured."""
        deadline = time.monotonic() + timeout
        while True:
            while self.x.pending_events():
                e = self.x.next_event()
                if e.type == kind:
                    return time.monotonic(), e.window
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no window event")
            select.select([self.x.fileno()], [], [], left)

    def client_origin(self, window):
        """Where Form1's client area is on the screen, Form1 being window or
        inside it (its frame)."""
        origin = self.root.translate_coords(self.find("Form1", window), 0, 0)
        return origin.x, origin.y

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

    def close_form1(self):
        """Asks Form1 to close, as a window manager's close button does."""
        window = self.find("Form1")
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        window.send_event(xevent.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        self.x.sync()

    def find(self, title, top=None):
        """The window called title: top or inside it (its frame)."""
        pending = [top or self.root]
        while pending:
            w = pending.pop(0)
            try:
                if w.get_wm_name() == title:
                    return w
                pending.extend(w.query_tree().children)
            except Exception:  # gone meanwhile
                continue
        raise LookupError(f"no window {title}")


def status(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def one_run(setting, program):
    """Returns (a, b, b2, c) in ms, ms, ms, MiB."""
    setting.drain()
    started = time.monotonic()
    process = subprocess.Popen([program], env=setting.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped, window = setting.wait_event(X.MapNotify)
        time.sleep(SETTLE)
        figures = [1000 * (mapped - started)]
        x, y = setting.client_origin(window)
        for _ in range(2):
            clicked = setting.click(x + CALL_BUTTON[0], y + CALL_BUTTON[1])
            shown, _ = setting.wait_event(X.MapNotify)
            figures.append(1000 * (shown - clicked))
            time.sleep(0.1)
            setting.key("Return")
            setting.wait_event(X.UnmapNotify)
            time.sleep(SETTLE)
        figures.append(status(process.pid, "VmHWM") / 1024)
        return figures
    finally:
        process.kill()
        process.wait()
        time.sleep(0.1)  # let a window manager take down the frame


def instructions(setting, program):
    """Instructions under callgrind up to the end of Form1's first paint, and
    of one whole scripted run: start, two dialogs, close Form1."""
    out = tempfile.mktemp(prefix="callgrind-")
    setting.drain()
    process = subprocess.Popen(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                                f"--dump-after={FIRST_PAINT}", program],
                               env=setting.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        _, window = setting.wait_event(X.MapNotify, timeout=300)
        time.sleep(5)
        x, y = setting.client_origin(window)
        for _ in range(2):
            setting.click(x + CALL_BUTTON[0], y + CALL_BUTTON[1])
            setting.wait_event(X.MapNotify, timeout=120)
            time.sleep(2)
            setting.key("Return")
            setting.wait_event(X.UnmapNotify, timeout=120)
            time.sleep(2)
        setting.close_form1()
        process.wait(300)
        # One file a dump: the first ends with Form1's first paint, the last
        # with the end of the run.
        parts = sorted(glob.glob(out + "*"), key=lambda p: int(p.rsplit(".", 1)[1]) if p != out else 1 << 30)
        counts = []
        for part in parts:
            with open(part) as f:
                for line in f:
                    if line.startswith("totals:"):
                        counts.append(int(line.split()[1]))
                        break
        return (counts[0], sum(counts)) if counts else (None, None)
    finally:
        if process.poll() is None:
            process.kill()
        for part in glob.glob(out + "*"):
            os.remove(part)


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def report(setting, runs, results, counts):
    names = list(results)
    print(f"\n{setting.label}: {runs} runs of each, interleaved, after one warm-up")
    print("  median [quartiles] {extremes}; ratio showtime/baseline: median of the rounds' ratios [quartiles]")
    labels = ["(a)  exec to Form1 mapped, ms", "(b)  click to first dialog, ms",
              "(b2) click to later dialog, ms", "(c)  peak RSS (VmHWM), MiB"]
    print(f"  {'':31}{'showtime':>32}{'baseline':>32}{'ratio':>20}")
    for i, label in enumerate(labels):
        cells = []
        for name in names:
            values = [r[i] for r in results[name]]
            lo, hi = quartiles(values)
            cells.append(f"{statistics.median(values):7.2f} [{lo:6.2f}-{hi:6.2f}] {{{min(values):.1f}-{max(values):.1f}}}")
        ratios = [a[i] / b[i] for a, b in zip(results[names[0]], results[names[1]])]
        lo, hi = quartiles(ratios)
        ratio = f"{statistics.median(ratios):5.3f} [{lo:5.3f}-{hi:5.3f}]"
        print(f"  {label:31}{cells[0]:>32}{cells[1]:>32}{ratio:>20}")
    if counts:
        rows = [("instructions to Form1's first paint", 0), ("instructions, whole scripted run", 1)]
        for label, i in rows:
            a, b = counts[names[0]][i], counts[names[1]][i]
            if a is None or b is None:
                print(f"  {label:35}  (callgrind gave no count)")
                continue
            print(f"  {label:35}{a:>28,}{b:>32,}{a / b:>20.3f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("showtime")
    parser.add_argument("baseline")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--bus", choices=["both", "none", "session", "accessibility", "all"], default="both")
    parser.add_argument("--wm", choices=["none", "openbox", "both"], default="none")
    parser.add_argument("--no-callgrind", action="store_true")
    args = parser.parse_args()
    programs = {"showtime": os.path.abspath(args.showtime), "baseline": os.path.abspath(args.baseline)}
    buses = {"both": [(False, False), (True, False)], "none": [(False, False)], "session": [(True, False)],
             "accessibility": [(True, True)], "all": [(False, False), (True, False), (True, True)]}[args.bus]
    wms = {"both": [None, "openbox"], "none": [None], "openbox": ["openbox"]}[args.wm]

    settings = []
    try:
        for wm, bus in itertools.product(wms, buses):
            settings.append(Setting(bus[0], wm, accessibility=bus[1]))
        results = {id(s): {name: [] for name in programs} for s in settings}
        for setting in settings:
            for program in programs.values():  # warm-up: page cache, font caches
                one_run(setting, program)
        for round_ in range(args.runs):
            order = list(programs.items())
            if round_ % 2:
                order.reverse()
            for setting in settings:
                for name, program in order:
                    results[id(setting)][name].append(one_run(setting, program))
        for setting in settings:
            counts = {} if args.no_callgrind else {n: instructions(setting, p) for n, p in programs.items()}
            report(setting, args.runs, results[id(setting)], counts)
    finally:
        for setting in settings:
            setting.close()


if __name__ == "__main__":
    main()
