#!/usr/bin/env python3
"""End-to-end tests: the built showtime under Xvfb, driven from outside.

The desktop checks (DesktopChecks) run once per desktop: OnOpenbox,
OnXfwm4, OnMetacity, OnMutter, OnKwin, OnWaylandThroughXwayland and
WithoutWindowManager. Each check names what it needs of a desktop with
@needs, and DESKTOPS says what each desktop can give; a class skips the
checks its desktop cannot. Every other class checks one situation. ctest
picks the classes by name (tests/CMakeLists.txt); to run one:

    SHOWTIME=build-test/src/showtime tests/e2e/own_session.sh \
        /usr/bin/python3 tests/e2e/test_showtime.py OnKwin
"""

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
import unittest

import pyatspi
from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib.protocol import event as xevent

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from pressing_keys import PRESSING_KEYS  # noqa: E402
from harness import (FORM1_CALL, FORM1_FRAME, FORM1_LAST_USER, FORM1_SHOW_FORM2, FORM2_CALL, FORM2_FRAME,
                     FORM2_LAST_USER, ICONIC, NORMAL, RESIZE_GRIP, RETRIES, Rect, Showtime,
                     WaylandSession, XServer, asking_again, count_message, print_retries, wait_for)

# Empty spots of each form that the other, at its described place, leaves
# uncovered whichever is in front: Form1's right edge, Form2's left edge.
# Neither is under the dialog.
FORM1_UNCOVERED = (860, 300)
FORM2_UNCOVERED = (160, 400)

# How soon a window the program has asked to map is on the screen once
# nothing stands in its way: at once, give or take a busy machine.
AT_ONCE = 2.0


def shows(top):
    """Whether a top-level window, at this place on the screen (see
    EventLog.on_screen_since), shows anything there. kwin maps each frame it
    makes at 1x1 first, with nothing in it, and sizes and places it next."""
    return top is not None and (top.width > 1 or top.height > 1)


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
        self.started = self.server.log.mark()  # (what the log heard from here on is this run's)
        self.app = Showtime(self.server, env=self.env)

    def tearDown(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is not None and any(test is self for test, _ in result.failures + result.errors):
            # What the screen was like as it failed, and what the program
            # said: a failure seen once on a busy machine has only this.
            try:
                print(f"\nat the failure:\n{self.server.describe()}", file=sys.stderr)
            except Exception as e:  # the server itself has gone
                print(f"\nat the failure, the X server could not be asked: {e}", file=sys.stderr)
            print(f"showtime said:\n{self.app.stderr_text()}", file=sys.stderr, flush=True)
            self.app.stop()
            return
        # A check that passed ends the run as a person does, and the program
        # must end well: alive until then, status 0, nothing unexpected said.
        try:
            self.app.finish()
        finally:
            self.app.stop()

    def assertCentred(self, measure):
        """measure() gives the rectangle, which must be centred on the screen
        as soon as the window is there."""
        # Exact to the pixel at scale 1; scaled, within one.
        slack = 0 if self.app.scale == 1 else 1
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

    def program_windows_but(self, windows):
        """Whether a window id is one the program made (the X server hands
        each client ids with a base of its own), other than the given
        windows and those inside them, given the windows it is in. (A window
        inside a form is a part of it: Qt makes one in each.)"""
        mask = self.server.x.display.info.resource_id_mask
        base = self.app.form1.id & ~mask
        ids = {w.id for w in windows}
        return lambda w, ancestors=(): w & ~mask == base and w not in ids and not ids.intersection(ancestors)

    def assertNothingElseShown(self, *windows):
        """Nothing of the program's but the given windows (its forms and the
        dialog) was on the screen, for any moment since it started: no other
        window of its own was viewable with a part inside the screen, itself
        or in a frame; and each other one the window manager listed as a
        client (what a task bar lists) had _NET_WM_STATE_SKIP_TASKBAR all the
        while it was listed. (kwin frames a window only once it is mapped:
        the program maps stand-ins of its own, far off the screen, to learn
        kwin's frame before a form maps.)"""
        s = self.server
        s.log.catch_up(s.x)
        other = self.program_windows_but(windows)
        shown = [f"{w:#x} at {own or top}" + (f" (its frame at {top})" if own and top != own else "")
                 for w, own, top, ancestors in s.log.on_screen_since(self.started)
                 if other(w, ancestors) and shows(top)]
        skip = s.atom("_NET_WM_STATE_SKIP_TASKBAR")
        listed = [(w, state) for w, state in s.log.listed_since(self.started) if other(w)]
        unread = sorted({w for w, state in listed if state is None})
        if unread:
            # Gone before the log, behind on a busy machine, could read
            # its state: nothing to hold against it, nor to pass it on.
            print(f"\nwindows of the program listed as clients whose state could not be read: "
                  f"{[hex(w) for w in unread]}", file=sys.stderr, flush=True)
        in_task_bar = [f"{w:#x} with _NET_WM_STATE {[s.x.get_atom_name(a) for a in state]}"
                       for w, state in listed if state is not None and skip not in state]
        self.assertEqual(shown, [], "other windows of the program on the screen")
        self.assertEqual(in_task_bar, [], "other windows of the program listed for a task bar")

    def assertAppearedOnceWhereItIs(self, window, since):
        """Since the mark, the window came on the screen once, where it is
        now, and nowhere else: it did not show first somewhere (or in some
        frame) and then move, nor go and come back."""
        s = self.server
        s.log.catch_up(s.x)
        seen = [(own, top) for w, own, top, _ in s.log.on_screen_since(since) if w == window.id]
        tops = [top if shows(top) else None for _, top in seen]
        # (Each new place once: the client moving within its frame, as
        # kwin's does as it takes it in, is the window manager's own.)
        tops = [top for n, top in enumerate(tops) if n == 0 or top != tops[n - 1]]
        while tops and tops[0] is None:
            tops.pop(0)
        g = s.frame(window).get_geometry()
        self.assertEqual(tops, [Rect(g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width)],
                         f"the places {s.title(window)} (in its frame, if any) took on the screen, in order; "
                         f"its client area's and its frame's: {seen}")

    def assertFrame(self, window, expected):
        """The frame is where it should be as soon as the window is mapped
        (the window manager has framed it by then)."""
        self.assertEqual(self.server.frame_rect(window), expected)

    def raise_form1(self):
        """Clicks Form1's title bar, which Form2 leaves uncovered. (In a
        Wayland session the compositor takes the pointer itself, not through
        XWayland: there Form1 is picked from the task list instead.)"""
        self.bring_forward(self.app.form1, (FORM1_FRAME.x + 100, FORM1_FRAME.y + 8))

    def click_until_active(self, form, spot):
        """Clicks the spot and waits until the window manager has made the
        form active and the program has the keyboard in it. The click is
        made again (every second and a half, well apart, not to make a
        double click) only while the window manager has not made the form
        active: a busy metacity was seen to let a click on a title bar go.
        Once it has, the program must follow with no more clicks."""
        s = self.server
        dropper = ("metacity, busy (lets a click on a title bar go)" if s.wm_name == "metacity" else None)
        if dropper:
            asking_again(lambda: s.click(*spot), lambda: s.active_window() == form.id, 1.5, dropper,
                         f"{s.title(form)} to be made active")
        else:
            s.click(*spot)
            wait_for(lambda: s.active_window() == form.id, f"{s.title(form)} to be made active")
        wait_for(lambda: (self.app.focused() or (None,))[0] == s.title(form),
                 lambda: f"the program's keyboard in {s.title(form)} (it is on {self.app.focused()})")

    def press(self, form, button):
        """Clicks a button of the active form that opens a dialog and returns
        the dialog's text."""
        self.app.click_for_dialog(form, button)
        return self.app.dialog_text()

    def assertNear(self, rect, expected, slack):
        self.assertLessEqual(max(abs(a - b) for a, b in zip(rect, expected)), slack, (rect, expected))

    def on_own_server(self):
        """For a test that kills the window manager: a screen of its own,
        with the program started again there, so that the class's stays as
        it was."""
        self.app.stop()
        if getattr(self, "own_server", None):  # (one of a table's cases before)
            self.own_server.close()
        server = self.own_server = self.make_server()
        self.addCleanup(server.close)  # (after tearDown has stopped the program)
        self.server = server
        self.started = server.log.mark()
        self.app = Showtime(server, env=self.env)
        # Window managers that take the program's windows in as they start
        # reframe Form1: it did not stay as it was mapped.
        self.form1_reframed = True
        return server, self.app

    def bring_forward(self, form, spot=None):
        """Makes a form the active one as a person does, with a click on a
        spot of it (by default one that the other leaves uncovered; in a
        Wayland session, from the task list), and waits until it is."""
        s = self.server
        if isinstance(s, WaylandSession):
            s.activate(form)
            wait_for(lambda: s.active_window() == form.id, f"{s.title(form)} to be active")
        else:
            self.click_until_active(form, spot or (FORM1_UNCOVERED if form.id == self.app.form1.id
                                                   else FORM2_UNCOVERED))

    def drag_frame(self, window, frame):
        """Moves (a drag of the title bar) or resizes (a drag of the
        bottom-right corner) the window's frame to frame, as a person does. In
        a Wayland session, where the compositor takes the pointer itself, as
        a pager does. A drag is the window manager's to carry out (mutter's
        frame takes a press only where it has seen the pointer a while): one
        that it did not follow is made again, hovering longer, and counted."""
        s = self.server
        if isinstance(s, WaylandSession):
            s.move_resize(window, frame)
            wait_for(lambda: s.frame_rect(window) == frame, lambda: f"the frame to go to {frame} ({s.frame_rect(window)})")
            return
        for attempt in range(3):
            now = s.frame_rect(window)
            if now == frame:
                return
            if attempt:
                RETRIES.append((f"{s.wm_name} (did not follow a drag of its frame)", f"a drag to {frame}", True))
                print(f"\n{s.wm_name} did not follow a drag to {frame}: dragging again", file=sys.stderr, flush=True)
            if now[2:] == frame[2:]:
                start = (now.x + 200, now.y + s.frame_extents(window)[2] // 2)  # the title bar
            else:
                grip = RESIZE_GRIP[s.wm_name]
                start = (now.x + now.width - 1 + grip, now.y + now.height - 1 + grip)
            end = (start[0] + frame.x + frame.width - now.x - now.width, start[1] + frame.y + frame.height - now.y
                   - now.height) if now[:2] == frame[:2] else (start[0] + frame.x - now.x, start[1] + frame.y - now.y)
            if s.drag(start, end, lambda: s.frame_rect(window) == frame, hover=0.05 * 2 ** attempt):
                return
        self.fail(f"dragged the frame to {frame}, and it is at {s.frame_rect(window)}")


# What a desktop check may need of the desktop it runs on, and the reason it
# is skipped on one that cannot give it.
LACKING = {
    "gives the keyboard": "with no window manager, nothing gives a form the keyboard",
    "minimises": "with no window manager, nothing minimises a window",
    "moves windows": "with no window manager, nobody moves a window",
    "takes requests": "with no window manager, there is none to ask",
    # The checks stop (SIGSTOP) and kill the window manager's own process,
    # and the X server and the program carry on. In a Wayland session the
    # window manager is the compositor, which the session cannot do without.
    "hangs": "needs an X window manager that can hang",
    "hangs and dies": "needs an X window manager that can hang and die on its own",
    # Held while the program asks for Form2's frame, let go while the program
    # is held, and asked once to minimise Form2. (metacity, and mutter in a
    # Wayland session, have let a first request to minimise go: see
    # DesktopChecks.minimise.)
    "minimises while the program is held": "needs an X window manager that can hang, answers a request for a "
                                           "frame in order, and minimises at the first request",
    # A restart, a replacement and a death are the same code under every X
    # window manager: checked under openbox, and under kwin, whose frames
    # the program learns from stand-ins of its own; each followed by one
    # with other frames, so that a frame kept from the dead one shows.
    "stands for the others across changes": "the same code under every X window manager; openbox and kwin tell "
                                            "frames apart",
    # What is checked is the program's own, the same under every window
    # manager; and a focus moved behind its back leaves some (xfwm4, on a
    # busy machine) out of step with the X server.
    "a focus set behind its back": "run under openbox",
    # A frozen one that grabs the button to raise a window on a click, and
    # lets the click on only once it has seen it: the program then cannot
    # be clicked at all.
    "holds a click while frozen": "this window manager lets a click on a form under the dialog through at once",
}

# What each desktop can be checked for: its class's desktop names its row.
AN_X_WINDOW_MANAGER = {"gives the keyboard", "minimises", "moves windows", "takes requests", "hangs",
                       "hangs and dies"}
DESKTOPS = {
    "openbox": AN_X_WINDOW_MANAGER | {"minimises while the program is held", "stands for the others across changes",
                                      "a focus set behind its back", "holds a click while frozen"},
    "xfwm4": AN_X_WINDOW_MANAGER | {"minimises while the program is held", "holds a click while frozen"},
    "metacity": AN_X_WINDOW_MANAGER,
    "mutter": AN_X_WINDOW_MANAGER | {"minimises while the program is held"},
    "kwin": AN_X_WINDOW_MANAGER | {"stands for the others across changes"},
    "wayland": {"gives the keyboard", "minimises", "moves windows", "takes requests"},
    "none": set(),
}
assert all(can <= LACKING.keys() for can in DESKTOPS.values())


def needs(*capabilities):
    """Marks a desktop check as one for the desktops that can give all of
    these (DESKTOPS); elsewhere DesktopChecks skips it."""
    assert set(capabilities) <= LACKING.keys(), capabilities

    def mark(check):
        check.needs = capabilities
        return check
    return mark


class DesktopChecks:
    """What must hold on every desktop: run once per window manager, by a
    class whose desktop names a row of DESKTOPS."""

    # Whether the window manager moved Form1's frame in the test, not the
    # program: a new one framed it, or one animated its minimising.
    form1_reframed = False

    def __init_subclass__(cls, **kwargs):
        # A check that needs what the class's desktop cannot give is skipped
        # before the program is started for it, with the table's reason.
        super().__init_subclass__(**kwargs)
        can = DESKTOPS[cls.desktop]
        for name in [name for name in dir(cls) if name.startswith("test")]:
            check = getattr(cls, name)
            lacking = [c for c in getattr(check, "needs", ()) if c not in can]
            if lacking:
                setattr(cls, name, unittest.skip(LACKING[lacking[0]])(check))

    def desktop_can(self, capability):
        return capability in DESKTOPS[self.desktop]

    def tearDown(self):
        try:
            if self.app.alive() and not self.form1_reframed:
                self.assertStayedAsMapped(self.app.form1)
        finally:  # (the program is stopped whatever that finds)
            super().tearDown()

    def test_starts_with_only_form1_at_its_frame(self):
        s = self.server
        self.assertEqual(s.visible_windows("Form2"), [])
        self.assertFrame(self.app.form1, FORM1_FRAME)
        self.assertEqual(s.icon_size(self.app.form1), (32, 32))
        form1 = self.app.accessible()[0]
        self.assertEqual((form1.name, form1.getRole()), ("Form1", pyatspi.ROLE_FRAME))
        s.screenshot(f"{self.desktop}-form1")
        # Nothing else of the program's came on the screen or into a task
        # bar as it started, up to its first dialog (by then the program has
        # learnt the frames it needs).
        self.assertEqual(self.press(self.app.form1, FORM1_CALL), count_message(4))
        self.assertNothingElseShown(self.app.form1, self.app.dialog())
        self.app.close_dialog()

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

    @needs("gives the keyboard")
    def test_tab_moves_focus_in_order_and_space_presses(self):
        s, app = self.server, self.app
        app.wait_focus("call showTime")
        s.key("Tab")
        app.wait_focus("Last user")
        # Each key that presses a button presses it once, and the keyboard
        # comes back to it.
        for key, close in PRESSING_KEYS:
            with self.subTest(key=key):
                s.key(key)
                app.dialog()
                self.assertEqual(app.dialog_text(), "Quendal")
                self.assertEqual(len(app.dialogs()), 1)
                app.close_dialog(close)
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

    @needs("a focus set behind its back")
    def test_keys_reach_the_dialog_when_a_blocked_form_has_the_focus(self):
        """A click on a form under the dialog has the window manager give
        that form the X input focus until the program hands it back to the
        dialog. On a busy machine a key can come in that moment, and the
        dialog can close while the form still has it. Here the focus moves
        as the window manager moves it, and the key follows at once."""
        s, app = self.server, self.app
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

    @needs("minimises")
    def test_minimised_forms_come_back_as_they_were_at_once(self):
        """Minimised from a task bar and brought back from a pager, a form is
        where it was, keeps the frame the window manager gave it, and the
        program answers at once."""
        s, app = self.server, self.app
        self.form1_reframed = True  # (the window manager's animation moves its frame)
        app.assert_answers()
        # Each at a place of the user's, not the described one, first.
        for n, (name, frame) in enumerate((("Form1", Rect(100, 60, 696, 480)), ("Form2", Rect(450, 400, 696, 480)))):
            form = app.form1 if name == "Form1" else self.show_form2()
            wait_for(lambda: s.active_window() == form.id, f"{name} to be active")
            s.move_resize(form, frame)
            wait_for(lambda: s.frame_rect(form) == frame, lambda: f"{name} to move to {frame} ({s.frame_rect(form)})")
            extents = s.frame_extents(form)
            app.minimise(form, name)
            s.activate(form)
            # (openbox shows the frame growing back from where its icon would
            # be: wait for it to come to rest.)
            app.wait_answering(lambda: s.wm_state(form) == NORMAL and s.viewable(form)
                               and s.active_window() == form.id and s.frame_rect(form) == frame,
                               lambda: f"{name} to come back to {frame} (it is at {s.frame_rect(form)})")
            # A click on a button, where it was, is answered at once. It is
            # made once the form is where the program has it, as a person
            # clicks on what is in front of them: busy openbox put the form
            # back, then drew a late step of its animation 24 px below, then
            # put it back again.
            app.click_for_dialog(form, FORM1_CALL if name == "Form1" else FORM2_CALL)
            self.assertEqual(app.dialog_text(), count_message(4 + n))
            self.assertEqual(s.frame_extents(form), extents, f"{name}'s frame extents")
            self.assertEqual(s.frame_rect(form), frame, f"{name} moved")
            app.close_dialog()

    @needs("minimises")
    def test_form2_closed_while_minimised_comes_back_on_show_form2(self):
        s, app = self.server, self.app
        form2 = self.show_form2()
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        app.minimise(form2, "Form2")
        s.close_window(form2)
        app.wait_answering(lambda: not app.shows("Form2") and s.wm_state(form2) != ICONIC, "Form2 to close")
        again = self.show_form2()
        app.wait_answering(lambda: s.wm_state(again) == NORMAL and s.active_window() == again.id,
                           "Form2 to come back, active")
        self.assertFrame(again, FORM2_FRAME)
        self.assertStayedAsMapped(again)

    def show_form2_with_the_wm_held(self):
        """Presses "Show Form2" with Space on the focused button while the
        window manager is held, and waits until the program has shown Form2.
        (Not a click: a window manager held before it has taken in which
        window has the focus still holds a click there.)"""
        s, app = self.server, self.app
        app.wait_focus("call showTime", "Form1")
        s.key("Tab")
        s.key("Tab")
        app.wait_focus("Show Form2", "Form1")
        s.freeze_wm()
        s.key("space")
        app.wait_answering(lambda: app.shows("Form2"), "the program to show Form2")

    def open_dialog_with_the_wm_held(self):
        """Presses "call showTime" with Space on the focused button while the
        window manager is held, and waits until the program has shown the
        dialog."""
        s, app = self.server, self.app
        app.wait_focus("call showTime", "Form1")
        s.freeze_wm()
        s.key("space")
        app.wait_answering(lambda: app.shows("showtime"), "the program to show the dialog")

    @needs("minimises while the program is held")
    def test_form2_minimised_as_it_appears_stays_minimised(self):
        """Form2, minimised by the user as soon as it appears, stays so,
        however late the program hears that it was mapped: a busy machine
        had it back, active, 30 s on."""
        s, app = self.on_own_server()
        # The program is held up just after it has asked for Form2 to be
        # mapped, and before it hears that it was: the window manager, held
        # meanwhile, then maps it, and the user minimises it.
        self.show_form2_with_the_wm_held()
        program = app.program_pid()
        os.kill(program, signal.SIGSTOP)
        try:
            s.thaw_wm()
            form2 = wait_for(lambda: (s.visible_windows("Form2") or [None])[0], "Form2 to map")
            wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
            s.minimise(form2)
            wait_for(lambda: s.wm_state(form2) == ICONIC, "Form2 to be minimised")
        finally:
            os.kill(program, signal.SIGCONT)
        # The program has heard all of it, and the window manager has done
        # all the program asked meanwhile.
        app.assert_answers()
        app.assert_answers()
        s.wm_took_all_in()
        self.assertEqual(s.wm_state(form2), ICONIC)

    @needs("moves windows")
    def test_form2_comes_back_where_the_user_left_it(self):
        s, app = self.server, self.app
        form2 = self.show_form2()
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        self.drag_frame(form2, Rect(400, 300, FORM2_FRAME.width, FORM2_FRAME.height))
        users = Rect(400, 300, 800, 500)
        self.drag_frame(form2, users)
        s.close_window(form2)
        wait_for(lambda: not s.visible_windows("Form2"), "Form2 to hide")
        again = self.show_form2()
        self.assertFrame(again, users)
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        self.assertStayedAsMapped(again)
        # Its buttons are where the program has them, there.
        self.assertEqual(self.press(again, FORM2_CALL), count_message(4))
        app.close_dialog()
        # Form1, which the user left, is where the description puts it.
        self.assertFrame(app.form1, FORM1_FRAME)

    @needs("stands for the others across changes")
    def test_form2_comes_back_where_the_user_left_it_across_window_managers(self):
        """Where the user put Form2 is kept when the window manager restarts,
        is replaced or dies, and so is where the user puts it after that."""
        for change, successor in (("restarts", self.window_manager), ("is replaced", self.successor),
                                  ("dies", None)):
            with self.subTest(change=change):
                s, app = self.on_own_server()
                form2 = self.show_form2()
                wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
                users = Rect(300, 260, FORM2_FRAME.width, FORM2_FRAME.height)
                s.move_resize(form2, users)
                wait_for(lambda: s.frame_rect(form2) == users, "Form2 where the user put it")
                s.kill_wm()
                if successor:
                    s.start_wm(successor)
                    users = Rect(420, 200, FORM2_FRAME.width, FORM2_FRAME.height)
                    s.move_resize(form2, users)
                    wait_for(lambda: s.frame_rect(form2) == users, "Form2 where the user put it again")
                s.close_window(form2)
                app.wait_answering(lambda: s.off_screen(form2), "Form2 to hide")
                app.click_button(app.form1, FORM1_SHOW_FORM2, active=bool(successor))
                again = app.wait_answering(lambda: (s.visible_windows("Form2") or [None])[0], "Form2 to show")
                self.assertFrame(again, users)
                self.assertStayedAsMapped(again)
                app.finish()

    # Each way a person closes a message dialog, after clicks on forms under
    # it: (the form that opens it, the forms clicked while it is open, the
    # way it is closed). Each way is tried after a click on the other form
    # only, from either form, and after clicks on both. Form1 has the
    # keyboard on "call showTime" and Form2 on "lastUser", so Space afterwards
    # shows which of them has it.
    FOCUS_CASES = [case for n, way in enumerate(("Return", "Escape", "space", "OK", "close box"))
                   for case in (("Form1", ("Form2",), way), ("Form2", ("Form1",), way),
                                ("Form2", ("Form1", "Form2"), way) if n % 2 else ("Form1", ("Form2", "Form1"), way))]

    def wait_in_front(self, window, others):
        """Waits until the window's frame is above the others' frames, once
        the window manager has handled the clicks made before (a busy one
        holds a click on a form under the dialog until it has raised the
        form: until then the dialog is still in front)."""
        s = self.server
        if isinstance(s, WaylandSession) or not s.wm:
            return  # (the X stacking is not what XWayland shows; with none, nothing raises a window)
        s.wm_took_all_in()

        def in_front():
            order = s.stacking()
            try:
                top = order.index(s.frame(window).id)
                return all(order.index(s.frame(o).id) < top for o in others)
            except Exception:  # (a frame that went as we looked)
                return False
        self.app.wait_answering(in_front, f"{s.title(window)} to come in front")

    def form_with_the_keyboard(self, forms, keyboard):
        """The name of the form that is active, has the X focus, and whose
        button the program has focused as expected, if all three agree."""
        s = self.server
        active = s.active_window()
        name = next((name for name, form in forms.items() if form.id == active), None)
        focus = s.x.get_input_focus().focus
        return (name if name and getattr(focus, "id", None) == active and self.app.focused() == (name, keyboard[name])
                else None)

    @needs("gives the keyboard")
    def test_the_keyboard_comes_back_however_the_dialog_closes(self):
        s, app = self.server, self.app
        form2 = self.show_form2()
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        app.wait_focus("call showTime", "Form2")
        s.key("Tab")
        app.wait_focus("lastUser", "Form2")
        self.bring_forward(app.form1)
        app.wait_focus("Show Form2", "Form1")  # (the button clicked last)
        s.key("Tab")
        app.wait_focus("call showTime", "Form1")
        forms = {"Form1": app.form1, "Form2": form2}
        keyboard = {"Form1": "call showTime", "Form2": "lastUser"}
        record = {"calls": 0, "last": "Quendal"}

        def space_opens_the_dialog(name, since=None):
            """Space on the button that has the keyboard, and what it opens.
            With since (a mark in the event log from before the check saw
            name's form with the keyboard), the other form's button may open
            instead, but only where the log shows the window manager made
            that form active after name's: a window manager may make the
            form clicked under the dialog active a moment after the one it
            made active as the dialog closed (busy kwin, once), and Space
            then goes to that form."""
            texts = {"Form1": count_message(4 + record["calls"]), "Form2": record["last"]}
            s.key("space")
            app.dialog()
            text = app.dialog_text()
            other = "Form2" if name == "Form1" else "Form1"
            if since is not None and text == texts[other]:
                made_active = s.log.made_active_since(since)
                later = (forms[other].id in made_active
                         and made_active[::-1].index(forms[other].id) < made_active[::-1].index(forms[name].id)
                         if forms[name].id in made_active else forms[other].id in made_active)
                self.assertTrue(later, f"Space went to {other}, which the window manager had not made active "
                                       f"after {name} (made active since: {made_active})")
                print(f"\nSpace went to {other}, made active after {name}", file=sys.stderr, flush=True)
                name = other
            self.assertEqual(text, texts[name])
            if name == "Form1":
                record["calls"] += 1
                record["last"] = "Form1"

        for case in self.FOCUS_CASES:
            opener, clicks, way = case
            try:
                if s.active_window() != forms[opener].id:
                    self.bring_forward(forms[opener])
                app.wait_focus(keyboard[opener], opener)
                space_opens_the_dialog(opener)
                dialog = app.dialog()
                ok = app.dialog_contents()[1][0].queryComponent().getExtents(0)
                for name in clicks:
                    s.click(*(FORM1_UNCOVERED if name == "Form1" else FORM2_UNCOVERED))
                if way == "OK":
                    # The window manager raises the form clicked under the
                    # dialog, and the dialog comes back in front as the
                    # program asks: a person clicks OK once it shows.
                    self.wait_in_front(dialog, [forms[name] for name in clicks])
                    s.click(ok.x + ok.width // 2, ok.y + ok.height // 2)
                elif way == "close box":
                    s.close_window(dialog)
                else:
                    s.key(way)
                app.wait_no_dialog()
                since = s.log.mark(s.x)
                # The window manager gives the keyboard to the opener or to
                # the form clicked last (on Wayland the program asks for the
                # opener, and the compositor may still choose). Either
                # way the form it makes active has the keyboard, on the button
                # that had it before, and Space works at once.
                now = wait_for(lambda: self.form_with_the_keyboard(forms, keyboard),
                               lambda: f"a form to have the keyboard (the program's focus is on {app.focused()}, "
                                       f"the active window is {s.title(s.x.create_resource_object('window', s.active_window()))}, "
                                       f"the X focus on {s.focus_title()})")
                space_opens_the_dialog(now, since)
                app.close_dialog("Escape")
                wait_for(lambda: self.form_with_the_keyboard(forms, keyboard), "a form to have the keyboard again")
            except AssertionError as e:
                raise AssertionError(f"{case}: {e}") from e

    @needs("hangs and dies")
    def test_a_window_manager_that_hangs_and_dies_while_form2_is_shown(self):
        """The program waits on no window manager: one that hangs while Form2
        is being shown leaves the program answering and taking input; when
        it dies, Form2 maps at once, and the window managers that follow
        place every window again as the description says."""
        s, app = self.on_own_server()
        app.wait_focus("call showTime", "Form1")
        app.assert_answers()
        self.show_form2_with_the_wm_held()
        # "Last user" takes the keyboard and opens its dialog. (Not a click:
        # a window manager that froze before it took in which window has
        # the focus still grabs the button there, and holds the click.)
        s.key("Tab", shift=True)
        app.wait_answering(lambda: app.focused() == ("Form1", "Last user"), "the focus on Last user")
        s.key("space")
        app.wait_answering(lambda: app.shows("showtime"), "the program to show the dialog")
        app.assert_answers()

        s.kill_wm()
        form2 = app.wait_answering(lambda: (s.visible_windows("Form2") or [None])[0], "Form2 to map", AT_ONCE)
        dialog = app.wait_answering(lambda: (app.dialogs() or [None])[0], "the dialog to map", AT_ONCE)
        # No frame: the client area takes the outer frame's place.
        self.assertEqual(s.client_rect(form2), FORM2_FRAME)
        self.assertCentred(lambda: s.client_rect(dialog))
        # "Show Form2" brought Form2 to the front, window manager or not.
        order = s.stacking()
        self.assertGreater(order.index(s.frame(form2).id), order.index(s.frame(app.form1).id), "Form2 under Form1")
        self.assertEqual(app.dialog_text(), "Quendal")
        s.close_window(dialog)
        app.wait_no_dialog()

        # Another window manager starts, and places the next windows exactly;
        # then it dies with nothing pending and one like the first starts.
        s.start_wm(self.successor)
        for n, idle_restart in enumerate((None, self.window_manager)):
            s.close_window(form2)
            wait_for(lambda: not s.visible_windows("Form2"), "Form2 to hide")
            if idle_restart:
                s.kill_wm()
                s.start_wm(idle_restart)
                # The dead one may not have taken in that Form2 was closed:
                # the X server maps it again, and one starting at that moment
                # may take it in before the program has closed it again.
                app.wait_answering(lambda: not s.viewable(form2), "Form2 to stay closed")
            app.click_button(app.form1, FORM1_SHOW_FORM2)
            form2 = app.wait_answering(lambda: (s.visible_windows("Form2") or [None])[0], "Form2 to show")
            self.assertFrame(form2, FORM2_FRAME)
            self.assertStayedAsMapped(form2)
            wait_for(lambda: s.active_window() == form2.id, f"Form2 to be active under {s.wm_name}")
            self.assertEqual(self.press(form2, FORM2_CALL), count_message(4 + n))
            self.assertCentred(lambda: s.frame_rect(app.dialog()))
            self.assertStayedAsMapped(app.dialog())
            app.close_dialog()

    @needs("stands for the others across changes")
    def test_a_window_waiting_on_a_hung_window_manager_appears_once_where_it_belongs_whatever_follows(self):
        """Form2, or the dialog, is shown while the window manager hangs, so
        that it waits for it; then that one restarts or another replaces it
        (started with --replace: it claims the screen, and the hung one is
        killed once it has), or it dies and none follows. Each time the
        window appears once,
        where it belongs by the window manager that runs then (with none,
        the client area where the outer frame would be), in front of Form1,
        and stays there; Form2, closed and shown again, comes back there;
        and nothing else of the program's comes on the screen or into a
        task bar meanwhile."""
        for change, successor in (("restarts", self.window_manager), ("is replaced", self.successor),
                                  ("dies", None)):
            for waiting in ("Form2", "the dialog"):
                with self.subTest(change=change, waiting=waiting):
                    try:
                        self.check_a_window_waiting_as_the_window_manager_changes(waiting, successor)
                    except AssertionError as e:
                        raise AssertionError(f"{e}\nat the failure:\n{self.server.describe()}\n"
                                             f"showtime said:\n{self.app.stderr_text()}") from e

    def check_a_window_waiting_as_the_window_manager_changes(self, waiting, successor):
        s, app = self.on_own_server()
        app.wait_focus("call showTime", "Form1")
        app.assert_answers()
        mark = s.log.mark(s.x)
        if waiting == "Form2":
            self.show_form2_with_the_wm_held()
        else:
            self.open_dialog_with_the_wm_held()
        if successor:
            s.replace_wm(successor)
        else:
            s.kill_wm()

        def appears(since, what):
            """The window once it is on the screen: where it belongs, in
            front of Form1, and there since it came, as it came."""
            find = (lambda: s.visible_windows("Form2")) if waiting == "Form2" else app.dialogs
            # With none to follow, at once; else once the next has taken it in.
            window = app.wait_answering(lambda: (find() or [None])[0], what, AT_ONCE if not successor else 30.0)
            order = s.stacking()
            self.assertAppearedOnceWhereItIs(window, since)
            if waiting == "Form2":
                self.assertEqual(s.frame_rect(window), FORM2_FRAME)
            else:
                self.assertCentred(lambda: s.frame_rect(window))
            self.assertGreater(order.index(s.frame(window).id), order.index(s.frame(app.form1).id),
                               f"{waiting} under Form1")
            self.assertStayedAsMapped(window)
            return window

        window = appears(mark, f"{waiting} to appear")
        if waiting == "Form2":
            s.close_window(window)
            app.wait_answering(lambda: s.off_screen(window), "Form2 to hide")
            mark = s.log.mark(s.x)
            app.click_button(app.form1, FORM1_SHOW_FORM2, active=bool(successor))
            self.assertEqual(appears(mark, "Form2 to appear again").id, window.id)
        else:
            self.assertEqual(app.dialog_text(), count_message(4))
        self.assertNothingElseShown(app.form1, window)
        app.finish()

    @needs("hangs and dies")
    def test_a_form_closed_as_the_window_manager_dies_stays_closed(self):
        """A window manager that dies before it has taken in that Form2 was
        closed leaves the X server to map Form2 again: the program closes it
        again, and "Show Form2" shows it as ever."""
        s, app = self.on_own_server()
        form2 = self.show_form2()
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        s.freeze_wm()
        # The close box's message, as the window manager would send it.
        form2.send_event(xevent.ClientMessage(window=form2, client_type=s.atom("WM_PROTOCOLS"),
                                              data=(32, [s.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])))
        s.x.sync()
        app.wait_answering(lambda: not s.viewable(form2), "Form2 to close")
        s.kill_wm()  # (by then the X server has mapped Form2 again)
        app.wait_answering(lambda: not s.viewable(form2), "Form2 to close again")
        app.click_button(app.form1, FORM1_SHOW_FORM2)
        self.assertEqual(s.window("Form2").id, form2.id)
        self.assertEqual(s.client_rect(form2), FORM2_FRAME)  # (no frame now)

    @needs("hangs and dies")
    def test_a_dialog_waiting_on_a_hung_window_manager_holds_its_forms(self):
        """While the dialog waits for a hung window manager, no form takes a
        click; when the window manager dies, the dialog maps at once."""
        s, app = self.on_own_server()
        app.assert_answers()
        self.open_dialog_with_the_wm_held()
        if not self.desktop_can("holds a click while frozen"):
            client = s.client_rect(app.form1)
            for left, top, width, height in (FORM1_CALL, FORM1_SHOW_FORM2):
                s.click(client.x + left + width // 2, client.y + top + height // 2)
        app.assert_answers()

        s.kill_wm()
        dialog = app.wait_answering(lambda: (app.dialogs() or [None])[0], "the dialog to map", AT_ONCE)
        self.assertCentred(lambda: s.client_rect(dialog))
        self.assertEqual(app.dialog_text(), count_message(4))
        self.assertEqual(len(app.dialogs()), 1)
        self.assertEqual(s.visible_windows("Form2"), [])
        s.close_window(dialog)
        app.wait_no_dialog()
        # The clicks under it counted no call.
        self.assertEqual(self.press(app.form1, FORM1_CALL), count_message(5))
        s.close_window(app.dialog())
        app.wait_no_dialog()

    @needs("hangs")
    def test_keys_typed_before_the_window_manager_takes_the_dialog_in_reach_it(self):
        """A hung window manager has neither mapped the dialog nor given it
        the keyboard, which the form that opened it still has: keys typed
        then go to the dialog, each once and in order."""
        s, app = self.on_own_server()
        self.open_dialog_with_the_wm_held()
        self.assertEqual(app.dialog_text(), count_message(4))
        # Escape closes it, and the form has the keyboard again: Space
        # counts the next call. Tab, typed while that dialog is open, goes
        # to it, not to the form behind it.
        s.key("Escape")
        app.wait_answering(lambda: not app.shows("showtime"), "Escape to close the dialog")
        s.key("space")
        app.wait_answering(lambda: app.shows("showtime"), "Space to open the dialog again")
        self.assertEqual(app.dialog_text(), count_message(5))
        s.key("Tab")
        s.key("Return")
        app.wait_answering(lambda: not app.shows("showtime"), "Return to close the dialog")
        app.wait_focus("call showTime", "Form1")
        s.thaw_wm()
        self.assertEqual(app.dialogs(), [])

    @needs("takes requests")
    def test_a_click_on_a_form_under_the_dialog_asks_the_window_manager_for_nothing(self):
        """A click on a form under the dialog: the window manager may bring
        that form forward, and the program hands the focus back to the
        dialog, which comes back in front. The program itself does not ask
        for the form clicked to be made active: openbox carried that out
        after the dialog was back in front, and covered it with the form
        again; a click on OK in that moment, long on a busy machine, landed
        on the form and did nothing."""
        s, app = self.server, self.app
        self.assertEqual(self.press(app.form1, FORM1_CALL), count_message(4))
        mark = s.log.mark(s.x)
        s.click(*FORM1_UNCOVERED)
        # A window manager may hold the click until it has brought the form
        # forward; then it lets it go on to the program. A key comes to the
        # program after it: once Escape has closed the dialog, the program
        # has taken the click in.
        wait_for(lambda: not s.pointer_held(), "the window manager to let the click go")
        s.key("Escape")
        app.wait_no_dialog()
        s.log.catch_up(s.x)
        self.assertNotIn(app.form1.id, s.log.asked_active_since(mark),
                         "the program asked the window manager to make Form1 active, under the dialog")

    @needs("holds a click while frozen")
    def test_a_click_under_the_dialog_that_the_window_manager_holds_does_not_act_after_it(self):
        """A window manager that holds a click on a form under the dialog
        (busy, or hung a moment) lets it go after a key has closed the
        dialog: the click was made under the dialog, and does nothing."""
        s, app = self.on_own_server()
        self.assertEqual(self.press(app.form1, FORM1_CALL), count_message(4))
        s.freeze_wm()
        client = s.client_rect(app.form1)
        left, top, width, height = FORM1_SHOW_FORM2
        s.click(client.x + left + width // 2, client.y + top + height // 2)
        s.key("Escape")
        app.wait_answering(lambda: not app.shows("showtime"), "Escape to close the dialog")
        s.thaw_wm()
        # The window manager makes the form clicked active, and lets the
        # click go on to it; Tab, pressed after, comes after it.
        wait_for(lambda: s.active_window() == app.form1.id, "Form1 to be made active")
        s.key("Tab")
        app.wait_focus("Last user", "Form1")
        self.assertFalse(app.shows("Form2"))

    @needs("hangs and dies")
    def test_a_window_manager_that_dies_taking_form1_in_leaves_it_where_the_program_has_it(self):
        """One that dies in the middle of taking Form1 in, the program's
        request to place it still in hand, leaves the program knowing where
        Form1 is: its buttons take a click where they show."""
        self.app.stop()
        s = self.server = self.make_server()
        self.addCleanup(s.close)  # (after tearDown has stopped the program)
        self.form1_reframed = True  # (it moves as it is taken in and let go)
        # Hung from the start: the program gives up asking it for Form1's
        # frame, places Form1 by a guess and shows it. Let go, it takes
        # Form1 in, and the program puts Form1 right; it dies just then.
        s.freeze_wm()
        app = self.app = Showtime(s, env=self.env, on_x=False)
        app.wait_answering(lambda: app.shows("Form1"), "the program to show Form1")
        form1 = app.form1 = wait_for(lambda: (s.windows_titled("Form1") or [None])[0], "Form1's window")
        s.thaw_wm()
        wait_for(lambda: form1.query_tree().parent != s.root, "the window manager to take Form1 in")
        s.freeze_wm()
        s.kill_wm()
        self.assertEqual(self.press(form1, FORM1_CALL), count_message(4))
        s.close_window(app.dialog())
        app.wait_no_dialog()

    def test_closing_form1_ends_the_run_and_the_next_starts_over(self):
        s, app = self.server, self.app
        self.assertEqual(self.press(app.form1, FORM1_CALL), count_message(4))
        app.close_dialog()
        self.show_form2()
        self.assertEqual(app.close_form1(), 0)
        wait_for(lambda: not s.visible_windows("Form2"), "Form2 to go with it")
        app.stop()

        self.app = Showtime(s)
        self.assertFrame(self.app.form1, FORM1_FRAME)
        self.assertEqual(self.press(self.app.form1, FORM1_LAST_USER), "Quendal")
        self.app.close_dialog()
        self.assertEqual(self.press(self.app.form1, FORM1_CALL), count_message(4))
        self.app.close_dialog()


# The desktop checks under each X window manager: OnOpenbox in ctest's e2e,
# each other in e2e-<its name>. successor is the one started after it died:
# one with other frames, so that a frame the program kept from the dead one
# shows.
class OnOpenbox(DesktopChecks, ProgramTest):
    window_manager = desktop = "openbox"
    successor = "metacity"


class OnXfwm4(DesktopChecks, ProgramTest):
    window_manager = desktop = "xfwm4"
    successor = "openbox"


class OnMetacity(DesktopChecks, ProgramTest):
    window_manager = desktop = "metacity"
    successor = "openbox"


class OnMutter(DesktopChecks, ProgramTest):
    window_manager = desktop = "mutter"
    successor = "openbox"


class OnKwin(DesktopChecks, ProgramTest):
    window_manager = desktop = "kwin"
    successor = "openbox"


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
        app.finish()  # (alive, and nothing said; no X window to close it by)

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
        # One question, for Form1: put again while it waits (a window
        # manager that has just started may drop the first), and no more
        # once Form1 has mapped without an answer.
        asked = self.wm.requests()
        self.assertGreaterEqual(asked, 1)
        self.assertEqual(s.client_rect(app.form1), FORM1_FRAME)
        form2 = self.show_form2()
        self.assertEqual(s.client_rect(form2), FORM2_FRAME)
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(4))
        app.close_dialog()
        self.assertEqual(self.wm.requests(), asked)


class AnsweringWindowManager:
    """Claims what SilentWindowManager claims, and while it is the one the
    root names, answers: it sets its frame on each window it is asked about
    (but never on one titled holding), and on each window that maps, as a
    window manager that frames it would. It manages nothing, so windows map
    as they are. With late (a title), it answers a window of that title
    only once the program has stopped asking (a second after the last
    request), and sets no frame as windows map. With slow (seconds), it
    takes nothing in that long after it has named itself, as a window
    manager starting on a busy machine, and then what came meanwhile. With
    answer (a frame), it answers by that frame, and frames windows as they
    map by the other, as mutter 44 and later do."""

    def __init__(self, server, frame, holding=None, late=None, slow=0.0, answer=None):
        self.x = xdisplay.Display(server.name)
        self.frame, self.holding, self.held = frame, holding, threading.Event()
        self.answer = frame if answer is None else answer
        self.late, self.asked_last, self.answered_late = late, {}, threading.Event()
        self.root = self.x.screen().root
        atom = self.x.intern_atom
        self.request, self.extents = atom("_NET_REQUEST_FRAME_EXTENTS"), atom("_NET_FRAME_EXTENTS")
        self.check_atom = atom("_NET_SUPPORTING_WM_CHECK")
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.check = self.root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent)
        for window in (self.check, self.root):
            window.change_property(self.check_atom, Xatom.WINDOW, 32, [self.check.id])
        self.root.change_property(atom("_NET_SUPPORTED"), Xatom.ATOM, 32, [self.request, self.extents])
        self.x.sync()
        self.busy_until = time.monotonic() + slow
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _running(self):
        named = self.root.get_full_property(self.check_atom, Xatom.WINDOW)
        return bool(named) and named.value[0] == self.check.id

    def _run(self):
        while not self.stopping.is_set():
            while time.monotonic() >= self.busy_until and self.x.pending_events():
                event = self.x.next_event()
                asked = event.type == X.ClientMessage and event.client_type == self.request
                if not (asked or event.type == X.MapNotify and not event.override and self.late is None) \
                        or not self._running():
                    continue
                if asked and self.holding and event.window.get_wm_name() == self.holding:
                    self.held.set()
                    continue
                if asked and self.late is not None and event.window.get_wm_name() == self.late:
                    self.asked_last[event.window.id] = (event.window, time.monotonic())
                    continue
                event.window.change_property(self.extents, Xatom.CARDINAL, 32, self.answer if asked else self.frame)
                self.x.flush()
            for key, (window, last) in list(self.asked_last.items()):
                if time.monotonic() - last > 1.0:
                    del self.asked_last[key]
                    window.change_property(self.extents, Xatom.CARDINAL, 32, self.answer)
                    self.x.flush()
                    self.answered_late.set()
            select.select([self.x.fileno()], [], [], 0.05)

    def close(self):
        self.stopping.set()
        self.thread.join()
        self.x.close()


class WhenAWindowManagerIsReplacedWhileForm2WaitsForItsFrame(ProgramTest):
    """One that holds Form2's frame back is replaced, as Form2 waits for it,
    by another: Form2 maps by the new one's frame, not by a guess."""

    window_manager = None

    def test_form2_takes_the_new_ones_frame(self):
        s, app = self.server, self.app
        first = AnsweringWindowManager(s, (2, 2, 20, 2), holding="Form2")
        self.addCleanup(first.close)
        app.click_button(app.form1, FORM1_SHOW_FORM2)
        wait_for(first.held.is_set, "the program to ask the first one for Form2's frame")
        frame = (4, 4, 30, 4)
        second = AnsweringWindowManager(s, frame)  # (its check window on the root now)
        self.addCleanup(second.close)
        form2 = app.wait_answering(lambda: (s.visible_windows("Form2") or [None])[0], "Form2 to show")
        self.assertEqual(s.frame_extents(form2), frame)
        self.assertEqual(s.framed_client_rect(form2, frame), FORM2_FRAME)
        self.assertStayedAsMapped(form2)


class WhenTheWindowManagerAnswersWithAFrameItDoesNotGive(ProgramTest):
    """One that answers the question about a frame with zeros and then
    frames windows by another (mutter 44 and later, whose title bars are
    drawn by a client of their own, answer so): Form2 and the dialog map by
    the frame they get, not by the answer."""

    window_manager = None

    def test_the_frame_given_wins_over_the_answer(self):
        s, app = self.server, self.app
        wait_for(lambda: s.painted(app.form1), "Form1 to be painted")
        frame = (0, 0, 30, 0)
        wm = AnsweringWindowManager(s, frame, answer=(0, 0, 0, 0))
        self.addCleanup(wm.close)
        app.click_button(app.form1, FORM1_SHOW_FORM2)
        form2 = app.wait_answering(lambda: (s.visible_windows("Form2") or [None])[0], "Form2 to show")
        self.assertEqual(s.frame_extents(form2), frame)
        self.assertEqual(s.framed_client_rect(form2, frame), FORM2_FRAME)
        self.assertStayedAsMapped(form2)
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(4))
        dialog = app.dialog()
        self.assertEqual(s.frame_extents(dialog), frame)
        self.assertCentred(lambda: s.framed_client_rect(dialog, frame))
        self.assertStayedAsMapped(dialog)
        app.close_dialog()


class WhenTheWindowManagerAnswersLate(ProgramTest):
    """A window manager too busy to answer within the program's bound (a
    window manager starting on a loaded machine): the program stops asking,
    and the answer that comes after is believed. The dialog, asked about
    ahead, is placed by it."""

    window_manager = None

    def test_the_dialog_takes_the_frame_answered_late(self):
        s, app = self.server, self.app
        wait_for(lambda: s.painted(app.form1), "Form1 to be painted")
        frame = (4, 4, 30, 4)
        wm = AnsweringWindowManager(s, frame, late="")  # (the dialog has no title until it shows)
        self.addCleanup(wm.close)
        wait_for(wm.answered_late.is_set, "the program to stop asking about the dialog, and the late answer")
        app.assert_answers()  # (it has read the answer by now)
        self.assertEqual(self.press(app.form1, FORM1_CALL), count_message(4))
        dialog = app.dialog()
        self.assertEqual(s.frame_extents(dialog), frame)
        self.assertCentred(lambda: s.framed_client_rect(dialog, frame))
        app.close_dialog()


class WhenANewWindowManagerIsSlowToStart(ProgramTest):
    """One that has just taken over may take seconds before it takes any
    request (metacity, starting on a busy machine): a dialog opened
    meanwhile waits for it, and appears once, at the frame it gets."""

    window_manager = None

    def test_the_dialog_waits_for_its_first_answer(self):
        s, app = self.server, self.app
        wait_for(lambda: s.painted(app.form1), "Form1 to be painted")
        frame = (4, 4, 30, 4)
        wm = AnsweringWindowManager(s, frame, slow=4.0)
        self.addCleanup(wm.close)
        s.x.set_input_focus(app.form1, X.RevertToParent, X.CurrentTime)
        s.x.sync()
        app.wait_focus("call showTime", "Form1")
        mark = s.log.mark(s.x)
        s.key("space")
        dialog = app.wait_answering(lambda: (app.dialogs() or [None])[0], "the dialog to appear")
        self.assertEqual(s.frame_extents(dialog), frame)
        self.assertCentred(lambda: s.framed_client_rect(dialog, frame))
        self.assertAppearedOnceWhereItIs(dialog, mark)
        self.assertStayedAsMapped(dialog)
        self.assertEqual(app.dialog_text(), count_message(4))
        app.close_dialog()


class WhileTheDialogWaitsForTheWindowManager(ProgramTest):
    """The first dialog under a window manager that has just started waits
    for the frame it will get (if it never says, until 10 s after it took over).
    What a person types or clicks in that moment is not lost: the key goes
    to the dialog, the click acts once the dialog has closed."""

    window_manager = None

    def test_a_key_and_a_click_made_meanwhile_act_once(self):
        s, app = self.server, self.app
        wait_for(lambda: s.painted(app.form1), "Form1 to be painted")
        wm = SilentWindowManager(s)
        self.addCleanup(wm.close)
        wait_for(lambda: wm.requests() >= 1, "the program to ask the new window manager for the dialog's frame")
        s.x.set_input_focus(app.form1, X.RevertToParent, X.CurrentTime)
        s.x.sync()
        app.wait_focus("call showTime", "Form1")
        s.key("space")
        client = s.client_rect(app.form1)
        left, top, width, height = FORM1_SHOW_FORM2
        s.click(client.x + left + width // 2, client.y + top + height // 2)
        s.key("Escape")
        app.wait_answering(lambda: app.shows("Form2"), "the click on Show Form2 to act once the dialog had closed")
        self.assertEqual(app.dialogs(), [])
        # One call was counted, and Form2 has the one call's successor.
        form2 = s.window("Form2")
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(5))
        app.close_dialog()


class AfterAThemeChange(ProgramTest):
    """openbox takes another theme, with another frame, while the program
    runs: the next windows are placed by the new frame, exactly."""

    def openbox_with_theme(self, config, theme):
        with open("/etc/xdg/openbox/rc.xml") as default, open(config, "w") as ours:
            ours.write(re.sub(r"(<theme>\s*<name>)[^<]*(</name>)", rf"\g<1>{theme}\g<2>", default.read(), count=1))

    def test_form2_and_the_dialog_take_the_new_frame(self):
        s, app = self.on_own_server()
        config = os.path.join(tempfile.mkdtemp(), "rc.xml")
        self.addCleanup(shutil.rmtree, os.path.dirname(config))
        self.openbox_with_theme(config, "Clearlooks")
        s.kill_wm()
        s.start_wm("openbox", ["--config-file", config])
        before = wait_for(lambda: s.frame_extents(app.form1), "Form1's frame")
        self.openbox_with_theme(config, "Artwiz-boxed")
        subprocess.run(["openbox", "--reconfigure"], env=s.env(), check=True)
        after = wait_for(lambda: (s.frame_extents(app.form1) or before) != before and s.frame_extents(app.form1),
                         "openbox to frame Form1 by the new theme")
        app.assert_answers()
        # (A restarted openbox makes no window active: the click on Form1's
        # button makes Form1 active too, as for a person.)
        app.click_button(app.form1, FORM1_SHOW_FORM2)
        form2 = s.window("Form2")
        self.assertEqual(s.frame_extents(form2), after)
        self.assertFrame(form2, FORM2_FRAME)
        self.assertStayedAsMapped(form2)
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(4))
        self.assertCentred(lambda: s.frame_rect(app.dialog()))
        self.assertStayedAsMapped(app.dialog())
        app.close_dialog()


class OnASecondXScreen(ProgramTest):
    """Run on the second X screen of a display (DISPLAY=:N.1), under the
    window manager that manages that screen: all is as on the first."""

    @classmethod
    def make_server(cls):
        return XServer(cls.window_manager, *cls.screen, second_screen=True)

    def test_frames_and_dialog(self):
        s, app = self.server, self.app
        self.assertFrame(app.form1, FORM1_FRAME)
        form2 = s.window("Form2") if s.visible_windows("Form2") else None
        self.assertIsNone(form2)
        app.click_button(app.form1, FORM1_SHOW_FORM2, active=True)
        form2 = s.window("Form2")
        self.assertFrame(form2, FORM2_FRAME)
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(4))
        self.assertCentred(lambda: s.frame_rect(app.dialog()))
        self.assertStayedAsMapped(app.dialog())
        app.close_dialog()
        self.assertStayedAsMapped(form2)
        self.assertStayedAsMapped(app.form1)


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
        self.assertEqual(app.close_form1(), 0)
        with open(self.log) as trace:
            started = [line for line in trace if "execve(" in line and ") = 0" in line]
        self.assertEqual(len(started), 1, started)

    def test_reads_and_writes_nothing_of_its_own(self):
        s, app = self.server, self.start()
        # The run itself, clicking as a person would.
        app.click_for_dialog(app.form1, FORM1_CALL)
        s.key("Return")
        app.wait_no_dialog()
        form2 = self.show_form2()
        app.click_for_dialog(form2, FORM2_CALL)
        s.key("Escape")
        app.wait_no_dialog()
        app.click_for_dialog(form2, FORM2_LAST_USER)
        s.key("Return")
        app.wait_no_dialog()
        s.close_window(form2)
        wait_for(lambda: not s.visible_windows("Form2"), "Form2 to hide")
        self.assertEqual(app.close_form1(), 0)

        fill = {"home": re.escape(self.home), "run": re.escape(self.run)}
        allowed_writes = [re.compile(p.format(**fill)) for p in self.ALLOWED_WRITES]
        allowed_peers = [re.compile(p.format(**fill)) for p in self.ALLOWED_PEERS]
        with open(self.log) as trace:
            calls = [line.split(" ", 1)[1].strip() for line in trace if " " in line]
        problems = []
        executed = 0
        # The executable's folder, as the trace's first execve names it.
        started = next(re.findall(r'"([^"]*)"', c)[0] for c in calls if c.startswith("execve("))
        beside = os.path.dirname(os.path.realpath(started)) + "/"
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
            # Beside the executable, only what the path names there counts:
            # the toolkit looks for its plugins in the executable's folder,
            # whose own path may well name the program.
            reads_cmdline = "cmdline" in path and "ASAN_OPTIONS" not in os.environ
            named = path[len(beside):] if path.startswith(beside) else path
            if name in ("open", "openat") and ("showtime" in named.lower() or reads_cmdline):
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
            status = app.process.wait(timeout=10)
            self.assertGreater(status, 0, "ended by a signal, or reported success")
            self.assertIn("X11 connection broke", app.stderr_text())
        finally:
            if app.process.poll() is None:
                app.process.kill()
            server.close()

    def test_while_idle(self):
        self.check_dies_cleanly(open_dialog=False)

    def test_while_a_dialog_is_open(self):
        self.check_dies_cleanly(open_dialog=True)


class TheReadmeScreenshot(ProgramTest):
    """The picture at the top of the README, docs/showtime.png: Form2 in
    front of Form1 under openbox, with the dialog the first call opens, on a
    screen just large enough for them."""
    screen = (1024, 700)

    def test_form2_in_front_with_the_first_calls_dialog(self):
        s, app = self.server, self.app
        # (Each is looked at before the next covers it.)
        wait_for(lambda: s.painted(app.form1), "Form1 to be painted")
        form2 = self.show_form2()
        wait_for(lambda: s.active_window() == form2.id, "Form2 to be active")
        wait_for(lambda: s.painted(form2), "Form2 to be painted")
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(4))
        windows = [app.form1, form2, app.dialog()]
        wait_for(lambda: s.painted(windows[2]), "the dialog to be painted")
        self.assertEqual([w.id for w in s.visible_windows("Form1") + s.visible_windows("Form2")],
                         [w.id for w in windows[:2]])
        s.screenshot("showtime")
        app.close_dialog()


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


class PlacedInTheWorkArea:
    """Where each form's outer frame is, at its first showing and after it
    is shown again, and that the dialog is centred: the program's own
    arithmetic, so under openbox only. Exact at scale 1; scaled, within a
    pixel."""
    window_manager = "openbox"

    def test_frames_and_dialog(self):
        s, app = self.server, self.app
        slack = 0 if app.scale == 1 else 1
        self.assertNear(s.frame_rect(app.form1), self.form1, slack)
        form2 = self.show_form2()
        self.assertNear(s.frame_rect(form2), self.form2, slack)
        self.assertStayedAsMapped(form2)
        self.assertEqual(self.press(form2, FORM2_CALL), count_message(4))
        self.assertCentred(lambda: s.frame_rect(app.dialog()))
        self.assertStayedAsMapped(app.dialog())
        app.close_dialog()
        s.close_window(form2)
        wait_for(lambda: not s.visible_windows("Form2"), "Form2 to hide")
        self.assertNear(s.frame_rect(self.show_form2()), self.form2, slack)
        self.assertNear(s.frame_rect(app.form1), self.form1, slack)
        self.assertStayedAsMapped(app.form1)


# On small screens, a form whose described (scaled) place runs off the work
# area moves in by the least distance; one that fits stays where it is.
class OnA1024x600Screen(PlacedInTheWorkArea, ProgramTest):
    # Form2 would reach down to 664.
    screen = (1024, 600)
    form1, form2 = FORM1_FRAME, Rect(135, 120, 696, 480)


class OnA1366x768ScreenAtScale1_25(PlacedInTheWorkArea, ProgramTest):
    # Form2 would reach down to 830, Form1 fits.
    screen, env = (1366, 768), {"QT_SCALE_FACTOR": "1.25"}
    form1, form2 = Rect(240, 143, 870, 600), Rect(169, 168, 870, 600)


# At fractional factors on a screen where all fits, the described frames
# times the factor.
def scaled(rect, factor):
    return Rect(*(factor * v for v in rect))


class AtScaleFactor1_25(PlacedInTheWorkArea, ProgramTest):
    screen, env = (1920, 1200), {"QT_SCALE_FACTOR": "1.25"}
    form1, form2 = scaled(FORM1_FRAME, 1.25), scaled(FORM2_FRAME, 1.25)


class AtScaleFactor1_50(PlacedInTheWorkArea, ProgramTest):
    screen, env = (1920, 1200), {"QT_SCALE_FACTOR": "1.5"}
    form1, form2 = scaled(FORM1_FRAME, 1.5), scaled(FORM2_FRAME, 1.5)


class AtScaleFactor1_75(PlacedInTheWorkArea, ProgramTest):
    screen, env = (1920, 1200), {"QT_SCALE_FACTOR": "1.75"}
    form1, form2 = scaled(FORM1_FRAME, 1.75), scaled(FORM2_FRAME, 1.75)


class OnTwoMonitors:
    """Two monitors side by side in one X screen, at a scale: Form1, taken
    to the right one by the user, stays there when the window manager dies
    and when the next one starts, and the dialog it opens is centred on its
    monitor."""
    window_manager = "openbox"
    screen = (3840, 1080)
    monitors = (("LEFT", Rect(0, 0, 1920, 1080)), ("RIGHT", Rect(1920, 0, 1920, 1080)))

    @classmethod
    def make_server(cls):
        return XServer(cls.window_manager, *cls.screen, monitors=cls.monitors)

    def assertCentredOnTheRight(self, rect):
        right = self.monitors[1][1]
        slack = 1  # (scaled)
        self.assertLessEqual(max(abs(rect.x - (right.x + (right.width - rect.width) // 2)),
                                 abs(rect.y - (right.y + (right.height - rect.height) // 2))), slack, rect)

    def test_a_form_on_the_right_monitor_stays_there(self):
        # (Scaled, Form1 put by the user where Qt's own pixels cannot say
        # was seen a pixel off once made active: rounding, not a jump.)
        s, app = self.on_own_server()
        form1 = app.form1
        outer = s.frame_rect(form1)
        s.move_resize(form1, Rect(2200, 150, outer.width, outer.height))
        wait_for(lambda: s.frame_rect(form1)[:2] == (2200, 150), "Form1 to be on the right monitor")
        users = s.client_rect(form1)
        self.assertEqual(self.press(form1, FORM1_CALL), count_message(4))
        self.assertCentredOnTheRight(s.frame_rect(app.dialog()))
        app.close_dialog()

        s.kill_wm()
        app.click_button(form1, FORM1_CALL)
        dialog = app.wait_answering(lambda: (app.dialogs() or [None])[0], "the dialog with no window manager")
        self.assertCentredOnTheRight(s.client_rect(dialog))  # (no frame now)
        self.assertNear(s.client_rect(form1), users, 1)
        s.close_window(dialog)
        app.wait_no_dialog()

        s.start_wm(self.window_manager)
        self.assertNear(s.client_rect(form1), users, 1)
        self.bring_forward(form1, (users.x + users.width - 20, users.y + users.height - 20))
        self.assertEqual(self.press(form1, FORM1_CALL), count_message(6))
        self.assertCentredOnTheRight(s.frame_rect(app.dialog()))
        self.assertStayedAsMapped(app.dialog())
        app.close_dialog()
        self.assertNear(s.client_rect(form1), users, 1)


class OnTwoMonitorsAtScale1_25(OnTwoMonitors, ProgramTest):
    env = {"QT_SCALE_FACTOR": "1.25"}


class OnTwoMonitorsAtScale2(OnTwoMonitors, ProgramTest):
    env = {"QT_SCALE_FACTOR": "2"}


class OnTwoMonitorsAtScale1_25And1_75(OnTwoMonitors, ProgramTest):
    env = {"QT_SCREEN_SCALE_FACTORS": "LEFT=1.25;RIGHT=1.75"}


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        print_retries()
