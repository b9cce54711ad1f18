#!/usr/bin/env python3
"""Single actions, each made once and as soon as a person could make it,
under a window manager: every one must bring what it should, within a
bound, or the check fails on it.

A person acts on what they see: a window mapped, painted and at rest, the
active one where the action is a key. They take about a tenth of a second
to see it, so each action comes that long after its target is drawn, and
never again. The actions follow restores, activations and dialogs closing,
where input was lost before.

    SHOWTIME=... test_actions.py OnOpenbox
"""

import sys
import time
import unittest

from harness import (FORM1_CALL, FORM1_LAST_USER, FORM1_SHOW_FORM2, FORM2_CALL, FORM2_LAST_USER, NORMAL,
                     Showtime, XServer, count_message, print_retries, wait_for)

# How long a person takes to see what has been drawn before acting on it.
REACTION = 0.1
# How long an action may take to bring what it should: generous, for a busy
# machine; an action that brings nothing at all fails here.
BOUND = 10.0
# Spots on each form that the other, at its described place, leaves
# uncovered (screen coordinates), and that are not under the dialog.
FORM1_UNCOVERED = (860, 300)
FORM2_UNCOVERED = (160, 400)
ROUNDS = 12


class SingleActions:
    window_manager = "openbox"

    def setUp(self):
        self.server = XServer(self.window_manager)
        self.app = Showtime(self.server)
        self.actions = 0
        self.calls, self.last = 0, "Quendal"

    def tearDown(self):
        failed = any(test is self for test, _ in self._outcome.result.failures + self._outcome.result.errors)
        try:
            if failed:
                print(f"\nat the failure:\n{self.server.describe()}\nshowtime said:\n{self.app.stderr_text()}",
                      file=sys.stderr, flush=True)
            else:
                self.app.finish()
        finally:
            self.app.stop()
            self.server.close()
        print(f"\n{self.actions} single actions under {self.window_manager}", file=sys.stderr, flush=True)

    # What a person waits to see before acting.

    def drawn(self, window):
        s = self.server
        return s.viewable(window) and s.painted(window)

    def at_rest_and_active(self, form, rect=None):
        """The form is on the screen, painted, the active window with the
        keyboard, and (for a click) its button is where the X server has
        it."""
        s, app = self.server, self.app

        def ready():
            if not (self.drawn(form) and s.active_window() == form.id
                    and getattr(s.x.get_input_focus().focus, "id", None) == form.id
                    and s.wm_state(form) == NORMAL):
                return False
            return rect is None or app.button_settled(form, rect)
        app.wait_answering(ready, lambda: f"{s.title(form)} to be drawn, active and at rest")

    def dialog_ready(self):
        """The dialog is drawn, in front of the forms, and has the keyboard."""
        s, app = self.server, self.app

        def ready():
            dialogs = app.dialogs()
            if len(dialogs) != 1 or not self.drawn(dialogs[0]):
                return None
            dialog = dialogs[0]
            order = s.stacking()
            try:
                top = order.index(s.frame(dialog).id)
                forms = [s.frame(f).id for f in (app.form1, *s.visible_windows("Form2"))]
            except Exception:  # (a window that went as we looked)
                return None
            if any(order.index(f) > top for f in forms):
                return None
            if s.active_window() != dialog.id or getattr(s.x.get_input_focus().focus, "id", None) != dialog.id:
                return None
            return dialog
        return app.wait_answering(ready, "the dialog to be drawn, in front and active")

    # Acting once, and what must follow.

    def act(self, what, action, follows, description):
        time.sleep(REACTION)
        action()
        self.actions += 1
        try:
            return self.app.wait_answering(follows, description, BOUND)
        except AssertionError as e:
            raise AssertionError(f"action {self.actions}, {what}, brought nothing: {e}") from e

    def click_button(self, form, rect):
        self.at_rest_and_active(form, rect)
        client = self.server.client_rect(form)
        left, top, width, height = rect
        self.server.click(client.x + left + width // 2, client.y + top + height // 2)

    def expect_dialog(self, text):
        def shows():
            dialogs = self.app.dialogs()
            if len(dialogs) != 1:
                return None
            labels = [t for t in self.app.dialog_contents()[0] if t]
            return labels == [text]
        return shows

    def no_dialog(self):
        return not self.app.dialogs() and not self.app.shows("showtime")

    def call(self, name):
        self.calls += 1
        self.last = name
        return count_message(3 + self.calls)

    def opens(self, what, form, rect, text):
        self.act(what, lambda: self.click_button(form, rect), self.expect_dialog(text), f"the dialog with {text!r}")

    def key_opens(self, what, form, key, text):
        self.at_rest_and_active(form)
        self.act(what, lambda: self.server.key(key), self.expect_dialog(text), f"the dialog with {text!r}")

    def key_closes(self, key):
        self.dialog_ready()
        self.act(f"{key} on the dialog", lambda: self.server.key(key), self.no_dialog, "the dialog to close")

    def ok_closes(self):
        self.dialog_ready()
        ok = self.app.dialog_contents()[1][0].queryComponent().getExtents(0)
        self.act("a click on OK", lambda: self.server.click(ok.x + ok.width // 2, ok.y + ok.height // 2),
                 self.no_dialog, "the dialog to close")

    def activates(self, what, form, spot):
        s = self.server
        other = s.visible_windows("Form2")[0] if form.id == self.app.form1.id else self.app.form1
        # (Under the other form, the spot's form may show only background.)
        wait_for(lambda: s.viewable(form) and self.drawn(other), "both forms to be drawn")
        self.act(what, lambda: s.click(*spot), lambda: s.active_window() == form.id, f"{s.title(form)} to be active")

    def test_single_actions(self):
        s, app = self.server, self.app
        form1 = app.form1
        for _ in range(ROUNDS):
            # On Form1, after it has come back or been made active.
            self.opens("a click on Form1's call showTime", form1, FORM1_CALL, self.call("Form1"))
            self.key_closes("Return")
            # The keyboard is back on "call showTime" as the dialog closes.
            self.key_opens("Space on Form1 after a dialog closed", form1, "space", self.call("Form1"))
            self.key_closes("Escape")
            self.opens("a click on Form1's Last user", form1, FORM1_LAST_USER, self.last)
            self.ok_closes()

            self.act("a click on Show Form2", lambda: self.click_button(form1, FORM1_SHOW_FORM2),
                     lambda: s.visible_windows("Form2") and s.active_window() == s.visible_windows("Form2")[0].id,
                     "Form2 to show and be active")
            form2 = s.visible_windows("Form2")[0]
            self.opens("a click on Form2's call showTime", form2, FORM2_CALL, self.call("Form2"))
            self.key_closes("space")
            self.activates("a click on Form1", form1, FORM1_UNCOVERED)
            self.opens("a click on Form1's Last user after an activation", form1, FORM1_LAST_USER, self.last)
            self.key_closes("KP_Enter")
            self.activates("a click on Form2", form2, FORM2_UNCOVERED)
            self.key_opens("Return on Form2's call showTime", form2, "Return", self.call("Form2"))
            self.key_closes("Escape")
            self.opens("a click on Form2's lastUser", form2, FORM2_LAST_USER, self.last)
            self.key_closes("Return")

            # Minimised from a task bar and restored from it: the first click
            # after the restore counts.
            app.minimise(form1, "Form1")
            s.activate(form1)
            self.opens("a click on Form1's call showTime after a restore", form1, FORM1_CALL, self.call("Form1"))
            self.ok_closes()
            self.at_rest_and_active(form1)
            # The close box hides Form2.
            self.act("Form2's close box", lambda: s.close_window(form2), lambda: not s.visible_windows("Form2"),
                     "Form2 to hide")
            # Whichever window the window manager then makes active, a
            # click on Form1 makes it the active one.
            wait_for(lambda: s.viewable(form1), "Form1 to be on the screen")
            self.act("a click on Form1", lambda: s.click(*FORM1_UNCOVERED), lambda: s.active_window() == form1.id,
                     "Form1 to be active")


class OnOpenbox(SingleActions, unittest.TestCase):
    window_manager = "openbox"


class OnMetacity(SingleActions, unittest.TestCase):
    window_manager = "metacity"


class OnMutter(SingleActions, unittest.TestCase):
    window_manager = "mutter"


class OnKwin(SingleActions, unittest.TestCase):
    window_manager = "kwin"


if __name__ == "__main__":
    try:
        unittest.main(verbosity=2)
    finally:
        print_retries()
