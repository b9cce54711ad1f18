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

Between those looks a window could jump and come back unseen, so after every
event the storm also reads the X server's event log (kept from a connection
of its own) for every frame of the program's: while a frame is mapped it may
only be where the model has it, or go where the storm moved it.

Every event is made once; nothing is done again on the program's behalf.
Each run makes all its events, then closes Form1: the program must end with
status 0 (under the sanitizers, after the leak check) having printed nothing.

Before a new seed, the seeds that failed before (storm_seeds.txt) are run
again, each up to a little past the event where it failed.

STORM_SEED gives the new run's seed and STORM_EVENTS its events;
STORM_REPLAY=0 leaves out the past seeds, and STORM_REPLAY=<seed> runs that
past seed alone and no new one (ctest runs each past seed so, as a test of
its own, so that they can run side by side).
STORM_SECONDS bounds the time of all the runs together; reaching it fails:
it only stops a machine that hangs.
"""

import os
import random
import sys
import time
import traceback
import unittest

from Xlib import X

from harness import (FORM1_CALL, FORM1_FRAME, FORM1_LAST_USER, FORM1_SHOW_FORM2, FORM2_CALL, FORM2_FRAME,
                     FORM2_LAST_USER, ICONIC, NORMAL, EventLog, MovesSinceMapped, Rect, Showtime, XServer,
                     count_message, wait_for)

# Each form's buttons in Tab order, by caption.
BUTTONS = {
    "Form1": [("call showTime", FORM1_CALL), ("Last user", FORM1_LAST_USER), ("Show Form2", FORM1_SHOW_FORM2)],
    "Form2": [("call showTime", FORM2_CALL), ("lastUser", FORM2_LAST_USER)],
}
OTHER = {"Form1": "Form2", "Form2": "Form1"}
# Memory may grow this much after the warm-up before the storm calls it a leak.
RSS_BOUND_KIB = 1024
# The seeds that failed before: a seed, the event it failed at, and what it found.
SEEDS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "storm_seeds.txt")
# How far past the event where it failed a past seed is run.
REPLAY_MARGIN = 200
# The time all the storm's runs together may take: far more than a busy
# machine takes, so that reaching it means something hangs.
SECONDS = float(os.environ.get("STORM_SECONDS", 3000))
# "1": every past seed, then a new one; "0": the new one alone; a seed: that
# past seed alone.
REPLAY = os.environ.get("STORM_REPLAY", "1")
STARTED = time.monotonic()


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def inside(rect, x, y, margin=0):
    return rect.x - margin <= x < rect.x + rect.width + margin and rect.y - margin <= y < rect.y + rect.height + margin


def past_seeds():
    """(seed, event it failed at, what it found) of each line of SEEDS_FILE."""
    seeds = []
    with open(SEEDS_FILE) as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if line:
                seed, event, found = line.split(maxsplit=2)
                seeds.append((int(seed), int(event), found))
    return seeds


class FrameLog(EventLog):
    """The event log of the windows on the root alone (the window manager's
    frames), as the root hears of them, for MovesSinceMapped to follow.
    Unlike the harness's log, it tells a frame's own mapping from that of
    the client in it: a window manager may map the client in a frame that
    is not yet mapped, sized or placed."""

    def _record(self, e):
        if e.type not in (X.ConfigureNotify, X.MapNotify, X.UnmapNotify) or e.event.id != self.x.screen().root.id:
            return
        kind = {X.ConfigureNotify: "configure", X.MapNotify: "map", X.UnmapNotify: "unmap"}[e.type]
        geometry = (Rect(e.x, e.y, e.width + 2 * e.border_width, e.height + 2 * e.border_width)
                    if e.type == X.ConfigureNotify else None)
        with self.lock:
            self.events.append((kind, e.window.id, geometry))

    def entries_since(self, start):
        """The events recorded from the start-th on, and how many there are."""
        self._check()
        with self.lock:
            return self.events[start:], len(self.events)


class Frame:
    """What the log has told of one frame window of the program's."""

    def __init__(self, name, top):
        self.name = name  # "Form1", "Form2" or "the dialog"
        self.top = top  # the height of its title bar, frame included
        self.read = 0  # how many of its log entries have been read
        self.since_mapped = MovesSinceMapped()
        self.place = None  # a dialog's: where it was mapped
        self.reached = 0  # how far along this event's places it has gone
        self.history = []  # its last geometries, for a failure's message


class FrameWatch:
    """Follows the X server's event log and fails on any geometry that a
    frame of the program's takes while it is mapped, other than:
    - a form's place in the model before the event, and where the event
      moved it (in that order: a frame that went there does not go back);
    - openbox's minimise and restore animation, which draws a form's title
      bar alone on its way to or from its place: the frame is as high as its
      title bar while a minimise or restore the storm asked for is under way;
    - a dialog's place as it was mapped, where it stays."""

    def __init__(self, server):
        self.log = FrameLog(server.name)
        self.server = server
        # The log hears the server on a connection and a thread of its own,
        # and may be behind what the storm has seen on its own connection.
        # The storm moves a window of its own, one nobody sees or manages,
        # and waits until the log has heard that: the server tells each
        # connection what happened in the order it happened.
        self.marker = server.root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, override_redirect=True)
        self.marks = 0
        self.read = 0
        self.by_window = {}  # window id: [(kind, geometry)]
        self.frames = {}  # frame id: Frame
        # A form's minimise or restore under way: "minimise" until its frame
        # is unmapped, "restore" until it is back at its place full size.
        self.animating = {"Form1": None, "Form2": None}
        self.seen = 0  # geometries of mapped frames checked
        self.animation_steps = 0  # of them, openbox's animation

    def watch(self, frame_id, name, top):
        if frame_id not in self.frames:
            self.frames[frame_id] = Frame(name, top)

    def new_event(self):
        for frame in self.frames.values():
            frame.reached = 0

    def check(self, places):
        """Reads what the log has gained; places gives each form's allowed
        places for this event, in order."""
        self.marks += 1
        width = self.marks % 1000 + 1
        self.marker.configure(width=width)
        self.server.x.sync()
        caught_up = False
        while not caught_up:
            entries, self.read = self.log.entries_since(self.read)
            for kind, window, geometry in entries:
                if window == self.marker.id:
                    caught_up = geometry.width == width
                else:
                    self.by_window.setdefault(window, []).append((kind, geometry))
            if not caught_up:
                wait_for(lambda: self.log.entries_since(self.read)[0], "the event log to catch up")
        for frame_id, frame in self.frames.items():
            entries = self.by_window.get(frame_id, [])
            for kind, geometry in entries[frame.read:]:
                frame.read += 1
                shown = frame.since_mapped.follow(kind, geometry)
                if shown:
                    self.check_geometry(frame_id, frame, places, shown[0])
                elif kind == "unmap" and self.animating.get(frame.name) == "minimise":
                    self.animating[frame.name] = None

    def check_geometry(self, frame_id, frame, places, what):
        g = frame.since_mapped.geometry
        frame.history = (frame.history + [(what, g)])[-12:]
        self.seen += 1
        if frame.name == "the dialog":
            if frame.place is None:
                frame.place = g
            if g == frame.place:
                return
            allowed = [frame.place]
        else:
            animation = self.animating[frame.name]
            if animation and g.height == frame.top:
                self.animation_steps += 1
                return
            allowed = places[frame.name]
            if g in allowed[frame.reached:]:
                frame.reached = allowed.index(g, frame.reached)
                if animation == "restore" and g == allowed[-1]:
                    self.animating[frame.name] = None
                return
        raise AssertionError(f"{frame.name}'s frame ({frame_id:#x}) {what} {tuple(g)} while mapped, where it may "
                             f"only be at {[tuple(a) for a in allowed[frame.reached:]]}; its last geometries: "
                             f"{[(w, tuple(r)) for w, r in frame.history]}")


class Storm(unittest.TestCase):
    """Unittest runs the tests by name: the past seeds come first."""

    def start(self, seed):
        self.seed = seed
        print(f"\nstorm seed {self.seed} (replay with STORM_SEED={self.seed})", file=sys.stderr, flush=True)
        self.rng = random.Random(self.seed)
        self.server = XServer(window_manager=True)
        self.watch = FrameWatch(self.server)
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

    def stop(self):
        if self.watch:
            self.watch.log.close()
        if self.app:
            self.app.stop()
        if self.server:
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
                    # openbox, busy, holds the click until it has raised the
                    # form clicked, over the dialog; until then the dialog
                    # is still in front, and a click on OK would land on the
                    # form once openbox raised it. A person sees the form
                    # come up and the dialog come back, then clicks.
                    s.wm_took_all_in()
                    button = next((caption for (caption, _), at in zip(BUTTONS[name], self.button_spots(name))
                                   if at == spot), "no button")
                    return f"blocked click on {name} at {spot} ({button})"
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
        if choice in ("space", "Return") and not self.can_press(form, self.focus[form]):
            choice = "Tab"
        if choice == "Tab":
            backwards = rng.random() < 0.5
            s.key("Tab", shift=backwards)
            self.focus[form] = (self.focus[form] + (-1 if backwards else 1)) % count
        elif choice in ("space", "Return"):
            # Return presses a form's focused button as Space does.
            s.key(choice)
            self.pressed(form, self.focus[form])
        elif choice == "Escape":
            s.key(choice)  # a form's buttons do not take it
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
            self.watch.animating[name] = "minimise"
            self.iconic[name] = True
            self.front = OTHER[name]  # the window manager gives the other the keyboard
            return f"minimise {name}"
        elif choice == "restore":
            name = "Form1" if self.iconic["Form1"] else "Form2"
            window = self.windows[name]
            s.activate(window)
            self.watch.animating[name] = "restore"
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

    def watch_frames(self, places):
        """Reads the event log for the frames of the forms and the dialog on
        the screen now."""
        s = self.server
        for name, window in self.windows.items():
            if self.shown(name):
                self.watch.watch(s.frame(window).id, name, s.frame_extents(window)[2])
        if self.dialog:
            self.watch.watch(s.frame(self.app.dialog()).id, "the dialog", None)
        self.watch.check(places)

    def report(self):
        """What a failure leaves to go on: the last events, the model, the
        screen, and what the program said."""
        s, app = self.server, self.app
        print("last events:\n  " + "\n  ".join(self.trace[-12:]), file=sys.stderr)
        try:
            frames = {name: s.frame_rect(w) for name, w in self.windows.items()}
            print(f"frames {frames} (model {self.frames}), shown {self.visible}, minimised {self.iconic}, "
                  f"windows { {n: w.id for n, w in self.windows.items()} }, focus {app.focused()}", file=sys.stderr)
            print(s.describe(), file=sys.stderr)
            for window in app.dialogs():
                print(f"dialog {window.id:#x} says {app.dialog_contents()[0]}", file=sys.stderr)
            for frame_id, frame in self.watch.frames.items():
                print(f"{frame.name}'s frame {frame_id:#x} in the event log: {frame.history}", file=sys.stderr)
        except Exception as e:  # the server or the program has gone
            print(f"the screen could not be asked: {e}", file=sys.stderr)
        print(f"showtime said:\n{app.stderr_text()}", file=sys.stderr, flush=True)

    def run_storm(self, seed, events):
        """Runs the storm with this seed for this many events, then ends the
        program as a person does. Returns the summary line."""
        self.server = self.app = self.watch = None
        try:
            self.start(seed)
            return self.run_events(events)
        except BaseException:
            print(f"\nseed {seed} failed:\n{traceback.format_exc()}", file=sys.stderr)
            if self.app:
                self.report()
            raise
        finally:
            self.stop()

    def run_events(self, events):
        s, app = self.server, self.app
        app.wait_focus("call showTime")
        app.assert_answers()  # (finds the program on the bus)
        # The log has the frame windows' own geometry; the model has frames
        # as a person sees them, by the extents openbox declares. Under
        # openbox the two are one.
        g = s.frame(app.form1).get_geometry()
        self.assertEqual(Rect(g.x, g.y, g.width + 2 * g.border_width, g.height + 2 * g.border_width),
                         s.frame_rect(app.form1), "the frame window is the frame a person sees")
        self.watch_frames({name: [self.frames[name]] for name in self.frames})
        started = time.monotonic()
        samples = []
        for done in range(events):
            if time.monotonic() - STARTED > SECONDS:
                self.fail(f"seed {self.seed}: at event {done} of {events}, the storm has run {SECONDS:.0f} s "
                          f"(STORM_SECONDS), far more than a busy machine takes: something hangs")
            before = dict(self.frames)
            front = self.front
            self.watch.new_event()
            event = self.step()
            self.trace.append(f"{done}: {event} on {front} -> front {self.front}, dialog {self.dialog}")
            self.settle()
            self.watch_frames({name: list(dict.fromkeys([before[name], self.frames[name]])) for name in self.frames})
            if (done + 1) % 50 == 0:
                samples.append((done + 1, rss_kib(app.process.pid)))
        elapsed = time.monotonic() - started

        # The program lives through the run and ends as a person ends it:
        # whatever dialog is open is closed, then Form1.
        self.assertTrue(app.alive(), f"seed {self.seed}: the program is running")
        if self.dialog:
            s.key("Escape")
            app.wait_no_dialog()
        s.close_window(app.form1)
        wait_for(lambda: app.process.poll() is not None, "the program to end once Form1 closed", timeout=60)
        status = app.process.returncode
        said = app.stderr_text()
        self.assertEqual(status, 0, f"seed {self.seed}: exit status; it said:\n{said}")
        self.assertEqual(said, "", f"seed {self.seed}: the program printed on stderr")

        after_warmup = [kib for n, kib in samples if n > events // 4]
        growth = max(after_warmup) - min(after_warmup) if after_warmup else 0
        summary = (f"storm seed {self.seed}: {events} events in {elapsed:.1f} s ({events / elapsed:.0f} events/s), "
                   f"{self.calls} calls; {self.watch.seen} places of mapped frames read in the event log "
                   f"({self.watch.animation_steps} of them openbox's minimise and restore animation), none "
                   f"moved; RSS {samples[0][1] if samples else 0} KiB at event 50, "
                   f"{min(after_warmup, default=0)}..{max(after_warmup, default=0)} KiB after warm-up "
                   f"(growth {growth} KiB, bound {RSS_BOUND_KIB} KiB)")
        print(summary, file=sys.stderr, flush=True)
        # AddressSanitizer holds freed memory in quarantine, so there memory
        # grows by design; LeakSanitizer checked the exit above instead.
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLessEqual(growth, RSS_BOUND_KIB, f"seed {self.seed}: memory grew")
        return summary

    def test_past_seeds(self):
        """Each seed that failed before, up to a little past where it failed."""
        if REPLAY == "0":
            self.skipTest("STORM_REPLAY=0")
        seeds = [s for s in past_seeds() if REPLAY == "1" or str(s[0]) == REPLAY]
        self.assertTrue(seeds, f"STORM_REPLAY={REPLAY}: no such seed in {SEEDS_FILE}")
        for seed, event, found in seeds:
            with self.subTest(seed=seed):
                print(f"\nreplaying seed {seed}, which failed at event {event}: {found}", file=sys.stderr)
                self.run_storm(seed, event + REPLAY_MARGIN)

    def test_storm(self):
        if REPLAY not in ("0", "1"):
            self.skipTest(f"STORM_REPLAY={REPLAY}: that past seed alone")
        seed = int(os.environ.get("STORM_SEED", time.time_ns() % 2**32))
        self.run_storm(seed, int(os.environ.get("STORM_EVENTS", 2000)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
