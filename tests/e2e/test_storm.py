#!/usr/bin/env python3
"""A seeded storm of random user input against showtime under openbox.

Clicks, Tab, Space, Enter and Esc; closing and showing Form2; minimising a
form (as a task bar does), bringing it back (as a pager does) and moving it
(as a pager does); and clicks on both forms while a dialog is open. A model
of the program and of the screen predicts what each event does. After every
event the storm checks what the screen shows against it: which forms are
shown, minimised or hidden and where their frames are, which form is
active, and which button has the keyboard. After a dialog closes, the
window manager may make the form clicked under it active rather than the one
that opened it; whichever it makes active has the keyboard on the button
that had it before. After every dialog it checks the count, the last
user, that exactly one dialog is open, that nothing under it took input, and
that the process lives. Resident memory must stay flat after the warm-up.

STORM_SEED replays a run; STORM_EVENTS and STORM_SECONDS bound it.
"""

import os
import random
import sys
import time
import unittest

from Xlib import X

from harness import (FORM1_CALL, FORM1_FRAME, FORM1_LAST_USER, FORM1_SHOW_FORM2, FORM2_CALL, FORM2_FRAME,
                     FORM2_LAST_USER, ICONIC, NORMAL, Rect, Showtime, XServer, count_message, wait_for)

# Each form's buttons in Tab order, by caption.
BUTTONS = {
    "Form1": [("call showTime", FORM1_CALL), ("Last user", FORM1_LAST_USER), ("Show Form2", FORM1_SHOW_FORM2)],
    "Form2": [("call showTime", FORM2_CALL), ("lastUser", FORM2_LAST_USER)],
}
OTHER = {"Form1": "Form2", "Form2": "Form1"}
# Memory may grow this much after the warm-up before the storm calls it a leak.
RSS_BOUND_KIB = 1024


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def inside(rect, x, y, margin=0):
    return rect.x - margin <= x < rect.x + rect.width + margin and rect.y - margin <= y < rect.y + rect.height + margin


class Storm(unittest.TestCase):
    def setUp(self):
        self.seed = int(os.environ.get("STORM_SEED", time.time_ns() % 2**32))
        self.events = int(os.environ.get("STORM_EVENTS", 2000))
        self.seconds = float(os.environ.get("STORM_SECONDS", 240))
        print(f"storm seed {self.seed} (replay with STORM_SEED={self.seed})", file=sys.stderr, flush=True)
        self.rng = random.Random(self.seed)
        self.server = XServer(window_manager=True)
        self.app = Showtime(self.server)
        self.windows = {"Form1": self.app.form1}
        # The model of the program and of the screen.
        self.calls = 0
        self.last = "Quendal"
        self.visible = {"Form1": True, "Form2": False}  # shown, minimised or not
        self.iconic = {"Form1": False, "Form2": False}
        # Where each form's frame is: where the description puts it until the
        # user moves it, and where the user left it after.
        self.frames = {"Form1": FORM1_FRAME, "Form2": FORM2_FRAME}
        self.front = "Form1"  # the active form, which has the keyboard
        self.focus = {"Form1": 0, "Form2": 0}
        self.dialog = None  # (expected text, the form that opened it)
        self.dialog_closed = False  # by the last event
        self.trace = []

    def tearDown(self):
        self.app.stop()
        self.server.close()

    def shown(self, name):
        """On the screen: shown and not minimised."""
        return self.visible[name] and not self.iconic[name]

    # What the program does when one of its buttons is pressed.
    def pressed(self, form, index):
        caption = BUTTONS[form][index][0]
        if caption == "call showTime":
            self.calls += 1
            self.last = form
            self.dialog = (count_message(3 + self.calls), form)
        elif caption == "Show Form2":
            self.visible["Form2"] = True
            self.front = "Form2"
        else:
            self.dialog = (self.last, form)

    def can_press(self, form, index):
        # What "Show Form2" does to a minimised Form2 is no question the
        # storm asks.
        return not (BUTTONS[form][index][0] == "Show Form2" and self.iconic["Form2"])

    # Where a click lands: the X server's stack of top-level windows.
    def stack(self):
        """The viewable top-level windows' rectangles, topmost first."""
        rects = []
        for window in reversed(self.server.root.query_tree().children):
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                g = window.get_geometry()
            except Exception:  # gone while we looked
                continue
            rects.append((window.id, Rect(g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width)))
        return rects

    def on_top(self, form, spots, stack):
        """Those of the spots where a click lands on the form."""
        frame = self.server.frame(self.windows[form]).id

        def top(x, y):
            return next((w for w, rect in stack if inside(rect, x, y)), None)
        return [spot for spot in spots if top(*spot) == frame]

    def button_spots(self, form):
        client = self.server.client_rect(self.windows[form])
        return [(client.x + x + w // 2, client.y + y + h // 2) for _, (x, y, w, h) in BUTTONS[form]]

    def empty_spots(self, form):
        """Spots of the form's client area on no button."""
        client = self.server.client_rect(self.windows[form])
        buttons = [Rect(*rect) for _, rect in BUTTONS[form]]
        return [(client.x + x, client.y + y) for x in range(20, client.width - 10, 64)
                for y in range(20, client.height - 10, 64) if not any(inside(b, x, y, 4) for b in buttons)]

    def settle(self):
        """Waits until the screen shows what the model expects."""
        s, app = self.server, self.app
        if self.dialog:
            dialog = app.dialog()
            text = app.dialog_text()
            self.assertEqual(text, self.dialog[0], f"seed {self.seed}")
            self.assertEqual(len(app.dialogs()), 1, f"seed {self.seed}")
            # openbox raises a form clicked under the dialog; the program
            # brings the dialog back in front of it, which a person waits
            # for before clicking OK (a click before lands on the form).
            above = s.frame(dialog).id
            forms = [s.frame(self.windows[n]).id for n in self.windows if self.shown(n)]

            def in_front():
                order = s.stacking()
                return all(order.index(above) > order.index(f) for f in forms)
            wait_for(in_front, lambda: f"the dialog in front of the forms (stack {s.stacking()}, "
                                       f"dialog {above}, forms {forms})")
        else:
            wait_for(lambda: not app.dialogs(), "no dialog")
            if self.visible["Form2"] and "Form2" not in self.windows:
                self.windows["Form2"] = s.window("Form2")
            wait_for(lambda: bool(s.visible_windows("Form2")) == self.shown("Form2"), "Form2 as expected")
            for name, window in self.windows.items():
                if self.iconic[name]:
                    # (openbox shrinks the frame away in steps, on top)
                    wait_for(lambda: s.wm_state(window) == ICONIC and not s.viewable(s.frame(window)),
                             f"{name} to be minimised")
                elif self.visible[name]:
                    # (openbox's frame comes back from a minimise in steps)
                    wait_for(lambda: s.wm_state(window) == NORMAL and s.frame_rect(window) == self.frames[name],
                             lambda: f"{name} at {self.frames[name]} (it is at {s.frame_rect(window)})")
            if self.dialog_closed:
                self.front = wait_for(self.form_with_the_keyboard,
                                      lambda: f"a form to have the keyboard (active {s.active_window()}, "
                                              f"the program's focus {app.focused()})")
            front = self.windows[self.front]
            wait_for(lambda: s.active_window() == front.id, f"{self.front} in front")
            app.wait_focus(BUTTONS[self.front][self.focus[self.front]][0], self.front)
        self.assertTrue(app.alive(), f"seed {self.seed}")

    def form_with_the_keyboard(self):
        """The shown form that is active with the keyboard on its button
        that had it before, if there is one."""
        active = self.server.active_window()
        name = next((n for n, w in self.windows.items() if w.id == active and self.shown(n)), None)
        return name if name and self.app.focused() == (name, BUTTONS[name][self.focus[name]][0]) else None

    # One random event; returns its name.
    def step(self):
        s, app, rng = self.server, self.app, self.rng
        self.dialog_closed = False
        if self.dialog:
            choice = rng.choice(["blocked click", "blocked click", "Return", "Escape", "space", "OK", "close box"])
            if choice == "blocked click":
                # On a button of either form, or on the form itself, where
                # it is on top: never on the dialog, which may cover some.
                stack = self.stack()
                spots = [(name, spot) for name in ("Form1", "Form2") if self.shown(name)
                         for spot in self.on_top(name, self.button_spots(name) + self.empty_spots(name)[::5], stack)]
                if not spots:
                    choice = "Escape"
                else:
                    name, spot = rng.choice(spots)
                    s.click(*spot)
                    time.sleep(0.02)
                    return f"blocked click on {name}"
            if choice == "OK":
                ok = app.dialog_contents()[1][0].queryComponent().getExtents(0)
                s.click(ok.x + ok.width // 2, ok.y + ok.height // 2)
            elif choice == "close box":
                s.close_window(app.dialog())
            else:
                s.key(choice)
            self.dialog = None
            self.dialog_closed = True
            return choice

        form = self.front
        choices = ["click", "click", "click", "Tab", "Tab", "space", "space", "Return", "Escape", "move"]
        if self.shown("Form2") and self.shown("Form1"):
            choices += ["close Form2", "raise other", "minimise"]
        if self.iconic["Form1"] or self.iconic["Form2"]:
            choices += ["restore", "restore"]
        choice = rng.choice(choices)
        count = len(BUTTONS[form])
        if choice == "click":
            stack = self.stack()
            allowed = [i for i in range(count) if self.can_press(form, i)
                       and self.on_top(form, [self.button_spots(form)[i]], stack)]
            if allowed:
                index = rng.choice(allowed)
                app.click_button(self.windows[form], BUTTONS[form][index][1])
                self.focus[form] = index
                self.pressed(form, index)
                return f"click on {BUTTONS[form][index][0]}"
            choice = "Tab"  # (nothing of it to click)
        if choice == "space" and not self.can_press(form, self.focus[form]):
            choice = "Tab"
        if choice == "Tab":
            backwards = rng.random() < 0.5
            s.key("Tab", shift=backwards)
            self.focus[form] = (self.focus[form] + (-1 if backwards else 1)) % count
        elif choice == "space":
            s.key("space")
            self.pressed(form, self.focus[form])
        elif choice in ("Return", "Escape"):
            s.key(choice)  # a form's buttons take neither
            time.sleep(0.01)
        elif choice == "close Form2":
            s.close_window(self.windows["Form2"])
            self.visible["Form2"] = False
            self.front = "Form1"
        elif choice == "raise other":
            other = OTHER[form]
            spots = self.on_top(other, self.empty_spots(other), self.stack())
            if not spots:
                return "raise other: nowhere to click"
            s.click(*rng.choice(spots))
            self.front = other
        elif choice == "minimise":
            name = rng.choice(["Form1", "Form2"])
            s.minimise(self.windows[name])
            self.iconic[name] = True
            self.front = OTHER[name]  # the window manager gives the other the keyboard
            return f"minimise {name}"
        elif choice == "restore":
            name = "Form1" if self.iconic["Form1"] else "Form2"
            window = self.windows[name]
            s.activate(window)
            self.iconic[name] = False
            self.front = name
            # It comes back at once, and the program answers as it does.
            app.wait_answering(lambda: s.wm_state(window) == NORMAL and s.viewable(window), f"{name} to come back")
            return f"restore {name}"
        elif choice == "move":
            name = rng.choice([n for n in ("Form1", "Form2") if self.shown(n)])
            frame = self.frames[name]
            frame = Rect(rng.randrange(s.width - frame.width + 1), rng.randrange(s.height - frame.height + 1),
                         frame.width, frame.height)
            s.move_resize(self.windows[name], frame)
            self.frames[name] = frame
            return f"move {name} to {frame[:2]}"
        return choice

    def test_storm(self):
        app = self.app
        app.wait_focus("call showTime")
        app.assert_answers()  # (finds the program on the bus)
        started = time.monotonic()
        samples = []
        done = 0
        while done < self.events and time.monotonic() - started < self.seconds:
            front = self.front
            event = self.step()
            self.trace.append(f"{done}: {event} on {front} -> front {self.front}, dialog {self.dialog}")
            try:
                self.settle()
            except AssertionError:
                s = self.server
                frames = {name: s.frame_rect(w) for name, w in self.windows.items()}
                print("last events:\n  " + "\n  ".join(self.trace[-12:]), file=sys.stderr)
                print(f"frames {frames} (model {self.frames}), shown {self.visible}, minimised {self.iconic}, "
                      f"active {s.active_window()}, windows { {n: w.id for n, w in self.windows.items()} }, "
                      f"focus {self.app.focused()}", file=sys.stderr)
                for window in s.windows_titled("showtime") + s.managed_windows():
                    if s.title(window) == "showtime":
                        print(f"dialog window {window.id}: viewable {s.viewable(window)}, state {s.wm_state(window)}, "
                              f"frame {s.frame_rect(window)}", file=sys.stderr)
                raise
            done += 1
            if done % 50 == 0:
                samples.append((done, rss_kib(app.process.pid)))
        elapsed = time.monotonic() - started

        # Close whatever is open and end the run the way a person would.
        if self.dialog:
            self.server.key("Escape")
            app.wait_no_dialog()
        self.server.close_window(app.form1)
        self.assertEqual(app.process.wait(30), 0, f"seed {self.seed}: exit status")

        after_warmup = [kib for n, kib in samples if n > done // 4]
        growth = max(after_warmup) - min(after_warmup) if after_warmup else 0
        print(f"storm: {done} events in {elapsed:.1f} s ({done / elapsed:.0f} events/s), {self.calls} calls; "
              f"RSS {samples[0][1] if samples else 0} KiB at event 50, "
              f"{min(after_warmup, default=0)}..{max(after_warmup, default=0)} KiB after warm-up "
              f"(growth {growth} KiB, bound {RSS_BOUND_KIB} KiB)", file=sys.stderr)
        self.assertGreaterEqual(done, min(self.events, 500), "too few events in the time given")
        # AddressSanitizer holds freed memory in quarantine, so there memory
        # grows by design; LeakSanitizer checked the exit above instead.
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLessEqual(growth, RSS_BOUND_KIB, f"seed {self.seed}: memory grew")


if __name__ == "__main__":
    unittest.main(verbosity=2)
