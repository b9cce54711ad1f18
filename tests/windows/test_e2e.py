#!/usr/bin/env python3
"""showtime.exe end to end under Wine, on an Xvfb with openbox.

Input goes in from outside, as a person's would: XTest clicks at the
buttons' places on the screen and XTest keys. State is read from inside
Windows by inspect.exe: windows with their class, caption, rectangle,
visibility and enabled state, and their controls with texts, rectangles
and focus.

    SHOWTIME_EXE=... INSPECT_EXE=... BADFORM_EXE=... test_e2e.py
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import standin_fonts  # noqa: E402
from pressing_keys import PRESSING_KEYS  # noqa: E402
import wine  # noqa: E402
from wine import Inspector, Rect, WinePrefix, WineProgram, XServer, centre, wait_for  # noqa: E402

SHOWTIME = os.environ["SHOWTIME_EXE"]
INSPECT = os.environ["INSPECT_EXE"]
BADFORM = os.environ.get("BADFORM_EXE")
THROWING = os.environ.get("THROWING_EXE")
FONTS = os.environ.get("FONTS_EXE")
SCREENSHOTS = os.environ.get("SCREENSHOTS")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"     # fonts-dejavu-core
MESSAGE_FONT = object()     # the system's message font, whatever its face

# Where the description puts things: outer frames on the screen, and each
# form's buttons in its client area, in Tab order.
FORM1_FRAME = Rect(192, 114, 696, 480)
FORM2_FRAME = Rect(135, 184, 696, 480)
FORM1_BUTTONS = [("call showTime", (360, 216, 113, 33)),
                 ("Last user", (360, 256, 113, 33)),
                 ("Show Form2", (488, 216, 105, 33))]
FORM2_BUTTONS = [("call showTime", (400, 240, 97, 33)),
                 ("lastUser", (400, 280, 97, 33))]
TITLE = "showtime"
MESSAGE_BOX_CLASS = "#32770"
TEXT_ID = 0xFFFF     # the message box's text is the static control with this id
WM_CLOSE, WM_SYSCOMMAND, SC_CLOSE = 0x10, 0x112, 0xF060
WM_COMMAND, BM_CLICK, BN_CLICKED = 0x111, 0xF5, 0
SW_MINIMIZE, SW_RESTORE = 6, 9
# MSAA's roles and states (oleacc.h).
ROLE_SYSTEM_CLIENT, ROLE_SYSTEM_DIALOG, ROLE_SYSTEM_STATICTEXT, ROLE_SYSTEM_PUSHBUTTON = 0x0A, 0x12, 0x29, 0x2B
STATE_SYSTEM_FOCUSED, STATE_SYSTEM_FOCUSABLE = 0x4, 0x100000


def count_message(n):
    return f"This procedure has called {n} time(s)."


session = {}


def setUpModule():
    # Room for the forms at 1.5 times their size (HighDpi).
    x = XServer(window_manager=True, width=1600, height=1200)
    session["x"] = x
    session["prefix"] = WinePrefix(display=x.name)
    session["inspector"] = Inspector(session["prefix"], INSPECT)
    session["dpi"] = 96
    print(f"Wine prefix made in {session['prefix'].boot_seconds:.1f} s", file=sys.stderr)


def tearDownModule():
    for name in ("inspector", "prefix", "x"):
        if name in session:
            session[name].close()


class Run(WineProgram):
    """One run of showtime, with what a test asks of it."""

    def __init__(self, exe=SHOWTIME):
        super().__init__(session["prefix"], session["inspector"], exe, x=session["x"])

    def form(self, caption):
        return self.window(caption, cls="FormsWindow")

    def box(self):
        return self.window(TITLE, cls=MESSAGE_BOX_CLASS)

    def boxes(self):
        return [w for w in self.visible() if w["class"] == MESSAGE_BOX_CLASS]

    def box_text(self):
        box = self.box()
        return [c["text"] for c in box["controls"] if c["id"] == TEXT_ID][0]

    def press(self, form, button):
        """Clicks a button in the middle, once its form is in front."""
        self.raise_form(form)
        self.x.click(*centre(self.form(form).control(button)["rect"]))

    def raise_form(self, caption):
        """Clicks on a part of the form that no other window covers, to bring
        it to the front as a person would. In front is active and on top of
        the X screen: under openbox the two can differ after a restore."""
        def in_front():
            stacking = self.x.stacking()
            return self.form(caption)["foreground"] and stacking and stacking[-1] == caption
        if in_front():
            return
        form = self.form(caption)
        others = [w.rect for w in self.visible() if w["hwnd"] != form["hwnd"]]
        client = form.client
        for y in range(client.y + 8, client.y + client.height - 8, 16):
            for x in range(client.x + 8, client.x + client.width - 8, 16):
                if not any(r.x <= x < r.x + r.width and r.y <= y < r.y + r.height for r in others):
                    self.x.click(x, y)
                    wait_for(in_front, f"{caption} in front")
                    return
        raise AssertionError(f"{caption} is covered everywhere")

    def wait_focus(self, form, text):
        wait_for(lambda: self.form(form).focused() == text,
                 lambda: f"the focus on {text!r} in {form} (it is on {self.form(form).focused()!r})")

    def wait_no_box(self):
        wait_for(lambda: not self.boxes(), "the message box to close")

    def close_x_window(self, title):
        self.x.close_window(wait_for(lambda: (self.x.client_windows(title) or [None])[0],
                                     f"X window {title!r}"))

    def screenshot(self, name):
        self.x.screenshot(SCREENSHOTS, name)


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.run_ = Run()
        self.run_.form("Form1")

    def tearDown(self):
        self.run_.stop()

    def message(self, form, button, text):
        """Presses a button that opens the message box, and checks its text."""
        self.run_.press(form, button)
        self.assertEqual(self.run_.box_text(), text)

    def close_box(self, key="Return"):
        self.run_.x.key(key)
        self.run_.wait_no_box()

    def test_start_state_and_frames(self):
        run = self.run_
        form1 = run.form("Form1")
        self.assertEqual(form1.rect, FORM1_FRAME)
        self.assertTrue(form1["sizeable"])
        self.assertFalse(form1["menu"])
        self.assertTrue(form1["enabled"])
        # Controls come in the order Tab walks them.
        self.assertEqual([b["text"] for b in form1.buttons()], [text for text, _ in FORM1_BUTTONS])
        for text, place in FORM1_BUTTONS:
            with self.subTest(button=text):
                b = Rect(*form1.control(text)["rect"])
                self.assertEqual((b.x - form1.client.x, b.y - form1.client.y, b.width, b.height), place)
                self.assertTrue(form1.control(text)["tabstop"])
        run.wait_focus("Form1", "call showTime")

        # Form2 exists, hidden, at its own frame.
        form2 = [w for w in run.windows() if w["caption"] == "Form2"]
        self.assertEqual(len(form2), 1)
        self.assertFalse(form2[0]["visible"])
        self.assertEqual(form2[0].rect, FORM2_FRAME)
        self.assertEqual([w["caption"] for w in run.visible() if w["class"] == "FormsWindow"], ["Form1"])

        # MAINICON is the window's icon, as the desktop sees it.
        x_form1 = run.x.client_windows("Form1")[0]
        self.assertIsNotNone(run.x.icon_size(x_form1))
        run.screenshot("start")

    def test_message_box(self):
        run = self.run_
        self.message("Form1", "call showTime", count_message(4))
        box = run.box()
        self.assertEqual(box["caption"], TITLE)
        self.assertEqual([b["text"] for b in box.buttons()], ["OK"])
        self.assertTrue(box.control("OK")["default"])
        self.assertFalse([c for c in box["controls"] if c.get("icon")], "the box shows an icon")
        # The system centres the box on the screen (the work area, which
        # with no panel is the whole screen).
        x, y = centre(box.rect)
        self.assertLessEqual(abs(x - run.x.width // 2), 1)
        self.assertLessEqual(abs(y - run.x.height // 2), 1)
        run.screenshot("message-box")
        self.close_box()

    def test_no_form_takes_input_while_the_box_is_open(self):
        run = self.run_
        form1 = run.form("Form1")
        self.message("Form1", "Last user", "Quendal")
        self.assertEqual([w["enabled"] for w in run.windows() if w["class"] == "FormsWindow"], [False, False])
        # Clicks on the form under the box: a count and showing Form2.
        for button in ("call showTime", "Show Form2"):
            run.x.click(*centre(form1.control(button)["rect"]))
        self.assertEqual(len(run.boxes()), 1)
        self.close_box()
        # Had either click gone through, the count would be past 4 or Form2
        # would be on screen.
        self.assertTrue(run.form("Form1")["enabled"])
        self.assertFalse([w for w in run.visible() if w["caption"] == "Form2"])
        self.message("Form1", "call showTime", count_message(4))
        self.close_box()

        # A box from Form2 leaves Form1, which does not own it, disabled too. A
        # click on the part of Form1 that Form2 leaves uncovered neither
        # activates it nor takes the keyboard: the Enter that follows still
        # closes the box instead of pressing Form1's focused button.
        run.press("Form1", "Show Form2")
        self.message("Form2", "lastUser", "Form1")
        form1, form2 = run.form("Form1"), run.form("Form2")
        self.assertFalse(form1["enabled"])
        x = form2.rect.x + form2.rect.width + (form1.rect.x + form1.rect.width - form2.rect.x - form2.rect.width) // 2
        run.x.click(x, form1.client.y + form1.client.height // 2)
        self.close_box()
        self.assertFalse(run.boxes())
        # Had Enter pressed Form1's "call showTime", this would be 6. (Under
        # openbox the click may still raise Form1's X window, and which form
        # is active once the box has gone is then openbox's choice: the
        # window manager does that, not the program, and Windows does not.)
        self.message("Form1", "call showTime", count_message(5))
        self.close_box()

    def test_the_box_holds_against_other_programs(self):
        # What the shell does to a form while the box is open: the task bar's
        # and Task Manager's close (WM_CLOSE, the window menu's SC_CLOSE),
        # the task bar's and Alt+Tab's bring to front (SetForegroundWindow),
        # or a plain raise. Nothing closes, hides or ends, the box stays in
        # front, and it still answers; whichever form owns it.
        run = self.run_
        inspector = session["inspector"]
        run.press("Form1", "Show Form2")
        run.form("Form2")
        count = 4
        for owner in ("Form1", "Form2"):
            with self.subTest(box_from=owner, asked="close"):
                self.message(owner, "call showTime", count_message(count))
                count += 1
                for caption in ("Form1", "Form2"):
                    form = run.form(caption)
                    self.assertTrue(inspector.post(form, WM_CLOSE))
                    self.assertTrue(inspector.post(form, WM_SYSCOMMAND, SC_CLOSE))
                # The key is input, which the program takes after the
                # messages posted before it: once the box has gone, they
                # have been handled.
                self.close_box()
                self.assertTrue(run.alive())
                self.assertEqual(sorted(w["caption"] for w in run.visible() if w["class"] == "FormsWindow"),
                                 ["Form1", "Form2"])
            for way, ask in [("foreground", inspector.foreground), ("raise", inspector.raise_window)]:
                with self.subTest(box_from=owner, asked=way):
                    self.message(owner, "call showTime", count_message(count))
                    count += 1
                    for caption in ("Form1", "Form2"):
                        self.assertTrue(ask(run.form(caption)))
                        self.wait_box_in_front()
                    self.close_box()
                    self.assertTrue(run.alive())
        # And all is as before once the box has gone.
        self.message("Form1", "Last user", "Form2")
        self.close_box()
        self.message("Form1", "call showTime", count_message(count))
        self.close_box()

    def test_no_button_of_a_blocked_form_acts(self):
        # What other programs send to press a button (automation tools,
        # voice control; Windows' accessibility Invoke of a system button
        # is a BM_CLICK, and Wine 8 has no Invoke of its own): to every
        # button of both forms, Form2 hidden and shown, the box from either
        # form. Nothing counts, no form is shown, no second box opens, and
        # the box stays in front.
        run = self.run_
        inspector = session["inspector"]
        ways = [("BM_CLICK", lambda form, button: inspector.post(button, BM_CLICK)),
                ("WM_COMMAND", lambda form, button: inspector.post(form, WM_COMMAND, button["id"] | BN_CLICKED << 16,
                                                                   button["hwnd"]))]
        count = 4
        for form2_shown, owner in [(False, "Form1"), (True, "Form1"), (True, "Form2")]:
            if form2_shown and not [w for w in run.visible() if w["caption"] == "Form2"]:
                run.press("Form1", "Show Form2")
                run.form("Form2")
            for way, send in ways:
                with self.subTest(form2_shown=form2_shown, box_from=owner, sent=way):
                    run.press(owner, "call showTime")
                    self.assertEqual(run.box_text(), count_message(count))
                    count += 1
                    for form in [w for w in run.windows() if w["class"] == "FormsWindow"]:
                        for button in form.buttons():
                            self.assertTrue(send(form, button), (form["caption"], button["text"]))
                    self.wait_box_in_front()
                    # The key comes after the messages posted before it: once
                    # the box has gone, they have been handled.
                    self.close_box()
                    self.assertEqual(sorted(w["caption"] for w in run.visible() if w["class"] == "FormsWindow"),
                                     ["Form1", "Form2"] if form2_shown else ["Form1"])
        # Had any of them counted, this would be past the count.
        self.message("Form1", "call showTime", count_message(count))
        self.close_box()

    def test_minimised_and_restored_together_while_the_box_is_open(self):
        # Another program (or the task bar, Win+M, Win+D) minimises one form
        # while the box is open: the forms go together, so that the box,
        # which goes with its owner, never leaves a form up that cannot be
        # used. Activating another form changes nothing of that; restoring
        # a form brings them all back with the box in front. (The form
        # restored is the one that does not own the box: restoring the
        # owner, Wine has openbox restore the other form's X window after
        # the program has put the box in front, and raise it over the box
        # without telling the program, as for openbox's Alt+Tab.)
        run = self.run_
        inspector = session["inspector"]
        run.press("Form1", "Show Form2")
        run.form("Form2")
        count = 4

        def forms():
            return [w for w in run.windows() if w["class"] == "FormsWindow" and w["visible"]]

        def box_hidden_behind_a_form():
            shown = [w["caption"] for w in forms() if not w["iconic"]]
            return shown if shown and not run.boxes() else None

        for owner in ("Form1", "Form2"):
            other = "Form2" if owner == "Form1" else "Form1"
            for minimised, activated, restored in [(owner, other, other), (other, owner, other)]:
                with self.subTest(box_from=owner, minimised=minimised, restored=restored):
                    self.message(owner, "call showTime", count_message(count))
                    count += 1
                    self.assertTrue(inspector.show(run.form(minimised), SW_MINIMIZE))
                    wait_for(lambda: all(w["iconic"] for w in forms()),
                             lambda: f"every form minimised (minimised: {[(w['caption'], w['iconic']) for w in forms()]}, "
                                     f"boxes shown: {len(run.boxes())})")
                    self.assertIsNone(box_hidden_behind_a_form())
                    # Refused (the form is disabled); whatever the program
                    # does with it, no form comes up without the box.
                    inspector.foreground([w for w in forms() if w["caption"] == activated][0])
                    self.assertIsNone(box_hidden_behind_a_form())
                    form = [w for w in forms() if w["caption"] == restored][0]
                    self.assertTrue(inspector.show(form, SW_RESTORE))
                    wait_for(lambda: not any(w["iconic"] for w in forms()) and run.boxes(), "every form restored")
                    self.wait_box_in_front()
                    self.close_box()
                    self.assertTrue(run.alive())
        self.message("Form1", "call showTime", count_message(count))
        self.close_box()

    def test_names_and_roles_for_accessibility(self):
        # What Windows' accessibility interface (MSAA, which UI Automation
        # builds on for system controls) gives a screen reader: each form
        # and button by its caption, the focus, the box by its title and its
        # text and OK button by theirs. The roles are the system's: Windows
        # gives the buttons ROLE_SYSTEM_PUSHBUTTON and the box
        # ROLE_SYSTEM_DIALOG; Wine 8 gives every one of them its generic
        # client role, which is what the test can see here.
        run = self.run_
        inspector = session["inspector"]
        run.wait_focus("Form1", "call showTime")
        form1 = run.form("Form1")
        self.assertEqual(inspector.accessible(form1)["name"], "Form1")
        for text, _ in FORM1_BUTTONS:
            with self.subTest(button=text):
                said = inspector.accessible(form1.control(text))
                self.assertEqual(said["name"], text)
                self.assertIn(said["role"], (ROLE_SYSTEM_PUSHBUTTON, ROLE_SYSTEM_CLIENT))
                self.assertTrue(said["state"] & STATE_SYSTEM_FOCUSABLE)
                self.assertEqual(bool(said["state"] & STATE_SYSTEM_FOCUSED), text == "call showTime")
        self.message("Form1", "call showTime", count_message(4))
        box = run.box()
        said = inspector.accessible(box)
        self.assertEqual(said["name"], TITLE)
        self.assertIn(said["role"], (ROLE_SYSTEM_DIALOG, ROLE_SYSTEM_CLIENT))
        [text] = [c for c in box["controls"] if c["id"] == TEXT_ID]
        said = inspector.accessible(text)
        self.assertEqual(said["name"], count_message(4))
        self.assertIn(said["role"], (ROLE_SYSTEM_STATICTEXT, ROLE_SYSTEM_CLIENT))
        said = inspector.accessible(box.control("OK"))
        self.assertEqual(said["name"], "OK")
        self.assertIn(said["role"], (ROLE_SYSTEM_PUSHBUTTON, ROLE_SYSTEM_CLIENT))
        self.assertTrue(said["state"] & STATE_SYSTEM_FOCUSED)
        self.close_box()

    def wait_box_in_front(self):
        """Waits for the box to be the foreground window, above the forms
        shown in Windows' Z order and on the X screen."""
        run = self.run_

        def in_front():
            shown = run.visible()
            if not shown or shown[0]["class"] != MESSAGE_BOX_CLASS or not shown[0]["foreground"]:
                return False
            forms = [w["caption"] for w in shown if w["class"] == "FormsWindow"]
            stacking = run.x.stacking()
            return all(title in stacking for title in [TITLE] + forms) and \
                stacking.index(TITLE) > max(stacking.index(form) for form in forms)
        wait_for(in_front, lambda: f"the box in front (Z order {[(w['caption'], w['foreground']) for w in run.visible()]}, "
                                   f"X stacking from the bottom {run.x.stacking()})")

    def test_every_way_of_closing_the_box(self):
        run = self.run_

        def ok_button():
            run.x.click(*centre(run.box().control("OK")["rect"]))

        ways = [("Enter", lambda: run.x.key("Return")),
                ("Esc", lambda: run.x.key("Escape")),
                ("OK", ok_button),
                ("close box", lambda: run.close_x_window(TITLE))]
        for n, (name, close) in enumerate(ways):
            with self.subTest(way=name):
                self.message("Form1", "call showTime", count_message(4 + n))
                close()
                run.wait_no_box()
                self.assertTrue(run.alive())
                wait_for(lambda: run.form("Form1")["enabled"], "Form1 enabled again")

    def test_form2_hides_and_shows_at_the_same_place(self):
        run = self.run_
        run.press("Form1", "Show Form2")
        form2 = wait_for(lambda: (lambda f: f if f["foreground"] else None)(run.form("Form2")), "Form2 in front")
        self.assertEqual(form2.rect, FORM2_FRAME)
        self.assertEqual([b["text"] for b in form2.buttons()], [text for text, _ in FORM2_BUTTONS])
        for text, place in FORM2_BUTTONS:
            with self.subTest(button=text):
                b = Rect(*form2.control(text)["rect"])
                self.assertEqual((b.x - form2.client.x, b.y - form2.client.y, b.width, b.height), place)
        run.screenshot("form2")

        # One call record for both forms.
        self.message("Form2", "call showTime", count_message(4))
        self.close_box()
        self.message("Form1", "Last user", "Form2")
        self.close_box()
        self.message("Form1", "call showTime", count_message(5))
        self.close_box()
        self.message("Form2", "lastUser", "Form1")
        self.close_box()

        # Closing hides it; Show Form2 brings back the same window, where it was.
        run.close_x_window("Form2")
        wait_for(lambda: not [w for w in run.visible() if w["caption"] == "Form2"], "Form2 hidden")
        self.assertTrue(run.alive())
        run.press("Form1", "Show Form2")
        again = run.form("Form2")
        self.assertEqual(again["hwnd"], form2["hwnd"])
        self.assertEqual(again.rect, FORM2_FRAME)

        # With Form2 visible but behind Form1, Show Form2 brings it to the front.
        run.raise_form("Form1")
        run.press("Form1", "Show Form2")
        wait_for(lambda: run.form("Form2")["foreground"], "Form2 in front")

    def test_keyboard(self):
        run = self.run_
        x = run.x
        run.wait_focus("Form1", "call showTime")
        # Tab and Shift+Tab walk the buttons in Tab order, round and round;
        # the focused button is the default one.
        for shift, expected in [(False, "Last user"), (False, "Show Form2"), (False, "call showTime"),
                                (True, "Show Form2"), (True, "Last user")]:
            with self.subTest(shift=shift, to=expected):
                x.key("Tab", shift=shift)
                run.wait_focus("Form1", expected)
                self.assertEqual([b["text"] for b in run.form("Form1").buttons() if b["default"]], [expected])

        # Space, Return and keypad Enter press the focused button; the focus
        # comes back to it when the box closes.
        for key, close in PRESSING_KEYS:
            with self.subTest(key=key):
                x.key(key)
                self.assertEqual(run.box_text(), "Quendal")
                self.close_box(close)
                run.wait_focus("Form1", "Last user")
        x.key("Tab", shift=True)
        run.wait_focus("Form1", "call showTime")
        x.key("space")
        self.assertEqual(run.box_text(), count_message(4))
        self.close_box()
        # The keys go once the focus is back on the button, as a person sees
        # it: under load, keys sent while the box was going were lost.
        run.wait_focus("Form1", "call showTime")
        # Esc on a form does nothing.
        x.key("Escape")
        x.key("Return")
        self.assertEqual(run.box_text(), count_message(5))
        self.close_box()

    def test_closing_form1_ends_the_run_even_with_form2_visible(self):
        run = self.run_
        self.message("Form1", "call showTime", count_message(4))
        self.close_box()
        run.press("Form1", "Show Form2")
        run.form("Form2")
        run.close_x_window("Form1")
        self.assertEqual(run.wait_exit(), 0)

        # Nothing is kept: the next run starts again at 3 and Quendal.
        self.run_ = Run()
        self.message("Form1", "Last user", "Quendal")
        self.close_box()
        self.message("Form1", "call showTime", count_message(4))
        self.close_box()

    def test_the_title_is_the_executable_name(self):
        # Cut at the first ".", lower case after the first character.
        self.run_.stop()
        folder = tempfile.mkdtemp(prefix="showtime-title-")
        try:
            exe = os.path.join(folder, "ShowTIME.Portable.exe")
            shutil.copy(SHOWTIME, exe)
            self.run_ = Run(exe)
            self.run_.press("Form1", "Last user")
            box = self.run_.window("Showtime", cls=MESSAGE_BOX_CLASS)
            self.assertEqual([c["text"] for c in box["controls"] if c["id"] == TEXT_ID], ["Quendal"])
            self.run_.x.key("Return")
            self.run_.wait_no_box()
        finally:
            self.run_.stop()
            shutil.rmtree(folder, ignore_errors=True)


def muldiv(value, numerator, denominator):
    """Windows' MulDiv for positive numbers: rounded half up."""
    return (value * numerator + denominator // 2) // denominator


def set_dpi(test, dpi):
    """Runs started from now on are laid out at this DPI, until the test
    ends: the runs of the other tests keep 96. A change may start the Wine
    session again (see wine.set_dpi), so no run may be going on."""
    previous = session["dpi"]
    if previous == dpi:
        return
    if previous == 96:
        test.addCleanup(set_dpi, test, 96)
    # Unknown until it is done: a cleanup after a failure then sets it again.
    session["dpi"] = None
    wine.set_dpi(session["prefix"], session["inspector"], dpi)
    session["dpi"] = dpi


class HighDpi(unittest.TestCase):
    """At 144 DPI every description pixel becomes 1.5 screen pixels: the
    frames, the places and sizes of the buttons."""

    DPI = 144

    def setUp(self):
        set_dpi(self, self.DPI)
        self.run_ = Run()
        self.addCleanup(self.run_.stop)

    def scaled(self, values):
        return tuple(muldiv(v, self.DPI, 96) for v in values)

    def test_forms_and_buttons_scale(self):
        run = self.run_
        run.press("Form1", "Show Form2")
        for caption, frame, buttons in [("Form1", FORM1_FRAME, FORM1_BUTTONS), ("Form2", FORM2_FRAME, FORM2_BUTTONS)]:
            form = run.form(caption)
            with self.subTest(form=caption):
                self.assertEqual(tuple(form.rect), self.scaled(frame))
                for text, place in buttons:
                    b = Rect(*form.control(text)["rect"])
                    self.assertEqual((b.x - form.client.x, b.y - form.client.y, b.width, b.height),
                                     self.scaled(place), text)
                # The caption's and the task bar's icons, made at this DPI's
                # sizes (16 and 32 at 96).
                self.assertEqual(run.x.icon_sizes(run.x.client_windows(caption)[0]),
                                 [self.scaled((16, 16)), self.scaled((32, 32))])
        run.screenshot("high-dpi")


@unittest.skipUnless(FONTS, "no font check built")
class Fonts(unittest.TestCase):
    """The buttons' face at 96, 120 and 144 DPI. Form1's description names
    "MS Sans Serif" at Height -11: a bitmap face, whose strikes have
    character heights of 11, 13 and 16 pixels, and whose scalable
    counterpart is "Microsoft Sans Serif". Wine here has neither, so the
    test program adds stand-ins of them to its own process (see
    standin_fonts.py). FontForm names "DejaVu Sans", which is scalable;
    MissingFace names a face no system has, which falls back like one that
    does not fit: to "Microsoft Sans Serif", else the message font."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="showtime-fonts-")
        prefix = session["prefix"]
        cls.bitmap = [f"add={prefix.windows_path(p)}" for p in standin_fonts.bitmap_face(cls.folder)]
        scalable = standin_fonts.scalable_face(DEJAVU_SANS, os.path.join(cls.folder, "standin-scalable.ttf"))
        cls.scalable = [f"add={prefix.windows_path(scalable)}"]
        cls.remove_scalable = [f"remove={prefix.windows_path(scalable)}"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def reports(self, dpi, steps):
        """Runs the font check at this DPI and returns what it reported."""
        set_dpi(self, dpi)
        # Into a file, not a pipe: processes Wine starts beside the program
        # would hold a pipe open after it ends.
        with tempfile.TemporaryFile("w+") as out:
            result = session["prefix"].run([FONTS, *steps], stdout=out, stderr=subprocess.DEVNULL, timeout=120)
            out.seek(0)
            said = out.read()
        self.assertEqual(result.returncode, 0, said)
        return [json.loads(line) for line in said.splitlines()]

    def assertFace(self, report, form, face, dpi):
        """The form's buttons asked for face at the description's height
        scaled, and (for a face of the test's own) are drawn with it: a
        bitmap face at its strike, a scalable one at that height."""
        font = report[form]
        height = -muldiv(11, dpi, 96)
        expected = report["message_font"] if face is MESSAGE_FONT else face
        self.assertEqual((font["asked"], font["height"], font["character_height"], font["all_buttons"]),
                         (expected, height, -height, True), font)
        if face is not MESSAGE_FONT:
            self.assertEqual(font["drawn"], face)
            self.assertEqual(font["scalable"], face != "MS Sans Serif", font)

    def test_the_face_at_each_dpi(self):
        # Which fonts the system has, and what Form1 gets at 96, 120 and 144
        # DPI (-11 becomes -14 and -17 pixels there).
        # MissingFace gets the same fallback whatever the DPI.
        cases = [
            ("bitmap face", self.bitmap,
             ["MS Sans Serif", MESSAGE_FONT, MESSAGE_FONT], MESSAGE_FONT),
            ("bitmap face and its counterpart", self.bitmap + self.scalable,
             ["MS Sans Serif", "Microsoft Sans Serif", "Microsoft Sans Serif"], "Microsoft Sans Serif"),
            ("counterpart only", self.scalable,
             ["Microsoft Sans Serif", "Microsoft Sans Serif", "Microsoft Sans Serif"], "Microsoft Sans Serif"),
        ]
        # Each DPI once, for every case: a change of DPI may start the Wine
        # session again.
        for at, dpi in enumerate((96, 120, 144)):
            for name, fonts, faces, missing in cases:
                face = faces[at]
                with self.subTest(fonts=name, dpi=dpi):
                    [report] = self.reports(dpi, fonts + ["forms", "report"])
                    self.assertEqual(report["dpi"], dpi)
                    self.assertFace(report, "Form1", face, dpi)
                    self.assertFace(report, "FontForm", "DejaVu Sans", dpi)
                    self.assertFace(report, "MissingFace", missing, dpi)

    def test_chosen_again_when_fonts_settings_or_theme_change(self):
        # At 120 DPI, where the bitmap face has no strike: the counterpart
        # comes and goes while the forms are up, and each of the system's
        # notices makes the forms take what fits now.
        dpi = 120
        reports = self.reports(dpi, self.bitmap + ["forms", "report"]
                               + self.scalable + ["fontchange", "report"]
                               + self.remove_scalable + ["settingchange", "report"]
                               + self.scalable + ["themechange", "report"])
        for report, face in zip(reports, [MESSAGE_FONT, "Microsoft Sans Serif", MESSAGE_FONT,
                                          "Microsoft Sans Serif"]):
            self.assertFace(report, "Form1", face, dpi)
            self.assertFace(report, "MissingFace", face, dpi)
        self.assertEqual(len(reports), 4)


@unittest.skipUnless(THROWING, "no program with a throwing handler built")
class HandlerException(unittest.TestCase):
    def test_shown_in_the_box_and_the_program_carries_on(self):
        # A handler that throws; one that throws while memory has run out,
        # so that the report of it throws too, and the report of that; and
        # one that creates a form whose construction fails half-way, with
        # its window made. Each is reported in the box, no half-built window
        # is left, and the program goes on ("Count" answers), time and again.
        run = Run(THROWING)
        self.addCleanup(run.stop)

        def box_text():
            box = run.window("throwing", cls=MESSAGE_BOX_CLASS)
            self.assertEqual([b["text"] for b in box.buttons()], ["OK"])
            return [c["text"] for c in box["controls"] if c["id"] == TEXT_ID]

        count = 0
        for attempt in range(2):
            for button, text in [("Throw", "Disk full"), ("Throw in report", "std::bad_alloc"),
                                 ("Half-build", "std::bad_alloc")]:
                with self.subTest(attempt=attempt, button=button):
                    run.press("Throwing", button)
                    self.assertEqual(box_text(), [text])
                    # By class: a window left pointing at a freed form may
                    # not even answer for its caption.
                    self.assertEqual([w["caption"] for w in run.windows() if w["class"] == "FormsWindow"],
                                     ["Throwing"])
                    run.x.key("Return")
                    run.wait_no_box()
                    self.assertTrue(run.alive())
                    run.press("Throwing", "Count")
                    count += 1
                    self.assertEqual(box_text(), [f"Count {count}"])
                    run.x.key("Return")
                    run.wait_no_box()


@unittest.skipUnless(BADFORM, "no showtime built with a broken description")
class StartUpFailure(unittest.TestCase):
    def test_a_description_that_does_not_resolve(self):
        # Built from a copy of TForm1.ui whose Button1 names Button9Click.
        run = Run(BADFORM)
        try:
            box = run.box()
            text = [c["text"] for c in box["controls"] if c["id"] == TEXT_ID][0]
            # It names the line of the source description where the name is.
            with open(os.path.join(SOURCE, "res", "TForm1.ui")) as source:
                lines = source.read().splitlines()
            handler = lines.index("    <string>Button1Click</string>")
            line = max(n for n in range(handler) if 'name="OnClick"' in lines[n]) + 1
            self.assertIn(f"TForm1.ui:{line}: Button1.OnClick names unknown handler Button9Click",
                          text.replace("\r\n", " ").replace("\n", " "))
            self.assertFalse([w for w in run.visible() if w["class"] == "FormsWindow"])
            run.screenshot("start-up-failure")
            run.x.key("Return")
            self.assertNotEqual(run.wait_exit(), 0)
        finally:
            run.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
