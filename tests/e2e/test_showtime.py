#!/usr/bin/env python3
"""End-to-end tests: the built showtime under Xvfb, driven from outside."""

import os
import re
import shutil
import tempfile
import time
import unittest

import pyatspi
from Xlib import X, Xatom
from Xlib import display as xdisplay

from harness import (FORM1_CALL, FORM1_FRAME, FORM1_LAST_USER, FORM1_SHOW_FORM2, FORM2_CALL, FORM2_FRAME,
                     FORM2_LAST_USER, WINDOW_MANAGERS, Rect, Showtime, WaylandSession, XServer, count_message,
                     wait_for)


class ProgramTest(unittest.TestCase):
    window_manager = "openbox"
    screen = (1280, 1024)
    env = {}

    @classmethod
    def make_server(cls):
        return XServer(cls.window_manager, *cls.screen)

    @classmethod
    def setUpClass(cls):
        cls.server = cls.make_server()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.app = Showtime(self.server, env=self.env)

    def tearDown(self):
        self.app.stop()

    def assertCentred(self, measure):
        """measure() gives the rectangle, which must be centred on the screen
        as soon as the window is there."""
        # Exact to the pixel at scale 1; Qt places windows on whole logical
        # pixels, so when scaled, within one of them.
        slack = self.app.scale - 1
        rect = measure()
        self.assertLessEqual(max(abs(rect.x - (self.server.width - rect.width) // 2),
                                 abs(rect.y - (self.server.height - rect.height) // 2)), slack, rect)

    # Whether the X server's frame windows are what the screen shows. Not in
    # a Wayland session: XWayland is rootless, and the compositor shows each
    # window where its own records put it; there mutter, under load, was
    # seen to size an X frame after the client in it was mapped.
    frames_on_screen = True

    def assertStayedAsMapped(self, window):
        """Nothing moved or resized the window (or its frame) since it was
        mapped: a person would have seen it jump."""
        if self.frames_on_screen:
            self.assertEqual(self.server.changes_since_map(window), [], self.server.title(window))

    def show_form2(self):
        # Form1 is active by then: the window manager gives it back the
        # keyboard when Form2 or a dialog goes.
        self.app.click_button(self.app.form1, FORM1_SHOW_FORM2, active=True)
        return self.server.window("Form2")

    def assertFrame(self, window, expected):
        """The frame is where it should be as soon as the window is mapped
        (the window manager has framed it by then)."""
        self.assertEqual(self.server.frame_rect(window), expected)

    def raise_form1(self):
        """Clicks Form1's title bar, which Form2 leaves uncovered. (In a
        Wayland session the compositor takes the pointer itself, not through
        XWayland: there Form1 is picked from the task list instead.)"""
        s = self.server
        if isinstance(s, WaylandSession):
            s.activate(self.app.form1)
        else:
            s.click(FORM1_FRAME.x + 100, FORM1_FRAME.y + 8)
        wait_for(lambda: s.active_window() == self.app.form1.id, "Form1 to be active")

    def press(self, form, button):
        """Clicks a button of the active form that opens a dialog and returns
        the dialog's text."""
        self.app.click_button(form, button, active=True)
        self.app.dialog()
        return self.app.dialog_text()


class DesktopChecks:
    """What must hold on every desktop: run once per window manager."""

    def tearDown(self):
        if self.app.alive():
            self.assertStayedAsMapped(self.app.form1)
        super().tearDown()

    def test_starts_with_only_form1_at_its_frame(self):
        s = self.server
        self.assertEqual(s.visible_windows("Form2"), [])
        self.assertFrame(self.app.form1, FORM1_FRAME)
        self.assertEqual(s.icon_size(self.app.form1), (32, 32))
        form1 = self.app.accessible()[0]
        self.assertEqual((form1.name, form1.getRole()), ("Form1", pyatspi.ROLE_FRAME))
        s.screenshot(f"{self.desktop}-form1")

    def test_form2_shows_hides_and_comes_back_in_front(self):
        s = self.server
        form2 = self.show_form2()
        self.assertFrame(form2, FORM2_FRAME)
        self.assertEqual(s.icon_size(form2), (32, 32))
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        self.assertStayedAsMapped(form2)
        s.screenshot(f"{self.desktop}-form2")

        for _ in range(2):
            s.close_window(form2)
            wait_for(lambda: not s.visible_windows("Form2"), "Form2 to hide")
            self.assertTrue(self.app.alive())
            again = self.show_form2()
            self.assertEqual(again.id, form2.id)
            self.assertFrame(again, FORM2_FRAME)
            wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
            self.assertStayedAsMapped(again)

        if s.wm:
            # With Form1 raised, "Show Form2" brings Form2 back to the front.
            # (With no window manager nothing raises a window on a click.)
            self.raise_form1()
            frame1, frame2 = s.frame(self.app.form1).id, s.frame(form2).id
            wait_for(lambda: s.stacking().index(frame1) > s.stacking().index(frame2), "Form1 on top")
            self.app.click_button(self.app.form1, FORM1_SHOW_FORM2)
            wait_for(lambda: s.stacking().index(frame2) > s.stacking().index(frame1), "Form2 on top")
            wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        self.assertFrame(form2, FORM2_FRAME)
        self.assertStayedAsMapped(form2)

    def test_dialog_is_centred_modal_and_shares_the_record(self):
        s, app = self.server, self.app
        self.assertEqual(self.press(app.form1, FORM1_CALL), count_message(4))
        dialog = app.dialog()
        self.assertEqual(s.title(dialog), "showtime")
        self.assertCentred(lambda: s.frame_rect(dialog))
        if not s.wm:  # (openbox gives a window with none an icon of its own)
            self.assertIsNone(s.icon_size(dialog))
        labels, buttons, images = app.dialog_contents()
        self.assertEqual([b.name for b in buttons], ["OK"])
        self.assertEqual(images, [])
        s.screenshot(f"{self.desktop}-dialog")

        # A click on a form under the dialog does nothing.
        app.click_button(app.form1, FORM1_LAST_USER)
        time.sleep(0.5)
        self.assertEqual(len(app.dialogs()), 1)
        self.assertEqual(app.dialog_text(), count_message(4))
        self.assertStayedAsMapped(dialog)
        app.close_dialog("Return")

        self.assertEqual(self.press(app.form1, FORM1_LAST_USER), "Form1")
        self.assertCentred(lambda: s.frame_rect(app.dialog()))
        self.assertStayedAsMapped(app.dialog())
        app.close_dialog("Escape")

        form2 = self.show_form2()
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(5))
        self.assertCentred(lambda: s.frame_rect(app.dialog()))
        # OK closes it when clicked, as well.
        ok = app.dialog_contents()[1][0]
        extents = ok.queryComponent().getExtents(0)  # screen coordinates
        s.click(extents.x + extents.width // 2, extents.y + extents.height // 2)
        app.wait_no_dialog()

        self.assertEqual(self.press(form2, FORM2_LAST_USER), "Form2")
        app.close_dialog()
        if s.wm:
            self.raise_form1()
        else:  # nothing raises Form1 over Form2: put Form2 away
            s.close_window(form2)
            wait_for(lambda: not s.visible_windows("Form2"), "Form2 to hide")
        self.assertEqual(self.press(app.form1, FORM1_LAST_USER), "Form2")
        app.close_dialog()

    def test_dialog_is_wide_enough_for_its_caption(self):
        """The shortest messages still leave room for "showtime" in the title
        bar beside the window manager's buttons."""
        s, app = self.server, self.app
        self.assertEqual(self.press(app.form1, FORM1_LAST_USER), "Quendal")
        dialog = app.dialog()
        frame = s.frame_rect(dialog)
        self.assertCentred(lambda: s.frame_rect(dialog))
        self.assertStayedAsMapped(dialog)
        extents = s.frame_extents(dialog) if s.wm else None
        if extents:
            title_bar = extents[2]
            # A button is about as wide as the title bar is high; a title
            # font's characters are no narrower than 7 pixels on average.
            self.assertGreaterEqual(frame.width, 3 * title_bar + 7 * len("showtime"), (frame, extents))
        s.screenshot(f"{self.desktop}-short-dialog")
        app.close_dialog()

    def test_tab_moves_focus_in_order_and_space_presses(self):
        s, app = self.server, self.app
        if not s.wm:
            self.skipTest("with no window manager, nothing gives the main window the keyboard")
        app.wait_focus("call showTime")
        s.key("Tab")
        app.wait_focus("Last user")
        s.key("space")
        app.dialog()
        self.assertEqual(app.dialog_text(), "Quendal")
        app.close_dialog("Escape")

        app.wait_focus("Last user")
        s.key("Tab")
        app.wait_focus("Show Form2")
        s.key("Tab")
        app.wait_focus("call showTime")
        s.key("space")
        app.dialog()
        self.assertEqual(app.dialog_text(), count_message(4))
        app.close_dialog("Return")

        app.wait_focus("call showTime")
        s.key("Tab", shift=True)
        app.wait_focus("Show Form2")
        s.key("space")
        self.assertFrame(self.server.window("Form2"), FORM2_FRAME)

    def test_keys_reach_the_dialog_when_a_blocked_form_has_the_focus(self):
        """A click on a form under the dialog has the window manager give
        that form the X input focus until the program hands it back to the
        dialog. On a busy machine a key can come in that moment, and the
        dialog can close while the form still has it. Here the focus moves
        as the window manager moves it, and the key follows at once."""
        s, app = self.server, self.app
        if self.desktop != "openbox":
            # What is checked is the program's own, the same under every
            # window manager; and a focus moved behind its back leaves some
            # (xfwm4, on a busy machine) out of step with the X server.
            self.skipTest("run under openbox")
        for key in ("Escape", "Return"):
            self.press(app.form1, FORM1_CALL)
            s.x.set_input_focus(app.form1, X.RevertToParent, X.CurrentTime)
            s.key(key)
            app.wait_no_dialog()
            # The form the X server gives the keys to takes them.
            app.wait_focus("call showTime", "Form1")
            # The focus moved behind the window manager's back: let it make
            # the form active again before the next click asks for that.
            s.activate(app.form1)
            wait_for(lambda: s.active_window() == app.form1.id, "Form1 to be active")
        s.key("space")
        self.assertEqual(app.dialog_text(), count_message(6))
        app.close_dialog()

    def test_closing_form1_ends_the_run_and_the_next_starts_over(self):
        s, app = self.server, self.app
        self.assertEqual(self.press(app.form1, FORM1_CALL), count_message(4))
        app.close_dialog()
        self.show_form2()
        s.close_window(app.form1)
        self.assertEqual(app.process.wait(10), 0)
        wait_for(lambda: not s.visible_windows("Form2"), "Form2 to go with it")

        self.app = Showtime(s)
        self.assertFrame(self.app.form1, FORM1_FRAME)
        self.assertEqual(self.press(self.app.form1, FORM1_LAST_USER), "Quendal")
        self.app.close_dialog()
        self.assertEqual(self.press(self.app.form1, FORM1_CALL), count_message(4))
        self.app.close_dialog()


def on_desktop(desktop, **attributes):
    """A class that runs the desktop checks under one window manager."""
    name = "On" + desktop.capitalize()
    cls = type(name, (DesktopChecks, ProgramTest), dict(window_manager=desktop, desktop=desktop, **attributes))
    globals()[name] = cls
    return cls


for _desktop in WINDOW_MANAGERS:
    on_desktop(_desktop)


class OnWaylandThroughXwayland(DesktopChecks, ProgramTest):
    """A GNOME session on Wayland, with XWayland: the program chooses X11."""
    desktop = "wayland"
    frames_on_screen = False

    @classmethod
    def make_server(cls):
        return WaylandSession(*cls.screen)


class OnWaylandNatively(unittest.TestCase):
    """Where the program runs as a Wayland client, the compositor places its
    windows; everything else holds, as a screen reader finds it."""

    @classmethod
    def setUpClass(cls):
        cls.session = WaylandSession()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def start(self, **env):
        self.app = Showtime(self.session, env=env, on_x=False)
        self.addCleanup(self.app.stop)
        return self.app

    def window(self, name):
        return wait_for(lambda: next((w for w in self.app.accessible() if w is not None and w.name == name
                                      and w.getState().contains(pyatspi.STATE_SHOWING)), None),
                        f"{name} to show")

    def press(self, window, caption):
        button = wait_for(lambda: next((b for b in self.buttons(window) if b.name == caption), None), caption)
        button.queryAction().doAction(0)

    def buttons(self, node):
        for child in node:
            if child is None:
                continue
            if child.getRole() == pyatspi.ROLE_PUSH_BUTTON:
                yield child
            yield from self.buttons(child)

    def check_runs_natively(self):
        app = self.app
        form1 = self.window("Form1")
        self.assertEqual(form1.getRole(), pyatspi.ROLE_FRAME)
        self.assertEqual([b.name for b in self.buttons(form1)], ["call showTime", "Last user", "Show Form2"])
        self.press(form1, "Show Form2")
        form2 = self.window("Form2")
        self.press(form2, "call showTime")
        self.assertEqual(app.dialog_text(), count_message(4))
        self.press(app.accessible_dialog(), "OK")
        wait_for(lambda: not any(w is not None and w.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)
                                 and w.getState().contains(pyatspi.STATE_SHOWING) for w in app.accessible()),
                 "the dialog to close")
        self.press(form1, "Last user")
        self.assertEqual(app.dialog_text(), "Form2")
        # Not on X11: nothing of it is on XWayland.
        self.assertEqual(self.session.visible_windows("Form1"), [])
        self.assertTrue(app.alive())

    def test_without_xwayland(self):
        self.start(DISPLAY=None, XAUTHORITY=None)
        self.check_runs_natively()

    def test_when_the_user_chooses_wayland(self):
        self.start(QT_QPA_PLATFORM="wayland")
        self.check_runs_natively()


class WithoutWindowManager(DesktopChecks, ProgramTest):
    window_manager = None
    desktop = "none"

    def test_client_area_takes_the_frame(self):
        s, app = self.server, self.app
        self.assertEqual(s.client_rect(app.form1), FORM1_FRAME)
        form2 = self.show_form2()
        self.assertEqual(s.client_rect(form2), FORM2_FRAME)
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(4))
        self.assertCentred(lambda: s.client_rect(app.dialog()))
        app.close_dialog()


class SilentWindowManager:
    """Claims, as EWMH has a window manager claim, to answer
    _NET_REQUEST_FRAME_EXTENTS, and never does; it counts the requests. It
    manages nothing, so windows map as they are."""

    def __init__(self, server):
        self.x = xdisplay.Display(server.name)
        self.counted = 0
        root = self.x.screen().root
        atom = self.x.intern_atom
        self.request = atom("_NET_REQUEST_FRAME_EXTENTS")
        check = root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent)
        for window in (root, check):
            window.change_property(atom("_NET_SUPPORTING_WM_CHECK"), Xatom.WINDOW, 32, [check.id])
        root.change_property(atom("_NET_SUPPORTED"), Xatom.ATOM, 32, [self.request, atom("_NET_FRAME_EXTENTS")])
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()

    def requests(self):
        """How many it has been sent so far."""
        self.x.sync()  # every event sent before this is in
        while self.x.pending_events():
            event = self.x.next_event()
            self.counted += event.type == X.ClientMessage and event.client_type == self.request
        return self.counted

    def close(self):
        self.x.close()


class WithASilentWindowManager(ProgramTest):
    """A window manager that says it will tell a frame and does not: the
    program waits for it once, then places windows by what it reports (here
    nothing), and asks no more."""

    window_manager = None

    def setUp(self):
        self.wm = SilentWindowManager(self.server)
        super().setUp()

    def tearDown(self):
        super().tearDown()
        self.wm.close()

    def test_asks_once_and_runs_on(self):
        s, app = self.server, self.app
        self.assertEqual(self.wm.requests(), 1)
        self.assertEqual(s.client_rect(app.form1), FORM1_FRAME)
        form2 = self.show_form2()
        self.assertEqual(s.client_rect(form2), FORM2_FRAME)
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(4))
        app.close_dialog()
        self.assertEqual(self.wm.requests(), 1)


class CommandLine(ProgramTest):
    def test_takes_nothing_from_the_command_line(self):
        self.app.stop()
        self.app = Showtime(self.server, ["-platform", "offscreen", "-reverse", "-style", "windows",
                                          "-qwindowtitle", "x", "-geometry", "10x10+0+0"])
        s, app = self.server, self.app
        self.assertFrame(app.form1, FORM1_FRAME)
        # Not mirrored: "call showTime" is where the description puts it.
        client = s.client_rect(app.form1)

        self.assertEqual(app.extents("call showTime")[:2], (client.x + 360, client.y + 216))


class WhatItTouches(ProgramTest):
    """A full scripted run under strace, in a fresh home and working folder."""

    TRACED = ("trace=openat,open,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,"
              "symlink,symlinkat,link,linkat,truncate,execve,socket,connect,bind,listen")
    # What the system's own libraries may keep, and why.
    ALLOWED_WRITES = [
        # fontconfig caches the font list in the user's cache folder when the
        # system-wide cache is out of date.
        r"{home}/\.cache/fontconfig(/.*)?",
    ]
    # Whom it may talk to: the X server, and the session and accessibility buses.
    # The accessibility bus's socket is wherever its launcher put it.
    ALLOWED_PEERS = [r"@?/tmp/\.X11-unix/X\d+", r"@?/tmp/dbus-\w+", r".*/at-spi/bus(_\w+)?", r"{run}/bus"]

    def setUp(self):
        self.home, self.cwd, self.run = (tempfile.mkdtemp(prefix=p) for p in ("home-", "cwd-", "run-"))
        os.chmod(self.run, 0o700)
        self.log = os.path.join(tempfile.mkdtemp(prefix="strace-"), "trace")
        self.app = None

    def start(self, **env):
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.run)
        # LeakSanitizer cannot work under ptrace; the other tests check leaks.
        if "ASAN_OPTIONS" in os.environ:
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"
        self.app = Showtime(self.server, env=env,
                            cwd=self.cwd, wrapper=["strace", "-f", "-qq", "-o", self.log, "-e", self.TRACED])
        return self.app

    def tearDown(self):
        if self.app:
            super().tearDown()
        for folder in (self.home, self.cwd, self.run, os.path.dirname(self.log)):
            shutil.rmtree(folder, ignore_errors=True)

    def test_without_a_session_bus_starts_none(self):
        # libdbus would autolaunch a bus: dbus-launch, and a daemon left behind.
        app = self.start(DBUS_SESSION_BUS_ADDRESS=None)
        self.server.close_window(app.form1)
        self.assertEqual(app.process.wait(30), 0)
        with open(self.log) as trace:
            started = [line for line in trace if "execve(" in line and ") = 0" in line]
        self.assertEqual(len(started), 1, started)

    def test_reads_and_writes_nothing_of_its_own(self):
        s, app = self.server, self.start()
        # The run itself, clicking as a person would.
        app.click_button(app.form1, FORM1_CALL)
        app.dialog()
        s.key("Return")
        app.wait_no_dialog()
        form2 = self.show_form2()
        app.click_button(form2, FORM2_CALL)
        app.dialog()
        s.key("Escape")
        app.wait_no_dialog()
        app.click_button(form2, FORM2_LAST_USER)
        app.dialog()
        s.key("Return")
        app.wait_no_dialog()
        s.close_window(form2)
        wait_for(lambda: not s.visible_windows("Form2"), "Form2 to hide")
        s.close_window(app.form1)
        self.assertEqual(app.process.wait(30), 0)

        fill = {"home": re.escape(self.home), "run": re.escape(self.run)}
        allowed_writes = [re.compile(p.format(**fill)) for p in self.ALLOWED_WRITES]
        allowed_peers = [re.compile(p.format(**fill)) for p in self.ALLOWED_PEERS]
        with open(self.log) as trace:
            calls = [line.split(" ", 1)[1].strip() for line in trace if " " in line]
        problems = []
        executed = 0
        for call in calls:
            name = call.split("(", 1)[0]
            succeeded = re.search(r"\) += (\d+|0x[0-9a-f]+)", call) is not None
            path = (re.findall(r'"([^"]*)"', call) or [""])[0]
            if name == "execve":
                executed += succeeded
            elif name in ("open", "openat", "creat") and succeeded and (
                    name == "creat" or re.search(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC", call)):
                if not any(p.fullmatch(path) for p in allowed_writes):
                    problems.append(f"writes: {call}")
            elif name in ("mkdir", "mkdirat", "rename", "renameat", "renameat2", "unlink", "unlinkat",
                          "symlink", "symlinkat", "link", "linkat", "truncate") and succeeded:
                if not any(p.fullmatch(path) for p in allowed_writes):
                    problems.append(f"changes: {call}")
            elif name == "socket" and "AF_UNIX" not in call:
                problems.append(f"network: {call}")
            elif name in ("bind", "listen"):
                problems.append(f"serves: {call}")
            elif name == "connect":
                peer = re.search(r'sun_path=(@?)"([^"]*)"', call)
                if not peer or not any(p.fullmatch(peer.group(1) + peer.group(2)) for p in allowed_peers):
                    problems.append(f"connects: {call}")
            # Configuration or a command line of its own would be read by name.
            # (A sanitizer build's runtime reads the command line for itself.)
            reads_cmdline = "cmdline" in path and "ASAN_OPTIONS" not in os.environ
            if name in ("open", "openat") and ("showtime" in path.lower() or reads_cmdline):
                problems.append(f"reads: {call}")
        self.assertEqual(executed, 1, "started another program")
        self.assertEqual(problems, [])
        self.assertEqual(os.listdir(self.cwd), [], "created files in the working folder")
        left = [os.path.relpath(os.path.join(d, f), self.home)
                for d, _, files in os.walk(self.home) for f in files]
        self.assertEqual([f for f in left if not any(p.fullmatch(os.path.join(self.home, f))
                                                     for p in allowed_writes)], [])


class WhenTheDisplayDies(unittest.TestCase):
    """The program ends at once, says why on stderr, and leaves no core."""

    def check_dies_cleanly(self, open_dialog):
        server = XServer(window_manager=False)
        app = Showtime(server)
        try:
            if open_dialog:
                app.click_button(app.form1, FORM1_CALL)
                app.dialog()
            server.xvfb.kill()
            server.xvfb.wait(10)
            _, stderr = app.process.communicate(timeout=10)
            status = app.process.returncode
            self.assertGreater(status, 0, "ended by a signal, or reported success")
            self.assertIn("X11 connection broke", stderr.decode(errors="replace"))
        finally:
            if app.process.poll() is None:
                app.process.kill()
            server.close()

    def test_while_idle(self):
        self.check_dies_cleanly(open_dialog=False)

    def test_while_a_dialog_is_open(self):
        self.check_dies_cleanly(open_dialog=True)


class AtScaleFactorTwo(ProgramTest):
    """Everything doubles: the description's pixels are 1/96 inch."""
    window_manager = False
    screen = (2560, 1600)
    env = {"QT_SCALE_FACTOR": "2"}

    def test_windows_buttons_and_dialog_scale_in_proportion(self):
        s, app = self.server, self.app
        # The X server sees device pixels ...
        client = s.client_rect(app.form1)
        self.assertEqual(client, Rect(*(2 * v for v in FORM1_FRAME)))
        # ... while Qt tells the accessibility bus its own, unscaled pixels.
        for caption, (left, top, width, height) in (("call showTime", FORM1_CALL),
                                                    ("Last user", FORM1_LAST_USER),
                                                    ("Show Form2", FORM1_SHOW_FORM2)):
            self.assertEqual(app.extents(caption),
                             Rect(FORM1_FRAME.x + left, FORM1_FRAME.y + top, width, height), caption)
        s.screenshot("scaled-form1")

        self.assertEqual(self.press(app.form1, FORM1_CALL), count_message(4))
        self.assertCentred(lambda: s.client_rect(app.dialog()))
        device = s.client_rect(app.dialog())
        dialog = Rect(*(v // 2 for v in device))
        text = app.extents(count_message(4))
        self.assertTrue(dialog.x <= text.x and text.x + text.width <= dialog.x + dialog.width, (dialog, text))
        self.assertTrue(dialog.y <= text.y and text.y + text.height <= dialog.y + dialog.height, (dialog, text))
        s.screenshot("scaled-dialog")
        app.close_dialog()


if __name__ == "__main__":
    unittest.main(verbosity=2)
