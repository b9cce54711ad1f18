"""Runs Windows executables under Wine on an X server of the test's own, and
reads their windows from inside Windows with inspect.exe.

Input goes in from outside, through XTest at screen positions; Wine's
virtual screen is the X screen, so a window's rectangle from GetWindowRect
is where it is on the X screen.
"""

import json
import re
import os
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, Xutil
from Xlib import display as xdisplay
from Xlib.protocol import event as xevent

# The Linux end-to-end harness's waiting, rectangles and input serve here too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Rect, wait_for, xtest_click, xtest_key  # noqa: E402,F401

WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
WINESERVER = os.environ.get("WINESERVER", "/usr/lib/wine/wineserver")


class XServer:
    """An Xvfb of the test's own, with openbox managing it if asked."""

    def __init__(self, window_manager=True, width=1280, height=1024):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            self.name = ":" + displayfd.readline().strip()
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.name),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: self.root.get_full_property(self.atom("_NET_SUPPORTING_WM_CHECK"),
                                                         X.AnyPropertyType), "openbox to start")

    def add_task_bar(self, height):
        """A panel along the bottom of the screen, as a task bar is: the
        window manager takes it out of the work area."""
        bar = self.root.create_window(0, self.height - height, self.width, height, 0, X.CopyFromParent,
                                      X.InputOutput, X.CopyFromParent, background_pixel=0x303030)
        bar.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=0, y=self.height - height,
                                width=self.width, height=height)
        bar.change_property(self.atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32,
                            [self.atom("_NET_WM_WINDOW_TYPE_DOCK")])
        # left, right, top, bottom, then the start and end of each edge's strut
        bar.change_property(self.atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32,
                            [0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, self.width - 1])
        bar.change_property(self.atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32, [0, 0, 0, height])
        work = Rect(0, 0, self.width, self.height - height)
        asked = [0.0]

        def mapped_and_counted():
            # A window manager that has only just started may pass over a
            # map request: ask again now and then until it is mapped.
            if bar.get_attributes().map_state != X.IsViewable and time.monotonic() - asked[0] > 0.5:
                bar.map()
                self.x.sync()
                asked[0] = time.monotonic()
            return self.work_area() == work
        wait_for(mapped_and_counted, f"the window manager's work area to be {work} (it is {self.work_area()})")
        return work

    def work_area(self):
        prop = self.root.get_full_property(self.atom("_NET_WORKAREA"), Xatom.CARDINAL)
        return Rect(*prop.value[:4]) if prop and len(prop.value) >= 4 else None

    def stacking(self):
        """The titles of the managed windows, bottom to top."""
        prop = self.root.get_full_property(self.atom("_NET_CLIENT_LIST_STACKING"), Xatom.WINDOW)
        titles = []
        for wid in prop.value if prop else []:
            try:
                titles.append(self.title(self.x.create_resource_object("window", wid)))
            except Exception:  # the window went away while we looked
                pass
        return titles

    def close(self):
        try:
            self.x.close()
        except Exception:  # the server is already gone
            pass
        for process in (self.wm, self.xvfb):
            if process:
                process.terminate()
                process.wait(10)

    def atom(self, name):
        return self.x.intern_atom(name)

    def title(self, window):
        prop = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
        if prop:
            return prop.value.decode()
        prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        return prop.value.decode("latin-1") if prop else None

    def client_windows(self, title):
        """Managed, viewable client windows with this title."""
        prop = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
        found = []
        for wid in prop.value if prop else []:
            window = self.x.create_resource_object("window", wid)
            try:
                if window.get_attributes().map_state == X.IsViewable and self.title(window) == title:
                    found.append(window)
            except Exception:  # the window went away while we looked
                pass
        return found

    def frame_rect(self, window):
        """The window manager's frame around a client window, on the screen."""
        while True:
            parent = window.query_tree().parent
            if parent == self.root:
                break
            window = parent
        g = window.get_geometry()
        return Rect(g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width)

    def client_rect(self, window):
        """Where a client window is on the screen, inside its frame."""
        g = window.get_geometry()
        at = window.translate_coords(self.root, 0, 0)
        return Rect(-at.x, -at.y, g.width, g.height)

    def close_window(self, window):
        """What the close box does: ask the window manager to close it."""
        message = xevent.ClientMessage(window=window, client_type=self.atom("_NET_CLOSE_WINDOW"),
                                       data=(32, [0, 2, 0, 0, 0]))
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.sync()

    def icon_size(self, window):
        """The size of the first icon a window publishes (_NET_WM_ICON), if any."""
        prop = window.get_full_property(self.atom("_NET_WM_ICON"), Xatom.CARDINAL)
        return (prop.value[0], prop.value[1]) if prop and len(prop.value) >= 2 else None

    def icon_sizes(self, window):
        """The sizes of every icon a window publishes (_NET_WM_ICON holds
        them one after another, each its width, height and pixels)."""
        prop = window.get_full_property(self.atom("_NET_WM_ICON"), Xatom.CARDINAL)
        values, sizes, at = (prop.value if prop else []), [], 0
        while at + 2 <= len(values):
            width, height = values[at], values[at + 1]
            sizes.append((width, height))
            at += 2 + width * height
        return sorted(sizes)

    def screenshot(self, directory, name):
        if directory:
            os.makedirs(directory, exist_ok=True)
            subprocess.run(["import", "-display", self.name, "-window", "root",
                            os.path.join(directory, name + ".png")], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def click(self, x, y):
        xtest_click(self.x, x, y)

    def key(self, name, shift=False):
        xtest_key(self.x, name, shift)


class WinePrefix:
    """A fresh Wine prefix, made once for a test session and removed after.

    Its wineserver is kept running for the session, so that each program
    starts without a new server; close() ends it."""

    def __init__(self, display=None):
        self.path = tempfile.mkdtemp(prefix="showtime-wine-")
        self.display = display
        # No Mono or Gecko: nothing here needs .NET or HTML, and their
        # installers would ask for a download.
        env = self.env()
        started = time.monotonic()
        subprocess.run([WINE, "wineboot", "--init"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run([WINESERVER, "-w"], env=env, check=True, timeout=120)
        self.boot_seconds = time.monotonic() - started
        self.start_server()

    def start_server(self):
        self.server = subprocess.Popen([WINESERVER, "--foreground", "--persistent"], env=self.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_server(self):
        subprocess.run([WINESERVER, "-k"], env=self.env(), check=False, timeout=60)
        try:
            self.server.wait(30)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait(10)

    def restart(self):
        """Ends the Wine session, and every program in it, and starts a new
        one: what signing out and in again is on Windows. The registry is
        kept."""
        self.stop_server()
        self.start_server()

    def env(self, **extra):
        # Nor menu entries on the host's desktop for what gets installed.
        env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", WINEARCH="win64")
        if self.display:
            env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def close(self):
        self.stop_server()
        shutil.rmtree(self.path, ignore_errors=True)

    def windows_path(self, unix_path):
        """The path a Windows program sees for a Unix path (drive Z:)."""
        return "Z:" + os.path.abspath(unix_path).replace("/", "\\")

    def run(self, args, **kwargs):
        return subprocess.run([WINE, *args], env=self.env(), **kwargs)

    def start(self, args, **kwargs):
        return subprocess.Popen([WINE, *args], env=self.env(), **kwargs)


class Inspector:
    """inspect.exe, kept running: one look costs one round trip."""

    def __init__(self, prefix, exe):
        self.prefix, self.exe = prefix, exe
        self.start()

    def start(self):
        self.process = self.prefix.start([self.exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True, encoding="utf-8")

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("the inspector ended")
        return json.loads(line)

    def windows(self, image):
        """The top-level windows of that image's processes, topmost first."""
        return [Window(w) for w in self.ask(f"windows {image}")]

    def post(self, window, message, wparam=0, lparam=0):
        """Posts a message to a window from this other process."""
        return self.ask(f"post {window['hwnd']} {message} {wparam} {lparam}")["ok"]

    def foreground(self, window):
        """SetForegroundWindow from this other process, as the task bar does."""
        return self.ask(f"foreground {window['hwnd']}")["ok"]

    def monitor(self, window):
        """The rectangle and the work area of the window's monitor."""
        answer = self.ask(f"monitor {window['hwnd']}")
        return Rect(*answer["monitor"]), Rect(*answer["work"])

    def controls(self, control):
        """The controls within a control, such as an installer's page."""
        return self.ask(f"controls {control['hwnd']}")

    def raise_window(self, window):
        """Puts a window on top without activating it, from this other process."""
        return self.ask(f"raise {window['hwnd']}")["ok"]

    def show(self, window, command):
        """ShowWindowAsync from this other process (SW_MINIMIZE, SW_RESTORE...)."""
        return self.ask(f"show {window['hwnd']} {command}")["ok"]

    def dpi(self):
        """The DPI this inspector was started with (the system's) and the
        primary monitor's, which showtime scales by."""
        return self.ask("dpi")

    def accessible(self, window):
        """What MSAA tells a screen reader of the window or control: name,
        role, state and default action."""
        return self.ask(f"accessible {window['hwnd']}")

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.close()
                self.process.wait(20)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait(10)
        self.process.stdout.close()


DPI_KEY = r"HKCU\Control Panel\Desktop"


def set_dpi(prefix, inspector, dpi):
    """Programs started from now on are laid out at this DPI, as after a
    person has set it and signed in again. Returns whether the Wine session
    had to be started again for it.

    Wine reads the setting (LogPixels) as each process starts, for the
    system's DPI. The monitor's DPI, which a per-monitor aware program such
    as showtime scales by, may instead be fixed when the session's desktop
    starts, as a LogPixels written on Windows takes effect only at the next
    sign-in: Wine 8 gives each new process the setting's, Wine 10 the one the
    session began with. So a new program is asked which it sees; where that
    is not this DPI the session is started again, which ends every program
    in it, and the inspector with it."""
    prefix.run(["reg", "add", DPI_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    probe = Inspector(prefix, inspector.exe)
    try:
        seen = probe.dpi()
    finally:
        probe.close()
    if seen["monitor"] == dpi:
        return False
    started = time.monotonic()
    inspector.close()
    prefix.restart()
    inspector.start()
    after = inspector.dpi()
    if after["monitor"] != dpi:
        raise AssertionError(f"Wine does not lay programs out at {dpi} DPI: a program started with "
                             f"LogPixels {dpi} sees {seen}, and {after} in a session started after it")
    print(f"the Wine session started again at {dpi} DPI in {time.monotonic() - started:.1f} s: a program "
          f"started in the session before saw {seen}", file=sys.stderr)
    return True


class Window(dict):
    """One top-level window as the inspector saw it."""

    rect = property(lambda self: Rect(*self["rect"]))
    client = property(lambda self: Rect(*self["client"]))

    def control(self, text):
        found = [c for c in self["controls"] if c["text"] == text]
        if len(found) != 1:
            raise AssertionError(f"{len(found)} controls with text {text!r} in {self['caption']!r}: "
                                 f"{[c['text'] for c in self['controls']]}")
        return found[0]

    def buttons(self):
        return [c for c in self["controls"] if c["class"].lower() == "button" and c["visible"]]

    def focused(self):
        found = [c["text"] for c in self["controls"] if c["focus"]]
        return found[0] if found else None


def centre(rect):
    x, y, width, height = rect
    return x + width // 2, y + height // 2


class WineProgram:
    """One run of a Windows program, looked at through the inspector."""

    def __init__(self, prefix, inspector, exe, x=None):
        self.prefix, self.inspector, self.x = prefix, inspector, x
        self.image = re.split(r"[\\/]", exe)[-1]
        # No pipes: the processes Wine starts beside the program (explorer,
        # services) would inherit them and hold them open after it ends.
        self.process = prefix.start([exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(30)

    def wait_exit(self, timeout=30.0):
        return self.process.wait(timeout)

    def windows(self):
        return self.inspector.windows(self.image)

    def visible(self):
        return [w for w in self.windows() if w["visible"]]

    def window(self, caption, cls=None, timeout=30.0, settled=True):
        """The visible top-level window with this caption, once it has kept the
        same rectangle over two looks (Wine places it, then the window manager
        may move it)."""
        last = [None]

        def look():
            found = [w for w in self.visible() if w["caption"] == caption and (cls is None or w["class"] == cls)]
            if len(found) != 1:
                last[0] = None
                return None
            if not settled:
                return found[0]
            same = last[0] is not None and last[0].rect == found[0].rect
            last[0] = found[0]
            return found[0] if same else None
        return wait_for(look, lambda: f"window {caption!r} (visible: "
                        f"{[(w['class'], w['caption']) for w in self.visible()]}; the program "
                        f"{'runs' if self.alive() else f'ended with {self.process.returncode:#x}'})", timeout)

    def wait_gone(self, caption, cls=None, timeout=30.0):
        wait_for(lambda: not [w for w in self.visible()
                              if w["caption"] == caption and (cls is None or w["class"] == cls)],
                 f"window {caption!r} to go", timeout)

    def click(self, window_caption, button_text):
        window = self.window(window_caption)
        self.x.click(*centre(window.control(button_text)["rect"]))
