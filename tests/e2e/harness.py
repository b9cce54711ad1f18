"""Runs the built showtime on an X server of its own and drives it from
outside, as a person would: input goes in through XTest, window geometry
comes from the X server, and texts are read over the accessibility bus.
"""

import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi
from Xlib import X, XK, Xatom
from Xlib import error as xerror
from Xlib import display as xdisplay
from Xlib.ext import xtest
from Xlib.protocol import event as xevent
from Xlib.protocol import rq

SHOWTIME = os.environ.get("SHOWTIME", "showtime")
SCREENSHOTS = os.environ.get("SCREENSHOTS")


def wait_for(predicate, what, timeout=30.0):
    """Polls predicate until it returns something true, and returns that.
    what names the wait in the failure; a callable is asked only then."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what() if callable(what) else what}")
        time.sleep(0.002)


# Every request a check made again because a window manager let the first
# go: (who dropped it, what it was, whether it was on the program's behalf:
# a click, a key, or a request about one of the program's windows). A check acts once on the program's
# behalf; it asks again only where a window manager is known to drop a
# request of its own kind, and every time it does is counted here and
# printed in the run's summary (print_retries).
RETRIES = []


def asking_again(act, done, every, dropper, what, wait=wait_for, for_the_program=True):
    """Makes a request of the window manager, and makes it again every
    `every` seconds until done() is true: only for a request that `dropper`
    (a window manager, and how it drops it) is known to let go. Each time it
    asks again is counted in RETRIES and said on stderr. for_the_program is
    false for a request about a window of the test's own."""
    acted = [time.monotonic()]
    act()

    def check():
        if done():
            return True
        if time.monotonic() - acted[0] > every:
            described = what() if callable(what) else what
            RETRIES.append((dropper, described, for_the_program))
            print(f"\nnothing {every} s after asking, for {described}: asking again ({dropper})",
                  file=sys.stderr, flush=True)
            act()
            acted[0] = time.monotonic()
        return False
    return wait(check, what)


def print_retries(out=sys.stderr):
    """The run's summary of the requests made again (RETRIES)."""
    program = [r for r in RETRIES if r[2]]
    print(f"\nrequests made again because a window manager dropped them: {len(program)} on the program's "
          f"behalf, {len(RETRIES) - len(program)} for the test's own windows", file=out)
    for dropper, what, for_the_program in RETRIES:
        print(f"  {dropper}: {what}" + ("" if for_the_program else " (the test's own window)"), file=out)
    out.flush()


def xtest_click(x_display, x, y):
    """A left click at a place on the screen, as the pointer would make it."""
    # On the display's own screen: XTest moves the pointer within the screen
    # it is on, which on a display of two screens may be the other.
    root = x_display.screen().root
    if not root.query_pointer().same_screen:
        root.warp_pointer(x, y)
    xtest.fake_input(x_display, X.MotionNotify, x=x, y=y)
    x_display.sync()
    time.sleep(0.02)
    xtest.fake_input(x_display, X.ButtonPress, 1)
    xtest.fake_input(x_display, X.ButtonRelease, 1)
    x_display.sync()


def xtest_key(x_display, name, shift=False):
    """A press and release of the key with this keysym name, with Shift if asked."""
    code = x_display.keysym_to_keycode(XK.string_to_keysym(name))
    shift_code = x_display.keysym_to_keycode(XK.XK_Shift_L)
    if shift:
        xtest.fake_input(x_display, X.KeyPress, shift_code)
    xtest.fake_input(x_display, X.KeyPress, code)
    xtest.fake_input(x_display, X.KeyRelease, code)
    if shift:
        xtest.fake_input(x_display, X.KeyRelease, shift_code)
    x_display.sync()


class Rect(tuple):
    def __new__(cls, x, y, width, height):
        return super().__new__(cls, (x, y, width, height))

    x = property(lambda self: self[0])
    y = property(lambda self: self[1])
    width = property(lambda self: self[2])
    height = property(lambda self: self[3])

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2


# What the description says: outer frames on the screen, buttons in the
# client area, and the count message.
FORM1_FRAME = Rect(192, 114, 696, 480)
FORM2_FRAME = Rect(135, 184, 696, 480)
FORM1_CALL = (360, 216, 113, 33)
FORM1_LAST_USER = (360, 256, 113, 33)
FORM1_SHOW_FORM2 = (488, 216, 105, 33)
FORM2_CALL = (400, 240, 97, 33)
FORM2_LAST_USER = (400, 280, 97, 33)


# How long the program may take to answer a screen reader's query. That
# takes only the program and the bus, never the window manager, so it is
# generous even on a busy machine. Under the sanitizers the program runs two
# to three times slower (a busy machine's 1.2 s was seen there).
ANSWER_BOUND = 2.0 if "ASAN_OPTIONS" in os.environ else 1.0

# How far each of a pixel's channels may be from a window's own colour where
# the screen shows that window: a compositor may blend or dither a little.
SAME_COLOUR = 3


def count_message(n):
    return f"This procedure has called {n} time(s)."


# ICCCM's window states, in WM_STATE.
NORMAL, ICONIC = 1, 3

# The window managers the suite runs under, by name: the command that starts
# each on the display, from Debian's packages. kwin gets a session bus of its
# own, where it starts its helpers with the display it manages.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "metacity": ["metacity", "--sm-disable"],
    "mutter": ["mutter", "--x11", "--sm-disable"],
    "kwin": ["dbus-run-session", "--", "kwin_x11"],
}


# Where a person takes each window manager's frame to resize it from the
# bottom-right corner: this far right of and below the outer frame's
# corner. openbox's grip and xfwm4's corner are inside the frame; metacity,
# mutter and kwin have no border there, and resize from a band outside it
# that cannot be seen.
RESIZE_GRIP = {"openbox": -1, "xfwm4": -3, "metacity": 2, "mutter": 2, "kwin": 2}


def end_session(process):
    """Ends a process started in a session of its own, and whatever it started."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        pass
    try:  # anything it started that is still there
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait(10)


class MovesSinceMapped:
    """Whether a window moved or resized after it was mapped, as a person
    would have seen it jump: one window's entries in an event log, followed
    in order. The window appears with the geometry it has as it is mapped,
    except that kwin maps a new frame at 1x1, with nothing in it, and sizes
    it next: such a frame appears with the first size it takes. Every
    geometry it takes after that, until it is unmapped, it took on the
    screen."""

    def __init__(self):
        self.geometry = None  # as last configured, mapped or not
        self.mapped = False
        self.appeared = None  # while it is on the screen: the geometry it appeared with
        self.moves = []  # the geometries it took since it last appeared, other than that one

    def follow(self, kind, geometry=None):
        """Takes the window's next entry: ("configure", its geometry),
        ("map", None) or ("unmap", None). Returns what the window did on the
        screen with it, if anything: ("was mapped at", geometry) as it
        appears, ("moved to", geometry) for each geometry it takes while it
        is there after that (the one it appeared with, again, too)."""
        if kind == "unmap":
            self.mapped, self.appeared = False, None
            return None
        if kind == "map":  # (again, too: a frame's client is mapped in it)
            self.mapped, self.appeared, self.moves = True, None, []
        else:
            self.geometry = geometry
        if not self.mapped or self.geometry is None:
            return None
        if self.appeared is None:
            if self.geometry.width <= 1 and self.geometry.height <= 1:
                return None  # (kwin's frame, empty yet)
            self.appeared = self.geometry
            return "was mapped at", self.geometry
        if self.geometry != self.appeared:
            self.moves.append(self.geometry)
        return "moved to", self.geometry


class EventLog:
    """Records, from a connection of its own, what happens to the windows at
    the top of the stack (window manager frames, or unframed windows): their
    geometry as created and configured, and their mapping. It also follows
    every window it hears of down the tree (a client in a frame, in kwin's a
    wrapper between), and records where each is on the screen as that
    changes; which windows the window manager lists as its clients, and the
    _NET_WM_STATE each of them has while listed."""

    MARK = "_SHOWTIME_TEST_CAUGHT_UP"

    def __init__(self, name):
        self.name = name
        self.x = xdisplay.Display(name)
        root = self.root = self.x.screen().root
        # (Requests to the window manager sent with StructureNotify come
        # with it, and some toolkits send them so.)
        root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask | X.PropertyChangeMask)
        self.active_atom = self.x.intern_atom("_NET_ACTIVE_WINDOW")
        # catch_up()'s marks, a root property that nobody reads.
        self.mark_atom = self.x.intern_atom(self.MARK)
        self.marks_sent = self.marks_heard = 0
        self.client_list_atom = self.x.intern_atom("_NET_CLIENT_LIST")
        self.state_atom = self.x.intern_atom("_NET_WM_STATE")
        self.hidden_atom = self.x.intern_atom("_NET_WM_STATE_HIDDEN")
        # The windows heard of: id -> [parent id, x, y, width, height, border
        # width, mapped], as the X server has them (x and y within the
        # parent); and where each last was on the screen.
        g = root.get_geometry()
        self.screen_size = (g.width, g.height)
        self.tree = {root.id: [None, 0, 0, g.width, g.height, 0, True]}
        self.on_screen = {}
        self.states = {}  # window id -> its _NET_WM_STATE, as last read
        self.listed = set()  # the window manager's _NET_CLIENT_LIST, as last read
        self.x.sync()
        self.events = []  # (kind, window id, geometry or None)
        self.lock = threading.Lock()
        self.stopping = False
        # Why the recording thread stopped before the log was closed: None
        # while it records, a text when the server has gone, or the
        # exception it met and the event it was recording then. A fault is
        # raised by the next call that reads the log: it is seen where it
        # happened, not as a wait that times out later for no told cause.
        self.stopped = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        event = None
        try:
            while not self.stopping:
                # Events come in on the socket, and also with the answer to
                # a request the log makes as it records one (a property
                # read): those are queued, and the socket may then stay
                # quiet. So wait on the socket only with none queued.
                event = None
                if not self.x.pending_events():
                    select.select([self.x.fileno()], [], [], 0.1)
                    continue
                event = self.x.next_event()
                self._record(event)
        except Exception as e:
            if self.stopping:  # closed under it
                return
            if isinstance(e, xerror.ConnectionClosedError) and self._server_gone():
                self.stopped = "the X server has gone"
                return
            self.stopped = (e, event)

    def _server_gone(self):
        """Whether the X server takes no connection: it has ended. (The log's
        own connection can be closed on a server that runs on.)"""
        try:
            xdisplay.Display(self.name).close()
        except Exception:
            return True
        return False

    def _check(self):
        """Raises what stopped the recording thread, if it was a fault, with
        its traceback. When the server has gone, the log keeps what it heard
        until then."""
        if isinstance(self.stopped, tuple):
            failure, event = self.stopped
            where = f"recording {event!r}" if event is not None else "reading the next event"
            raise AssertionError(f"the event log stopped {where}: {type(failure).__name__}: {failure}") from failure

    def _record(self, e):
        self._follow(e)
        if e.type == X.CreateNotify and e.parent == self.x.screen().root:
            # Also hear of the windows it will hold (a frame's client): a
            # window is on the screen only once it and its frame are mapped.
            # (It may be gone already: no matter.) A client created here is
            # heard of when it is mapped, wherever it is then, and of its
            # _NET_WM_STATE: read now, in case it was set before it is heard.
            e.window.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask
                                       | X.PropertyChangeMask, onerror=xerror.CatchError())
            self._read_state(e.window.id)
        if e.type in (X.CreateNotify, X.ConfigureNotify):
            if e.type == X.ConfigureNotify and e.event != e.window and e.event.id != self.x.screen().root.id:
                return  # a frame's client, within the frame
            entry = ("configure", e.window.id, Rect(e.x, e.y, e.width + 2 * e.border_width,
                                                     e.height + 2 * e.border_width))
        elif e.type == X.MapNotify:
            # A window mapped inside a top-level one counts for the top-level.
            entry = ("map", e.event.id if e.event.id != self.x.screen().root.id else e.window.id, None)
            if e.event.id == e.window.id:  # a client, heard of itself
                entry = ("map", e.window.id, None)
        elif e.type == X.UnmapNotify:
            if e.event.id != self.x.screen().root.id:
                return
            entry = ("unmap", e.window.id, None)
        elif e.type == X.PropertyNotify and e.atom == self.mark_atom:
            with self.lock:
                self.marks_heard += 1
            return
        elif e.type == X.PropertyNotify and e.atom == self.active_atom:
            prop = self.x.screen().root.get_full_property(self.active_atom, Xatom.WINDOW)
            entry = ("active", prop.value[0] if prop and len(prop.value) else 0, None)
        elif e.type == X.ClientMessage and e.client_type == self.active_atom:
            # A request to the window manager to make a window active, and
            # who asks: 1 an application, 2 a pager or task list.
            entry = ("asked active", e.window.id, e.data[1][0])
        else:
            return
        with self.lock:
            self.events.append(entry)

    def _follow(self, e):
        """Keeps the tree of windows as the X server has it, and records
        ("on screen", window id, (own, top, ancestors)) each time a window's
        place on the screen changes: own is its rectangle on the root while
        it is viewable with a part inside the screen, top that of the
        top-level window it is in (its frame) while that one is, each None
        otherwise, and ancestors the windows it is in then. A window whose
        _NET_WM_STATE has _NET_WM_STATE_HIDDEN is on the screen nowhere: a
        compositing window manager (mutter) keeps a minimised window and its
        frame mapped, and draws neither."""
        tree = self.tree
        if e.type == X.CreateNotify:
            tree[e.window.id] = [e.parent.id, e.x, e.y, e.width, e.height, e.border_width, False]
            if e.parent.id != self.root.id:  # (a frame's part: kwin's wrapper holds the client)
                e.window.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask,
                                           onerror=xerror.CatchError())
        elif e.type == X.ConfigureNotify and not e.send_event and e.window.id in tree:
            # (A window manager tells a client where it is with a made-up
            # one, in root coordinates.)
            if e.window.id == self.root.id:
                self.screen_size = (e.width, e.height)
            tree[e.window.id][1:6] = [e.x, e.y, e.width, e.height, e.border_width]
        elif e.type == X.GravityNotify and e.window.id in tree:
            tree[e.window.id][1:3] = [e.x, e.y]
        elif e.type in (X.MapNotify, X.UnmapNotify) and e.window.id in tree:
            tree[e.window.id][6] = e.type == X.MapNotify
        elif e.type == X.ReparentNotify and e.window.id in tree:
            tree[e.window.id][0:3] = [e.parent.id, e.x, e.y]
            self._learn(e.parent)
        elif e.type == X.DestroyNotify:
            # (Its state is kept: a window manager may list a window it has
            # not yet heard has gone.)
            tree.pop(e.window.id, None)
        elif e.type == X.PropertyNotify and e.atom == self.client_list_atom:
            prop = self.root.get_full_property(self.client_list_atom, Xatom.WINDOW)
            listed = set(prop.value) if prop else set()
            with self.lock:
                for w in sorted(listed - self.listed):
                    self.events.append(("listed", w, self.states.get(w)))
                for w in sorted(self.listed - listed):
                    self.events.append(("unlisted", w, None))
            self.listed = listed
            return
        elif e.type == X.PropertyNotify and e.atom == self.state_atom:
            self._read_state(e.window.id)
            if e.window.id in self.listed:
                with self.lock:
                    self.events.append(("listed", e.window.id, self.states.get(e.window.id)))
        else:
            return
        changed = []
        for w in list(tree):
            if self.hidden_atom in self.states.get(w, ()):
                place = (None, None, ())
            else:
                own, top = self._place(w, own=True), self._place(w, own=False)
                place = (own, top, self._ancestors(w) if own or top else ())
            if self.on_screen.get(w, (None, None, ())) != place:
                self.on_screen[w] = place
                changed.append(("on screen", w, place))
        for w in list(self.on_screen):
            if w not in tree:
                if self.on_screen.pop(w) != (None, None, ()):
                    changed.append(("on screen", w, (None, None, ())))
        if changed:
            with self.lock:
                self.events.extend(changed)

    def _learn(self, window):
        """Follows a window heard of only now (a parent a window was moved
        into), and the windows above it, as they are now."""
        while window.id not in self.tree:
            try:
                window.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask,
                                         onerror=xerror.CatchError())
                g = window.get_geometry()
                mapped = window.get_attributes().map_state != X.IsUnmapped
                parent = window.query_tree().parent
            except (xerror.BadWindow, xerror.BadDrawable):  # gone: its DestroyNotify is on its way
                return
            self.tree[window.id] = [parent.id, g.x, g.y, g.width, g.height, g.border_width, mapped]
            window = parent

    def _ancestors(self, w):
        """The windows the window is in, up to the root's child."""
        found = []
        while w in self.tree and self.tree[w][0] not in (None, self.root.id):
            w = self.tree[w][0]
            found.append(w)
        return tuple(found)

    def _place(self, w, own):
        """The window's rectangle on the root (own), or that of the
        top-level window it is in (its frame: on the screen whether the
        window in it is mapped or not), if that one is viewable and has a
        part inside the screen."""
        tree, chain = self.tree, []
        while w != self.root.id:
            if w not in tree:
                return None
            chain.append(w)
            w = tree[w][0]
        if not own:
            chain = chain[-1:]
        if not chain or not all(tree[c][6] for c in chain):
            return None
        # Each window's x and y are its outer corner's within its parent's
        # border.
        x = y = parent_border = 0
        for c in reversed(chain):
            _, cx, cy, width, height, border, _ = tree[c]
            x, y, parent_border = x + parent_border + cx, y + parent_border + cy, border
        rect = Rect(x, y, width + 2 * border, height + 2 * border)
        screen_width, screen_height = self.screen_size
        inside = rect.x < screen_width and rect.y < screen_height and rect.x + rect.width > 0 and rect.y + rect.height > 0
        return rect if inside else None

    def _read_state(self, w):
        try:
            prop = self.x.create_resource_object("window", w).get_full_property(self.state_atom, Xatom.ATOM)
        except xerror.BadWindow:  # gone already
            return
        self.states[w] = tuple(prop.value) if prop else ()

    def changes_since_map(self, window_id, client_id=None):
        """The geometries the window was given while it was last on the
        screen that differ from the one it appeared with (MovesSinceMapped).
        It appears once it and the client it holds are mapped: a window
        manager may map a frame before the client in it and size it in
        between, unseen."""
        self._check()
        with self.lock:
            events = [(kind, geometry) for kind, w, geometry in self.events
                      if kind in ("configure", "map", "unmap") and (w == window_id or w == client_id and kind == "map")]
        window = MovesSinceMapped()
        for kind, geometry in events:
            window.follow(kind, geometry)
        return window.moves

    def on_screen_since(self, mark):
        """(window id, own, top, ancestors) each time a window's place on the
        screen changed after the mark (see _follow)."""
        self._check()
        with self.lock:
            return [(w, *place) for kind, w, place in self.events[mark:] if kind == "on screen"]

    def listed_since(self, mark):
        """(window id, its _NET_WM_STATE) each time the window manager listed
        a window as a client after the mark, and each time a listed window's
        state changed: the state a tuple of atoms, or None where the window
        went before its state could be read."""
        self._check()
        with self.lock:
            return [(w, state) for kind, w, state in self.events[mark:] if kind == "listed"]

    def mark(self, x=None):
        """A point in the log, to ask later what came after it. Given x (a
        connection of the test's), the point is after all that x has seen
        happen: what the test waited for is then before it, not after."""
        if x is not None:
            self.catch_up(x)
        self._check()
        with self.lock:
            return len(self.events)

    def made_active_since(self, mark):
        """The windows the window manager made active after the mark, in order."""
        self._check()
        with self.lock:
            return [w for kind, w, _ in self.events[mark:] if kind == "active"]

    def asked_active_since(self, mark):
        """The windows an application asked the window manager to make
        active after the mark, in order."""
        self._check()
        with self.lock:
            return [w for kind, w, source in self.events[mark:] if kind == "asked active" and source == 1]

    def catch_up(self, x):
        """Waits until the log has heard all that the X server had done when
        this is called, as x (another connection) sees it: the log hears the
        server on a connection of its own, and may be behind. x changes a
        property of the root that nobody reads, and the log waits to hear
        it: the server tells every connection what happens in the order it
        happens."""
        with self.lock:
            self.marks_sent += 1
            sent = self.marks_sent
        x.screen().root.change_property(x.intern_atom(self.MARK), Xatom.CARDINAL, 32, [sent])
        x.sync()

        def heard():
            self._check()
            if self.stopped:
                raise AssertionError(f"the event log cannot catch up: {self.stopped}")
            with self.lock:
                return self.marks_heard >= sent
        wait_for(heard, lambda: f"the event log to catch up (its thread "
                                f"{'runs' if self.thread.is_alive() else 'has ended'}; {self.marks_heard} of {sent} "
                                f"marks heard)")

    def close(self):
        self.stopping = True
        self.thread.join(5)
        try:
            self.x.close()
        except Exception:
            pass


class _SetMonitor(rq.Request):
    """RandR 1.5's SetMonitor. (python-xlib's own cannot pack its list.)"""
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(43), rq.RequestLength(), rq.Window("window"),
                         rq.Card32("name"), rq.Bool("primary"), rq.Bool("automatic"), rq.LengthOf("outputs", 2),
                         rq.Int16("x"), rq.Int16("y"), rq.Card16("width"), rq.Card16("height"),
                         rq.Card32("width_mm"), rq.Card32("height_mm"), rq.List("outputs", rq.Card32Obj))


class XServer:
    """An Xvfb of our own, managed by a window manager if asked: True means
    openbox, a name one of WINDOW_MANAGERS, and False or None none. With
    second_screen, the server has two X screens and everything (the window
    manager, the program, the test's own view) runs on the second, as
    DISPLAY=:N.1 has it. With monitors, a list of (name, Rect), the screen
    is split into those RandR monitors, as a desktop of several is."""

    monitors = ()

    def __init__(self, window_manager=True, width=1280, height=1024, second_screen=False, monitors=()):
        if window_manager is True:
            window_manager = "openbox"
        self.wm_name = window_manager or None
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        screens = ["-screen", "0", f"{width}x{height}x24"]
        if second_screen:
            screens = ["-screen", "0", "800x600x24", "-screen", "1", f"{width}x{height}x24"]
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), *screens, "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            self.name = ":" + displayfd.readline().strip() + (".1" if second_screen else "")
        self.wm = self.log = self.x = None
        try:
            self.x = xdisplay.Display(self.name)
            self.root = self.x.screen().root
            self.monitors = list(monitors)
            if monitors:
                self._set_monitors()
            self.log = EventLog(self.name)
            if self.wm_name:
                self.start_wm(self.wm_name)
        except BaseException:
            self.close()
            raise

    def _set_monitors(self):
        # The first takes the screen's one output, so that the server's own
        # monitor for the whole of it goes. The server keeps the monitors of
        # a connection only while it is open: this one is, to the end.
        opcode = self.x.query_extension("RANDR").major_opcode
        output = self.root.xrandr_get_monitors().monitors[0].crtcs[0]
        for i, (name, rect) in enumerate(self.monitors):
            _SetMonitor(display=self.x.display, opcode=opcode, window=self.root, name=self.atom(name),
                        primary=i == 0, automatic=False, x=rect.x, y=rect.y, width=rect.width, height=rect.height,
                        width_mm=rect.width * 254 // 960, height_mm=rect.height * 254 // 960,
                        outputs=[output] if i == 0 else [])
        self.x.sync()

    def monitor_at(self, x, y):
        """The (name, Rect) of the monitor a point is on (None with none set)."""
        for name, rect in self.monitors:
            if rect.x <= x < rect.x + rect.width and rect.y <= y < rect.y + rect.height:
                return name, rect
        return None

    def start_wm(self, name, args=()):
        """Starts a window manager, one of WINDOW_MANAGERS (with more
        arguments if given), and waits until it manages the screen (and has
        taken in the windows already there)."""
        # In a session of its own, so that whatever it starts ends with it.
        # Kept off the accessibility bus: what is read there is the program.
        wm_env = dict(self.env(), NO_AT_BRIDGE="1", QT_ACCESSIBILITY="0")
        up = self.top_level_windows()
        self.wm_name = name
        self.wm = subprocess.Popen([*WINDOW_MANAGERS[name], *args], env=wm_env, start_new_session=True,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._taken_in(name, up)

    def _taken_in(self, name, up):
        """Waits until a window manager that has just been started manages
        the screen, and has taken in the windows that were up."""
        wait_for(self.wm_running, f"{name} to start", timeout=60)
        # It names its check window before it takes requests, and openbox
        # drops what comes in that moment: a request for a window's frame is
        # never answered, a window asked to map is never mapped. Wait until it
        # has managed a window of ours, asking again until it does.
        probe = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)

        def map_probe():
            probe.map()
            self.x.sync()
        asking_again(map_probe, lambda: self.wm_state(probe) is not None, 0.5,
                     f"{name} as it starts (openbox drops a map request in that moment)",
                     f"{name} to manage a window of the test's", lambda *a: wait_for(*a, timeout=60),
                     for_the_program=False)
        probe.destroy()
        self.x.sync()
        # It takes in the windows that were up as it started in steps of its
        # own, after it takes requests: a frame, then the window shown in it.
        # A window closed before the last step is shown again by some (a
        # busy metacity), behind its program's back. A person acts on the
        # windows once they show in their frames.
        wait_for(lambda: all(self.framed_or_gone(w) for w in up), f"{name} to frame the windows that were up",
                 timeout=60)
        if name == "kwin":
            self._wait_for_kwins_compositor()

    def _wait_for_kwins_compositor(self):
        """kwin starts its compositor only after it has taken the windows
        in: it maps the Composite extension's overlay window over the whole
        screen, and lets input through it only once it has shaped it (about
        10 ms later in kwin 6.3, 2 ms in 5.27). A click in between lands on
        the overlay, and no window gets it. kwin claims the compositing
        manager's selection (_NET_WM_CM_Sn) after that, from its event loop:
        once it holds it, the windows have the pointer again. It composites
        wherever the server has GLX, and it looks for that itself."""
        if self.x.query_extension("GLX") is None:
            return
        screen = self.x.get_default_screen()
        manager, compositor = self.atom(f"WM_S{screen}"), self.atom(f"_NET_WM_CM_S{screen}")
        mask = self.x.display.info.resource_id_mask

        def composites():
            # Claimed by this kwin, not left to one that has just been killed
            # and that the server has not yet let go of.
            wm, cm = self.x.get_selection_owner(manager), self.x.get_selection_owner(compositor)
            return wm != X.NONE and cm != X.NONE and wm.id & ~mask == cm.id & ~mask
        wait_for(composites, "kwin's compositor to take the screen", timeout=60)

    def replace_wm(self, name):
        """Replaces the window manager that runs, hung or not, with another
        (or the same again), as a person does with `--replace`: the new one
        claims the screen's manager selection (ICCCM's WM_Sn), and the old
        one is killed once it has, so that the screen is never left to
        none. Waits as start_wm does."""
        selection = self.atom(f"WM_S{self.x.get_default_screen()}")
        old, before = self.wm, self.x.get_selection_owner(selection)
        wm_env = dict(self.env(), NO_AT_BRIDGE="1", QT_ACCESSIBILITY="0")
        up = self.top_level_windows()
        self.wm = subprocess.Popen([*WINDOW_MANAGERS[name], "--replace"], env=wm_env, start_new_session=True,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: self.x.get_selection_owner(selection) not in (before, X.NONE),
                     f"{name} to claim the screen", timeout=60)
        finally:
            os.killpg(old.pid, signal.SIGKILL)
            old.wait(10)
        self.wm_name = name
        self._taken_in(name, up)

    def top_level_windows(self):
        """The windows on the root that are up and are not menus or the like."""
        found = []
        for window in self.root.query_tree().children:
            try:
                a = window.get_attributes()
            except Exception:  # gone
                continue
            if a.map_state == X.IsViewable and not a.override_redirect:
                found.append(window)
        return found

    def framed_or_gone(self, window):
        """Whether a window manager has taken the window in: it shows in a
        frame (or its program has withdrawn or destroyed it)."""
        try:
            state = window.get_attributes().map_state
            return state == X.IsUnmapped or (state == X.IsViewable and window.query_tree().parent != self.root)
        except Exception:  # gone
            return True

    def freeze_wm(self):
        """Stops the window manager dead, as a hung one is: it holds the
        screen and answers nothing. One stopped in the middle of its work
        with the X server grabbed (kwin grabs it while it takes a window in)
        would leave every client, the test's too, waiting for the server for
        good: that is no hang a desktop shows, so the window manager is let
        go until the server answers again, and stopped once more (counted
        with the retries, as the test's own)."""
        while True:
            os.killpg(self.wm.pid, signal.SIGSTOP)
            if self._server_answers():
                return
            RETRIES.append((f"{self.wm_name}, stopped holding the X server grabbed", "a stop of the window manager",
                            False))
            print(f"\n{self.wm_name} was stopped holding the X server: letting it go and stopping it again",
                  file=sys.stderr, flush=True)
            os.killpg(self.wm.pid, signal.SIGCONT)
            wait_for(self._server_answers, "the X server to answer again")

    def _server_answers(self, within=2.0):
        """Whether the X server answers a request from a new connection."""
        answered = threading.Event()

        def ask():
            try:
                probe = xdisplay.Display(self.name)
                probe.get_input_focus()
                probe.close()
                answered.set()
            except Exception:  # (the server has gone: nobody waits for it)
                answered.set()
        threading.Thread(target=ask, daemon=True).start()
        return answered.wait(within)

    def thaw_wm(self):
        os.killpg(self.wm.pid, signal.SIGCONT)

    def kill_wm(self):
        """Kills the window manager, as a crash does: the X server takes its
        frames down and puts the windows it managed back on the root."""
        os.killpg(self.wm.pid, signal.SIGKILL)
        self.wm.wait(10)
        # (Its records on the root, _NET_SUPPORTING_WM_CHECK and the rest,
        # stay behind, naming a window that is gone.)
        wait_for(lambda: not self.wm_running(), f"{self.wm_name} to be gone")
        self.wm = self.wm_name = None

    def wm_running(self):
        """EWMH: the window manager names a check window that names itself."""
        check_atom = self.atom("_NET_SUPPORTING_WM_CHECK")
        prop = self.root.get_full_property(check_atom, Xatom.WINDOW)
        if not prop:
            return False
        try:
            check = self.x.create_resource_object("window", prop.value[0])
            own = check.get_full_property(check_atom, Xatom.WINDOW)
        except Exception:  # not there yet, or left behind
            return False
        return bool(own) and own.value[0] == prop.value[0]

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def close(self):
        if getattr(self, "closed", False):
            return
        self.closed = True
        if self.log:
            self.log.close()
        try:
            self.x.close()
        except Exception:  # the server is already gone (or never answered)
            pass
        if self.wm:
            try:  # (a frozen one cannot end)
                os.killpg(self.wm.pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
            end_session(self.wm)
        self.xvfb.terminate()
        self.xvfb.wait(10)

    def atom(self, name):
        return self.x.intern_atom(name)

    # Windows

    def title(self, window):
        prop = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
        if prop:
            return prop.value.decode()
        prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        return prop.value.decode("latin-1") if prop else None

    def focus_title(self):
        """The title of the window with the X input focus (for a failure's
        message)."""
        focus = self.x.get_input_focus().focus
        return self.title(focus) if hasattr(focus, "id") else focus

    def windows_titled(self, title):
        """Top-level windows with the given title, mapped or not, that have
        no window manager's frame: a window that is made and waits to be
        mapped is one of them."""
        found = []
        for window in self.root.query_tree().children:
            try:
                if self.title(window) == title:
                    found.append(window)
            except Exception:  # the window went away while we looked
                pass
        return found

    def managed_windows(self):
        """The client windows the window manager lists as its own."""
        prop = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
        return [self.x.create_resource_object("window", w) for w in (prop.value if prop else [])]

    def visible_windows(self, title):
        """Viewable client windows with the given title."""
        candidates = self.managed_windows() if self.wm else self.root.query_tree().children
        found = []
        for window in candidates:
            try:
                if window.get_attributes().map_state == X.IsViewable and self.title(window) == title:
                    found.append(window)
            except Exception:  # the window went away while we looked
                pass
        return found

    def window(self, title, timeout=30.0):
        return wait_for(lambda: (self.visible_windows(title) or [None])[0], f"window {title!r}", timeout)

    def off_screen(self, window):
        """Whether nothing of the window shows any more, as a person sees it:
        neither it nor the frame around it. (A window manager takes a closed
        window out of its frame a moment after the program unmaps it; until
        then the empty frame is on the screen.)"""
        try:
            return not self.viewable(self.frame(window))
        except Exception:  # gone
            return True

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except Exception:  # gone
            return False

    def painted(self, window):
        """Whether the window shows more than a plain background (its text,
        a button's edge): what a person sees once it has been painted."""
        try:
            g = window.get_geometry()
            image = window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        except Exception:  # gone, or not viewable yet
            return False
        pixel = len(image.data) // (g.width * g.height)
        return len({image.data[i:i + pixel] for i in range(0, len(image.data), pixel * 7)}) > 2

    # What the screen shows. A compositing window manager draws a window
    # coming in or going out (faded, scaled, moving to where its icon would
    # be) after the X server already has it mapped or iconic; these read the
    # screen itself, as a person's eyes do.

    def _pixels(self, drawable, x, y, width, height):
        """The rows of a rectangle of the drawable, each as its (blue, green,
        red) planes: the pad byte of 32-bit pixels left out."""
        data = drawable.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
        stride = len(data) // height
        return [tuple(data[r * stride + k:r * stride + width * 4:4] for k in range(3)) for r in range(height)]

    def _drawn(self, window):
        """The other top-level windows the screen draws (not those a window
        manager keeps mapped but iconic), top first: (client, or None for
        one of no window manager's; the Rect of the frame; whether it is
        stacked above the window)."""
        found, above, own = [], True, self.frame(window).id
        for frame in reversed(self.root.query_tree().children):
            try:
                if frame.id == own:
                    above = False
                    continue
                a = frame.get_attributes()
                if a.map_state != X.IsViewable or a.win_class != X.InputOutput:
                    continue
                g = frame.get_geometry()
                clients = [w for w in (frame, *frame.query_tree().children) if self.wm_state(w) is not None]
            except Exception:  # gone
                continue
            if clients and self.wm_state(clients[0]) != NORMAL:
                continue
            found.append((clients[0] if clients else None,
                          Rect(g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width), above))
        return found

    def _visible_part(self, rect):
        """What of rect lies on the screen (the X server reads a viewable
        window's pixels only there), or None."""
        x0, y0 = max(rect.x, 0), max(rect.y, 0)
        x1, y1 = min(rect.x + rect.width, self.width), min(rect.y + rect.height, self.height)
        return Rect(x0, y0, x1 - x0, y1 - y0) if x0 < x1 and y0 < y1 else None

    @staticmethod
    def _uncovered(y, x0, x1, frames):
        """The spans of [x0, x1) in row y that none of the frames lies over."""
        spans = [(x0, x1)]
        for r in frames:
            if r.y <= y < r.y + r.height:
                spans = [(lo, hi) for left, right in spans
                         for lo, hi in ((left, min(right, r.x)), (max(left, r.x + r.width), right)) if lo < hi]
        return spans

    def background(self, window):
        """The colour (blue, green, red) most of the window is where no
        window above it lies, once the screen shows it at a tenth of those
        places or more; None until then: a compositing window manager is
        still drawing the window come in (faded, scaled), or it is not yet
        where the X server has it. (A tenth: the shadow of a window above
        may darken the rest.)"""
        origin = self.client_rect(window)
        c = self._visible_part(origin)
        if c is None:
            return None
        above = [rect for _, rect, over in self._drawn(window) if over]
        screen = self._pixels(self.root, *c)
        own = self._pixels(window, c.x - origin.x, c.y - origin.y, c.width, c.height)
        pairs = [((o[0][x], o[1][x], o[2][x]), (v[0][x], v[1][x], v[2][x]))
                 for row in range(0, c.height, 3) for o, v in ((own[row], screen[row]),)
                 for lo, hi in self._uncovered(c.y + row, c.x, c.x + c.width, above)
                 for x in range(lo - c.x, hi - c.x, 5)]
        if not pairs:
            return None
        counts = {}
        for drawn, _ in pairs:
            counts[drawn] = counts.get(drawn, 0) + 1
        colour = max(counts, key=counts.get)
        shown = sum(drawn == colour and max(abs(a - b) for a, b in zip(seen, colour)) <= SAME_COLOUR
                    for drawn, seen in pairs)
        return colour if 10 * shown >= counts[colour] else None

    def where_it_shows(self, window, colour):
        """Where the screen still shows a pixel of the colour (blue, green,
        red, each within SAME_COLOUR) that is no other window's, or None:
        outside the other windows' frames, or in a row of their client areas
        where the screen differs from what they draw, where no window above
        them lies. Their title bars and borders are left out."""
        g = self.root.get_geometry()
        screen = self._pixels(self.root, 0, 0, g.width, g.height)

        def blank(y, x0, x1):
            if x0 < x1:
                screen[y] = tuple(p[:x0] + bytes(x1 - x0) + p[x1:] for p in screen[y])

        above = []
        for client, rect, _ in self._drawn(window):
            x0, x1 = max(rect.x, 0), min(rect.x + rect.width, g.width)
            origin = self.client_rect(client) if client else Rect(0, 0, 0, 0)
            inside = (self._visible_part(origin) if client else None) or Rect(0, 0, 0, 0)
            a, b = inside.x, inside.x + inside.width
            own = self._pixels(client, a - origin.x, inside.y - origin.y, inside.width, inside.height) \
                if inside.width else []
            for y in range(max(rect.y, 0), min(rect.y + rect.height, g.height)):
                row = y - inside.y
                if 0 <= row < len(own) and any(
                        tuple(p[lo:hi] for p in screen[y]) != tuple(p[lo - a:hi - a] for p in own[row])
                        for lo, hi in self._uncovered(y, a, b, above)):
                    blank(y, x0, a)  # something is drawn over the client: keep it
                    blank(y, b, x1)
                else:
                    blank(y, x0, x1)
            above.append(rect)
        tables = [bytes(1 if abs(i - v) <= SAME_COLOUR else 0 for i in range(256)) for v in colour]
        planes = [int.from_bytes(b"".join(row[k] for row in screen).translate(t), "big")
                  for k, t in enumerate(tables)]
        found = planes[0] & planes[1] & planes[2]
        if not found:
            return None
        pixel = g.width * g.height - 1 - (found.bit_length() - 1) // 8  # (the first, from the top left)
        return pixel % g.width, pixel // g.width

    def wm_state(self, window):
        """ICCCM's state the window manager gives the window: NORMAL, ICONIC,
        or None when it has withdrawn it (or never managed it)."""
        prop = window.get_full_property(self.atom("WM_STATE"), self.atom("WM_STATE"))
        return prop.value[0] if prop else None

    def frame(self, window):
        """The top-level ancestor: the window manager's frame, or the window itself."""
        while True:
            parent = window.query_tree().parent
            if parent == self.root:
                return window
            window = parent

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager says it gave the window."""
        prop = window.get_full_property(self.atom("_NET_FRAME_EXTENTS"), Xatom.CARDINAL)
        return tuple(prop.value) if prop and len(prop.value) == 4 else None

    def frame_rect(self, window):
        """The outer frame as a person sees it: the client area and the frame
        the window manager declares. (Some window managers' frame windows
        reach further, with borders that cannot be seen, for resizing.)"""
        extents = self.frame_extents(window) if self.wm else None
        if extents is None:
            g = self.frame(window).get_geometry()
            return Rect(g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width)
        return self.framed_client_rect(window, extents)

    def framed_client_rect(self, window, extents):
        """The client area with a frame of these extents (left, right, top,
        bottom) around it: where the outer frame is, or would be."""
        left, right, top, bottom = extents
        c = self.client_rect(window)
        return Rect(c.x - left, c.y - top, c.width + left + right, c.height + top + bottom)

    def changes_since_map(self, window):
        """Geometry changes the top of the window's stack (its frame) went
        through after it was last mapped, up to what this connection has
        seen: the log hears the server on a connection of its own, and may
        not yet have heard the client's map that made the window viewable
        here (it would count the frame's sizing before that as a change)."""
        self.log.catch_up(self.x)
        return self.log.changes_since_map(self.frame(window).id, window.id)

    def client_rect(self, window):
        g = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return Rect(-origin.x, -origin.y, g.width, g.height)

    def stacking(self):
        """Top-level windows, bottom first."""
        return [w.id for w in self.root.query_tree().children]

    def active_window(self):
        """The window the window manager has made active; with none, the one
        with the keyboard focus."""
        if not self.wm:
            focus = self.x.get_input_focus().focus
            return getattr(focus, "id", focus)
        prop = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        return prop.value[0] if prop else None

    def close_window(self, window):
        """What the close box does: ask the window manager to close it, or
        with none, ask the window itself as a window manager would."""
        if self.wm:
            message = xevent.ClientMessage(window=window, client_type=self.atom("_NET_CLOSE_WINDOW"),
                                           data=(32, [0, 2, 0, 0, 0]))
            self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        else:
            message = xevent.ClientMessage(window=window, client_type=self.atom("WM_PROTOCOLS"),
                                           data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            window.send_event(message)
        self.x.sync()

    def activate(self, window):
        """What a task list does to bring a window to the front: ask the
        window manager to activate it."""
        message = xevent.ClientMessage(window=window, client_type=self.atom("_NET_ACTIVE_WINDOW"),
                                       data=(32, [2, X.CurrentTime, 0, 0, 0]))
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.sync()

    def minimise(self, window):
        """What a task bar does to minimise a window: ask the window manager
        to make it iconic (ICCCM's WM_CHANGE_STATE)."""
        message = xevent.ClientMessage(window=window, client_type=self.atom("WM_CHANGE_STATE"),
                                       data=(32, [3, 0, 0, 0, 0]))  # IconicState
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.sync()

    def move_resize(self, window, frame):
        """What a pager (or a keyboard move) does: ask the window manager to
        put the window's outer frame at frame (a Rect), with the frame it has."""
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        flags = 1 | 0xF << 8 | 2 << 12  # north-west gravity, x y width height given, from a pager
        message = xevent.ClientMessage(
            window=window, client_type=self.atom("_NET_MOVERESIZE_WINDOW"),
            data=(32, [flags, frame.x, frame.y, frame.width - left - right, frame.height - top - bottom]))
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.sync()

    def drag(self, start, end, arrived, steps=12, hover=0.05):
        """Presses the left button at start, moves the pointer to end in
        steps, as a hand would, and lets go there once arrived() is true
        (some window managers take the last move only with the release;
        others take the release without it). Returns whether it arrived."""
        # Come in over the spot first, taking hover s a step: mutter's frame
        # takes a press only where it has seen the pointer a while.
        for i in range(4, -1, -1):
            xtest.fake_input(self.x, X.MotionNotify, x=start[0] - 2 * i, y=start[1])
            self.x.sync()
            time.sleep(hover)
        xtest.fake_input(self.x, X.ButtonPress, 1)
        self.x.sync()
        for i in range(1, steps + 1):
            time.sleep(0.01)
            xtest.fake_input(self.x, X.MotionNotify, x=start[0] + (end[0] - start[0]) * i // steps,
                             y=start[1] + (end[1] - start[1]) * i // steps)
            self.x.sync()
        try:
            wait_for(arrived, "the drag to arrive", timeout=10)
        except AssertionError:
            return False
        finally:
            xtest.fake_input(self.x, X.ButtonRelease, 1)
            self.x.sync()
        return True

    def wm_took_all_in(self):
        """Waits until the window manager has handled all that came to it
        before this call: a click it holds with a grab of its own until it
        has raised the window clicked (openbox, busy, for tens of
        milliseconds), a request. It takes what comes to it in order, so
        once it has answered a request made now (the frame a window of the
        test's would get), it is done with all before. kwin answers no such
        request: there this returns False at once."""
        if not self.wm or self.wm_name == "kwin":
            return False
        if getattr(self, "_extents_probe", None) is None:
            self._extents_probe = self.root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent)
        probe, extents = self._extents_probe, self.atom("_NET_FRAME_EXTENTS")
        probe.delete_property(extents)
        message = xevent.ClientMessage(window=probe, client_type=self.atom("_NET_REQUEST_FRAME_EXTENTS"),
                                       data=(32, [0, 0, 0, 0, 0]))
        self.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.sync()
        wait_for(lambda: probe.get_full_property(extents, Xatom.CARDINAL) is not None,
                 f"{self.wm_name} to answer a request for a frame")
        return True

    def pointer_held(self):
        """Whether a client holds the pointer: a window manager that took a
        click with a grab of its own, and has not yet let it go on."""
        grab = self.root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync,
                                      X.NONE, X.NONE, X.CurrentTime)
        if grab == X.GrabSuccess:
            self.x.ungrab_pointer(X.CurrentTime)
            self.x.sync()
        return grab != X.GrabSuccess

    def describe(self):
        """What a person debugging a failure wants to know of the screen: the
        window manager, the focus, and each top-level window's client (frame
        or not), as the X server and the window manager have it now."""
        lines = [f"window manager: {self.wm_name} (running: {self.wm_running()}); "
                 f"active {self.active_window()}, focus on {self.focus_title()!r}"]
        pointer = self.root.query_pointer()
        # Whether another client holds the pointer (a window manager in the
        # middle of a move, or one that took a click and let it go nowhere).
        grab = self.root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync,
                                      X.NONE, X.NONE, X.CurrentTime)
        if grab == X.GrabSuccess:
            self.x.ungrab_pointer(X.CurrentTime)
        lines.append(f"pointer at {pointer.root_x},{pointer.root_y} over {hex(pointer.child.id) if pointer.child else None}"
                     f" (mask {pointer.mask:#x}); a grab of it: {'free' if grab == X.GrabSuccess else f'refused ({grab})'}")
        for top in self.root.query_tree().children:
            try:
                for w in self._titled_within(top):
                    title = self.title(w)
                    transient = w.get_full_property(Xatom.WM_TRANSIENT_FOR, Xatom.WINDOW)
                    states = w.get_full_property(self.atom("_NET_WM_STATE"), Xatom.ATOM)
                    lines.append(
                        f"  {w.id:#x} {title!r}: map {w.get_attributes().map_state}"
                        f" (frame {top.get_attributes().map_state}), WM_STATE {self.wm_state(w)},"
                        f" _NET_WM_STATE {[self.x.get_atom_name(a) for a in states.value] if states else []},"
                        f" transient for {hex(transient.value[0]) if transient else None},"
                        f" client {self.client_rect(w)}, extents {self.frame_extents(w)}")
            except Exception:  # gone while we looked
                continue
        return "\n".join(lines)

    def _titled_within(self, window, depth=3):
        """The window if it has a title, else the titled windows under it:
        a client sits one level down in most frames, two in kwin's."""
        if self.title(window) is not None:
            return [window]
        if depth == 0:
            return []
        return [w for child in window.query_tree().children for w in self._titled_within(child, depth - 1)]

    def icon_size(self, window):
        prop = window.get_full_property(self.atom("_NET_WM_ICON"), Xatom.CARDINAL)
        return (prop.value[0], prop.value[1]) if prop else None

    # Input

    def click(self, x, y):
        if self.wm_name == "mutter":
            # mutter takes a press as a click that focuses a window only once
            # it has seen the pointer over it a moment, as a hand's would be.
            for i in range(4, 0, -1):
                xtest.fake_input(self.x, X.MotionNotify, x=x - 2 * i, y=y)
                self.x.sync()
                time.sleep(0.02)
        xtest_click(self.x, x, y)

    def key(self, name, shift=False):
        xtest_key(self.x, name, shift)

    def screenshot(self, name):
        if SCREENSHOTS:
            os.makedirs(SCREENSHOTS, exist_ok=True)
            subprocess.run(["import", "-display", self.name, "-window", "root",
                            os.path.join(SCREENSHOTS, name + ".png")], check=False)


class WaylandSession(XServer):
    """A headless GNOME session on Wayland: mutter as the compositor, with the
    XWayland it starts and manages as the X server. Programs get the
    session's environment: XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY, and
    XWayland's DISPLAY and XAUTHORITY."""

    def __init__(self, width=1280, height=1024):
        self.wm_name = "mutter-wayland"
        self.width, self.height = width, height
        self.runtime = tempfile.mkdtemp(prefix="wayland-session-")
        os.chmod(self.runtime, 0o700)
        published = os.path.join(self.runtime, "session.env")
        hold = os.path.join(self.runtime, "hold")
        os.mkfifo(hold)
        # mutter runs a command in its session, and ends the session when it
        # ends; this one tells us the session's environment, then holds the
        # session open until we close our end of the pipe.
        self.wm = subprocess.Popen(
            ["dbus-run-session", "--", "mutter", "--headless", "--wayland", "--virtual-monitor",
             f"{width}x{height}", "--", "sh", "-c", 'env > "$0.new" && mv "$0.new" "$0" && exec cat "$1"',
             published, hold],
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime, NO_AT_BRIDGE="1"), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.log = self.x = self.holder = None
        try:
            self._join(published, hold)
        except BaseException:
            self.close()
            raise

    def _join(self, published, hold):
        wait_for(lambda: os.path.exists(published), "mutter to start its session", timeout=60)
        self.holder = open(hold, "w")
        with open(published) as lines:
            session = dict(line.rstrip("\n").split("=", 1) for line in lines if "=" in line)
        self.session = {name: session[name] for name in ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY")}
        self.session.update(XDG_RUNTIME_DIR=self.runtime, XDG_SESSION_TYPE="wayland")
        self.name = self.session["DISPLAY"]
        os.environ["XAUTHORITY"] = self.session["XAUTHORITY"]  # for our own connections

        def connect():
            try:
                return xdisplay.Display(self.name)
            except Exception:  # XWayland is still starting
                return None
        self.x = wait_for(connect, "XWayland to take connections", timeout=60)
        self.root = self.x.screen().root
        self.log = EventLog(self.name)
        if not self.is_xwayland():
            raise AssertionError(f"{self.name} is not an XWayland")
        wait_for(self.wm_running, "mutter to manage XWayland's windows", timeout=60)

    def screenshot(self, name):
        """XWayland is rootless: it has no picture of the screen to give."""

    def is_xwayland(self):
        """XWayland says so with an extension of its name, where it has one;
        one that has not names its outputs after itself (later ones take the
        compositor's names for them)."""
        if self.x.query_extension("XWAYLAND") is not None:
            return True
        resources = self.root.xrandr_get_screen_resources()
        names = [self.x.xrandr_get_output_info(o, resources.config_timestamp).name for o in resources.outputs]
        return any(name.startswith("XWAYLAND") for name in names)

    def env(self):
        return dict(os.environ, **self.session)

    def close(self):
        for resource in (self.log, self.x, self.holder):
            try:
                if resource:
                    resource.close()
            except Exception:  # gone already
                pass
        end_session(self.wm)
        shutil.rmtree(self.runtime, ignore_errors=True)


class Showtime:
    """One run of the program under test."""

    def __init__(self, server, args=(), env=None, wrapper=(), cwd=None, on_x=True):
        """on_x: whether the program's windows are to be found on the server's
        X display (not so for a program running natively on Wayland)."""
        self.server = server
        # The platform is the program's choice unless the test makes it.
        merged = dict(server.env())
        merged.pop("QT_QPA_PLATFORM", None)
        # A variable given as None is removed.
        env = {k: v for k, v in dict(merged, **(env or {})).items() if v is not None}
        self.scale = float(env.get("QT_SCALE_FACTOR", 1))
        # Qt's factor for a screen of its own (QT_SCREEN_SCALE_FACTORS, by
        # name), times the one for all.
        self.screen_scales = {name: float(f) for name, f in
                              (item.split("=") for item in env.get("QT_SCREEN_SCALE_FACTORS", "").split(";") if item)}
        # Kept in a file, not a pipe: a pipe nobody reads until the end would
        # stall a program that says much, and what a program that died said
        # is shown when the test stops it.
        self._stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen([*wrapper, SHOWTIME, *args], env=env, cwd=cwd,
                                        stdout=subprocess.DEVNULL, stderr=self._stderr)
        self.wrapped = bool(wrapper)
        self._accessible = None
        self.form1 = server.window("Form1") if on_x else None

    def program_pid(self):
        """The program's own process id: under a wrapper (strace), its child's."""
        if not self.wrapped:
            return self.process.pid

        def child():
            try:
                with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as children:
                    return int(children.read().split()[0])
            except (OSError, IndexError, ValueError):
                return None
        return wait_for(child, "the wrapped program to start")

    def scale_at(self, x, y):
        """Qt's scale factor at a point of the display."""
        monitor = self.server.monitor_at(x, y)
        return self.scale * (self.screen_scales.get(monitor[0], 1) if monitor else 1)

    def logical(self, x, y):
        """A point of the display in Qt's own pixels: Qt keeps each screen's
        corner where the display has it, and scales from there."""
        monitor = self.server.monitor_at(x, y)
        ox, oy = (monitor[1].x, monitor[1].y) if monitor else (0, 0)
        scale = self.scale_at(x, y)
        # (Qt rounds a half up.)
        return ox + math.floor((x - ox) / scale + 0.5), oy + math.floor((y - oy) / scale + 0.5)

    def stop(self):
        if self._stderr.closed:
            return  # stopped already
        ended_by_itself = self.process.poll()
        if self.wrapped and ended_by_itself is None:
            # A killed strace lets its tracee run on: end the program first.
            try:
                os.kill(self.program_pid(), signal.SIGKILL)
            except (ProcessLookupError, AssertionError):
                pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        if ended_by_itself:
            print(f"showtime ended with status {ended_by_itself}; it said:\n{self.stderr_text()}",
                  file=sys.stderr, flush=True)
        self._stderr.close()
        # The X server takes the windows down once it sees the client gone.
        try:
            wait_for(lambda: not any(self.server.visible_windows(t) for t in ("Form1", "Form2", "showtime")),
                     "the program's windows to go")
        except Exception:  # the server itself has gone
            pass

    # What the toolkit may say on stderr in a run that goes well. Anything
    # else the program says is a fault the check has to see.
    EXPECTED_STDERR = [
        # Qt's accessibility bridge asks the screen reader (through the
        # registry) about every key, with a bound of 100 ms, and holds the
        # key meanwhile; on a busy machine the answer comes later, Qt says
        # so, and hands the key on all the same. Seen once with Orca at a
        # load of about 3.5.
        r"^QSpiApplication::keyEventError ",
    ]

    def close_form1(self):
        """Closes Form1 as its close box does, and returns the program's exit
        status once it has ended (it must end: that is the check)."""
        if self.form1 is not None:
            self.server.close_window(self.form1)
        self.ended_by_the_check = True
        return self.process.wait(30)

    def finish(self):
        """Ends a run that went well as a person ends it: any dialog closed,
        then Form1. The program must still be running at that point, end
        with status 0 (under the sanitizers, only once the leak checker has
        found nothing), and have said nothing unexpected on stderr. A run
        the check has already ended must have ended with status 0."""
        if self.process.poll() is not None and not getattr(self, "ended_by_the_check", False):
            raise AssertionError(f"the program died during the check, with status {self.process.returncode}; "
                                 f"it said:\n{self.stderr_text()}")
        if self.process.poll() is None and self.form1 is not None:
            for dialog in self.dialogs():
                self.server.close_window(dialog)
            self.wait_no_dialog()
            status = self.close_form1()
        else:
            status = self.process.poll()
        if status not in (0, None):  # (None: a Wayland client, with no X window to close)
            raise AssertionError(f"the program ended with status {status}; it said:\n{self.stderr_text()}")
        unexpected = [line for line in self.stderr_text().splitlines()
                      if line.strip() and not any(re.search(p, line) for p in self.EXPECTED_STDERR)]
        if unexpected:
            raise AssertionError("the program said:\n" + "\n".join(unexpected))

    def stderr_text(self):
        """All the program has written to stderr so far."""
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace")

    def alive(self):
        return self.process.poll() is None

    def click_button(self, form_window, rect, active=False):
        """Clicks the middle of a button given by its place in the form's
        client area, once the form can take the click: mapped, and settled
        where the program itself believes its button is; if active is true,
        also once it is the active window (the form that has the keyboard
        after a dialog closes is only given it as the dialog goes)."""
        s = self.server
        wait_for(lambda: s.viewable(form_window), "the form to be mapped")
        if active and s.wm:  # (with none, nothing makes a window active)
            wait_for(lambda: s.active_window() == form_window.id, "the form to be active")
        wait_for(lambda: self.button_settled(form_window, rect),
                 lambda: f"the button at {rect} to settle where the X server has it")
        client = s.client_rect(form_window)
        scale = self.scale_at(client.x, client.y)
        left, top, width, height = (round(v * scale) for v in rect)
        s.click(client.x + left + width // 2, client.y + top + height // 2)

    def click_for_dialog(self, form_window, rect):
        """Clicks a button that opens the dialog, once, as click_button does
        with the form active, and returns the dialog's window once it is up;
        the program answers all the while."""
        self.click_button(form_window, rect, active=True)
        return self.wait_answering(lambda: (self.dialogs() or [None])[0],
                                   lambda: f"the dialog after a click on the button at {rect} of "
                                           f"{self.server.title(form_window)}")

    def button_settled(self, form_window, rect):
        """Whether the program places a button of this form at rect within
        the client area the X server has (in the program's own pixels)."""
        client = self.server.client_rect(form_window)
        x, y = self.logical(client.x, client.y)
        expected = Rect(x + rect[0], y + rect[1], rect[2], rect[3])
        # At a fractional factor a window's place in Qt's own pixels is
        # rounded one way or the other.
        slack = 0 if self.scale_at(client.x, client.y).is_integer() else 1
        title = self.server.title(form_window)

        def walk(node):
            for child in node:
                if child is None:
                    continue
                if child.getRole() == pyatspi.ROLE_PUSH_BUTTON:
                    e = child.queryComponent().getExtents(0)
                    if max(abs(a - b) for a, b in zip((e.x, e.y, e.width, e.height), expected)) <= slack:
                        return True
                if walk(child):
                    return True
            return False
        try:
            return any(w is not None and w.name == title and walk(w) for w in self.accessible())
        except Exception:  # the accessible tree changed while we looked
            return False

    def answer_time(self):
        """Asks the program something over the accessibility bus, as a screen
        reader does (its windows, and where the first of them is), and
        returns how long the answers took; a query it leaves unanswered
        fails."""
        application = self.accessible()  # (found once, as the program starts)
        if not getattr(self, "_windows_known", False):  # (its windows, too)
            wait_for(lambda: any(w is not None for w in application), "the program's windows on the bus")
            self._windows_known = True
        started = time.monotonic()
        try:
            window = next((w for w in application if w is not None), None)
            if window is not None:
                window.queryComponent().getExtents(0)
        except Exception as e:  # the bus gave up waiting for it
            raise AssertionError(f"the program did not answer a query in {time.monotonic() - started:.1f} s: {e}")
        if window is None:
            raise AssertionError("the program has no window on the accessibility bus")
        return time.monotonic() - started

    def assert_answers(self):
        """The program answers a query within ANSWER_BOUND. (Ask once before
        the program can be held up: it is looked for on the bus the first
        time, and that wait is not timed.)"""
        took = self.answer_time()
        if took > ANSWER_BOUND:
            raise AssertionError(f"the program took {took:.1f} s to answer a query (bound {ANSWER_BOUND} s)")

    def wait_answering(self, predicate, what, timeout=30.0):
        """wait_for, and the program answers a query at every turn while it
        waits, each within ANSWER_BOUND."""
        def answering():
            self.assert_answers()
            return predicate()
        return wait_for(answering, what, timeout)

    def minimise(self, form, name):
        """Minimises a form as a person does from a task bar: one they see,
        and, for what they do next, until they have seen it go. A compositing
        window manager draws a form going after it has made it iconic:
        mutter 48, asked to bring a form back before it has drawn it going,
        left it drawn at the corner its minimise heads for, faded, and took
        no click on it. (In a Wayland session the compositor draws the screen,
        not the X server, and the screen is not read.) mutter in a Wayland session
        has let a first request to minimise go, busy and idle, and metacity
        once, made just after the form had become active (the form stayed
        as it was for 30 s; the second worked): there the request is made
        again each second until it is done."""
        s = self.server
        seen = not isinstance(s, WaylandSession)
        if seen:
            colour = self.wait_answering(lambda: s.background(form), f"{name} to show on the screen")
        if isinstance(s, WaylandSession) or s.wm_name == "metacity":
            dropper = "mutter in a Wayland session" if isinstance(s, WaylandSession) else "metacity"
            asking_again(lambda: s.minimise(form), lambda: s.wm_state(form) == ICONIC, 1.0,
                         f"{dropper} (lets a first request to minimise go)", f"{name} to be minimised",
                         self.wait_answering)
        else:
            s.minimise(form)
            self.wait_answering(lambda: s.wm_state(form) == ICONIC, f"{name} to be minimised")
        if seen:
            self.wait_answering(lambda: not s.where_it_shows(form, colour), lambda: (
                f"{name} to leave the screen (its background shows at {s.where_it_shows(form, colour)})"))

    # Dialogs

    def dialogs(self):
        return self.server.visible_windows("showtime")

    def dialog(self):
        return self.server.window("showtime")

    def wait_no_dialog(self):
        """Waits until the dialog is off the screen and the window manager
        has let it go: until then, a busy one may still give the keyboard to
        the dialog's window, or on to the form it takes for its owner, when a
        click on another form is already on its way."""
        s = self.server

        def managed():
            for window in s.managed_windows() if s.wm else []:
                try:
                    if s.title(window) == "showtime":
                        return True
                except Exception:  # gone while we looked
                    pass
            return False
        wait_for(lambda: not self.dialogs() and not managed(), "the dialog to close")

    def accessible(self):
        if self._accessible is None:
            pid = self.program_pid()

            def find():
                for app in pyatspi.Registry.getDesktop(0):
                    try:
                        if app is not None and app.get_process_id() == pid:
                            return app
                    except Exception:  # an application that has gone
                        pass
                return None
            self._accessible = wait_for(find, "showtime on the accessibility bus")
        return self._accessible

    def focused(self):
        """(window, control) that has the keyboard focus, by name, if any."""
        def walk(node):
            for child in node:
                if child is None:
                    continue
                if child.getState().contains(pyatspi.STATE_FOCUSED):
                    return child.name
                found = walk(child)
                if found:
                    return found
            return None
        for window in self.accessible():
            if window is not None:
                control = walk(window)
                if control:
                    return window.name, control
        return None

    def wait_focus(self, name, window=None):
        def there():
            focused = self.focused() or (None, None)
            return focused[1] == name and (window is None or focused[0] == window)
        wait_for(there, lambda: f"the focus on {name!r}" + (f" in {window}" if window else "")
                 + f" (it is on {self.focused()})")

    def shows(self, name):
        """Whether the program has shown its window of this title, as the
        accessibility bus has it: shown by the program, whether or not a
        (hung) window manager has put it on the screen yet."""
        try:
            return any(w is not None and w.name == name and w.getState().contains(pyatspi.STATE_SHOWING)
                       for w in self.accessible())
        except Exception:  # the tree changed while we looked
            return False

    def accessible_dialog(self):
        def find():
            for child in self.accessible():
                if child is not None and child.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) \
                        and child.getState().contains(pyatspi.STATE_SHOWING):
                    return child
            return None
        return wait_for(find, "the dialog on the accessibility bus")

    def dialog_contents(self):
        """The dialog's texts and buttons, as a screen reader finds them."""
        dialog = self.accessible_dialog()
        labels, buttons, images = [], [], []

        def walk(node):
            for child in node:
                if child is None:
                    continue
                role = child.getRole()
                if role == pyatspi.ROLE_LABEL and child.getState().contains(pyatspi.STATE_SHOWING):
                    labels.append(child.name)
                elif role == pyatspi.ROLE_PUSH_BUTTON:
                    buttons.append(child)
                elif role in (pyatspi.ROLE_ICON, pyatspi.ROLE_IMAGE):
                    images.append(child)
                walk(child)

        walk(dialog)
        return labels, buttons, images

    def extents(self, name):
        """Screen rectangle of the first accessible node with this name."""
        def find(node):
            for child in node:
                if child is None:
                    continue
                if child.name == name:
                    e = child.queryComponent().getExtents(0)
                    return Rect(e.x, e.y, e.width, e.height)
                found = find(child)
                if found:
                    return found
            return None
        return wait_for(lambda: find(self.accessible()), f"{name!r} on the accessibility bus")

    def dialog_text(self):
        labels = wait_for(lambda: [t for t in self.dialog_contents()[0] if t], "the dialog's text")
        return "\n".join(labels)

    def close_dialog(self, key="Return"):
        self.server.key(key)
        self.wait_no_dialog()
