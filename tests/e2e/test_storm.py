#!/usr/bin/env python3
"""A seeded storm of random user input against showtime under openbox.

Clicks, Tab, Space, Enter and Esc, closing and showing Form2, and clicks on
the forms while a dialog is open. A model of the program predicts what each
event does; after every dialog the storm checks that the count is 3 plus the
calls so far, that the last-user text is the last caller, that one dialog is
open, that no form took input under it, and that the process lives. Resident
memory must stay flat after the warm-up.

STORM_SEED replays a run; STORM_EVENTS and STORM_SECONDS bound it.
"""

import os
import random
import sys
import time
import unittest

from harness import (FORM1_CALL, FORM1_LAST_USER, FORM1_SHOW_FORM2, FORM2_CALL, FORM2_LAST_USER, Showtime,
                     XServer, count_message, wait_for)

# Each form's buttons in Tab order, by caption.
BUTTONS = {
    "Form1": [("call showTime", FORM1_CALL), ("Last user", FORM1_LAST_USER), ("Show Form2", FORM1_SHOW_FORM2)],
    "Form2": [("call showTime", FORM2_CALL), ("lastUser", FORM2_LAST_USER)],
}
# Empty spots of each form that the other form, in front, leaves uncovered:
# Form1's right edge and Form2's left edge.
FORM1_UNCOVERED = (860, 300)
FORM2_UNCOVERED = (160, 400)
# Memory may grow this much after the warm-up before the storm calls it a leak.
RSS_BOUND_KIB = 1024


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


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
        self.form2_visible = False
        self.front = "Form1"  # the form on top, which also has the keyboard
        self.focus = {"Form1": 0, "Form2": 0}
        self.dialog = None  # (expected text, the form that opened it)
        self.trace = []

    def tearDown(self):
        self.app.stop()
        self.server.close()

    # What the program does when one of its buttons is pressed.
    def pressed(self, form, index):
        caption = BUTTONS[form][index][0]
        if caption == "call showTime":
            self.calls += 1
            self.last = form
            self.dialog = (count_message(3 + self.calls), form)
        elif caption == "Show Form2":
            self.form2_visible = True
            self.front = "Form2"
        else:
            self.dialog = (self.last, form)

    def settle(self):
        """Waits until the screen shows what the model expects."""
        s, app = self.server, self.app
        if self.dialog:
            app.dialog()
            text = app.dialog_text()
            self.assertEqual(text, self.dialog[0], f"seed {self.seed}")
            self.assertEqual(len(app.dialogs()), 1, f"seed {self.seed}")
        else:
            wait_for(lambda: not app.dialogs(), "no dialog")
            if self.form2_visible and "Form2" not in self.windows:
                self.windows["Form2"] = s.window("Form2")
            wait_for(lambda: bool(s.visible_windows("Form2")) == self.form2_visible, "Form2 as expected")
            front = self.windows[self.front]
            wait_for(lambda: s.active_window() == front.id, f"{self.front} in front")
            app.wait_focus(BUTTONS[self.front][self.focus[self.front]][0], self.front)
        self.assertTrue(app.alive(), f"seed {self.seed}")

    # One random event; returns its name.
    def step(self):
        s, app, rng = self.server, self.app, self.rng
        if self.dialog:
            form = self.front
            choice = rng.choice(["blocked click", "blocked click", "Return", "Escape", "space", "OK", "close box"])
            if choice == "blocked click":
                # On a button of the form, or on the form itself, but never on
                # the dialog, which may cover some of them.
                dialog = s.frame_rect(app.dialog())
                client = s.client_rect(self.windows[form])
                spots = [(client.x + x + w // 2, client.y + y + h // 2) for _, (x, y, w, h) in BUTTONS[form]]
                spots.append((client.x + 40, client.y + 40))
                spots = [(x, y) for x, y in spots if not (dialog.x <= x < dialog.x + dialog.width
                                                           and dialog.y <= y < dialog.y + dialog.height)]
                s.click(*rng.choice(spots))
                time.sleep(0.02)
            elif choice == "OK":
                ok = app.dialog_contents()[1][0].queryComponent().getExtents(0)
                s.click(ok.x + ok.width // 2, ok.y + ok.height // 2)
                self.dialog = None
            elif choice == "close box":
                s.close_window(app.dialog())
                self.dialog = None
            else:
                s.key(choice)
                self.dialog = None
            return choice

        choices = ["click", "click", "click", "Tab", "Tab", "space", "space", "Return", "Escape"]
        if self.form2_visible:
            choices += ["close Form2", "raise other"]
        choice = rng.choice(choices)
        form = self.front
        count = len(BUTTONS[form])
        if choice == "click":
            index = rng.randrange(count)
            app.click_button(self.windows[form], BUTTONS[form][index][1])
            self.focus[form] = index
            self.pressed(form, index)
        elif choice == "Tab":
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
            self.form2_visible = False
            self.front = "Form1"
        elif choice == "raise other":
            other = "Form2" if form == "Form1" else "Form1"
            s.click(*(FORM2_UNCOVERED if other == "Form2" else FORM1_UNCOVERED))
            self.front = other
        return choice

    def test_storm(self):
        app = self.app
        app.wait_focus("call showTime")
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
                print(f"frames {frames}, active {s.active_window()}, windows "
                      f"{ {n: w.id for n, w in self.windows.items()} }, focus {self.app.focused()}", file=sys.stderr)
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
