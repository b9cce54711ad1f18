"""A real screen reader, Debian's Orca, reads the built showtime as a blind
person meets it: walked by keyboard under openbox, in both orders of start,
the program first and the screen reader first. What Orca says is taken from
its own speech: a speech server of the test's (Orca loads speech servers by
module name, and finds this one in its settings folder) writes each
utterance to a file instead of passing it to a synthesizer.

One table of steps, run in each order: a key pressed once, then the
utterances Orca must say after it, in that order (others may come between).

Then a stand-in reader that answers late (late_reader.py), as Orca does on a
busy machine: a key it takes never acts in the program, one it lets go acts
once, and it is asked about each key once.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import gi
import pyatspi
from Xlib import X, XK
from Xlib import display as xdisplay
from Xlib.ext import xtest

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import harness
from harness import count_message, wait_for



def role(r):
    """What the accessibility library calls a role, which Orca says: the
    names differ between releases ("push button", "button")."""
    return Atspi.role_get_name(r)


BUTTON, FRAME, ALERT = role(Atspi.Role.PUSH_BUTTON), role(Atspi.Role.FRAME), role(Atspi.Role.ALERT)


def button(name):
    return f"{name} {BUTTON}."


def frame(name):
    """A window as it is announced. Some releases of Orca end it with a full
    stop and some do not, so it is matched as the start of what is said."""
    return f"{name} {FRAME}"


# Each step: what it checks, the keys pressed (once), and what Orca says
# after them, in order. A key with "+" is held for the next.
STEPS = [
    ("the window's title on Orca's command", ["Insert+KP_Enter"], ["Form1"]),
    ("Tab to the next button", ["Tab"], [button("Last user")]),
    ("Tab again", ["Tab"], [button("Show Form2")]),
    ("Tab wraps to the first", ["Tab"], [button("call showTime")]),
    ("the dialog and its text", ["space"],
     [f"{ALERT} showtime.", count_message(4), button("OK")]),
    ("Return closes it, focus back", ["Return"], [button("call showTime")]),
    ("a second dialog counts on", ["space"], [f"{ALERT} showtime.", count_message(5), button("OK")]),
    ("Escape closes it, focus back", ["Escape"], [button("call showTime")]),
    ("Shift+Tab goes back", ["Shift_L+Tab"], [button("Show Form2")]),
    ("Form2 shown and announced", ["space"], [frame("Form2"), button("call showTime")]),
    ("Form2's button counts on", ["space"], [f"{ALERT} showtime.", count_message(6), button("OK")]),
    ("focus back on Form2's button", ["Return"], [button("call showTime")]),
]

# What a program's window and its focused button are called as they come up
# in front of a screen reader already running.
WINDOW_ANNOUNCED = [frame("Form1"), button("call showTime")]

# An utterance that names a role and nothing else (a control without a
# name), or says that something has none.
UNLABELLED = re.compile(
    r"^(%s)\.?$|unlabel+ed" % "|".join(re.escape(role(r)) for r in (
        Atspi.Role.PUSH_BUTTON, Atspi.Role.FRAME, Atspi.Role.ALERT, Atspi.Role.DIALOG, Atspi.Role.LABEL,
        Atspi.Role.PANEL, Atspi.Role.FILLER, Atspi.Role.UNKNOWN)),
    re.IGNORECASE)

SPEECH_SERVER = '''
import os
from orca import speechserver

_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "speech.txt")


class SpeechServer(speechserver.SpeechServer):
    """Says nothing aloud: writes each utterance, a line each, as it comes."""
    _active = None

    @staticmethod
    def getFactoryName():
        return "capture"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer.getSpeechServer()]

    @staticmethod
    def getSpeechServer(info=None):
        if SpeechServer._active is None:
            SpeechServer._active = SpeechServer()
        return SpeechServer._active

    @staticmethod
    def shutdownActiveServers():
        SpeechServer._active = None

    def __init__(self):
        self._out = open(_FILE, "a", buffering=1)

    def getInfo(self):
        return ["capture", "capture"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            self._out.write(" ".join(str(text).split()) + "\\n")

    def speakCharacter(self, character, acss=None):
        self._out.write(str(character) + "\\n")


def _answer_to_orcas_names(cls):
    """Orca calls a speech server by the names its own base class gives the
    methods, which differ in spelling between releases (getInfo, get_info):
    each of ours answers to the base's name for it too."""
    ours = {name.replace("_", "").lower(): value for name, value in vars(cls).items() if not name.startswith("__")}
    for name in vars(speechserver.SpeechServer):
        value = ours.get(name.replace("_", "").lower())
        if value is not None and name not in vars(cls):
            setattr(cls, name, value)
    return cls


_answer_to_orcas_names(SpeechServer)
'''

SETTINGS = '''{"general": {"speechServerFactory": "capture_speech"},
 "profiles": {"default": {"profile": ["Default", "default"], "speechServerFactory": "capture_speech",
                          "pronunciations": {}, "keybindings": {}}},
 "pronunciations": {}, "keybindings": {}}
'''


class StartupNotice:
    """What a launcher hears of a program it started with a startup ID: the
    program's "remove" message on the root window, which says it has
    finished starting (the desktops' startup-notification messages)."""
    _made = 0

    def __init__(self, server):
        StartupNotice._made += 1
        self.id = f"showtime-test-{os.getpid()}-{StartupNotice._made}_TIME0"
        self.x = xdisplay.Display(server.name)
        self.types = {self.x.intern_atom("_NET_STARTUP_INFO_BEGIN"), self.x.intern_atom("_NET_STARTUP_INFO")}
        self.x.screen().root.change_attributes(event_mask=X.PropertyChangeMask)
        self.x.sync()
        self.parts = {}
        self.heard = False

    def done(self):
        """Whether the program has said it has finished starting."""
        while self.x.pending_events():
            e = self.x.next_event()
            if e.type != X.ClientMessage or e.client_type not in self.types:
                continue
            if e.client_type == self.x.intern_atom("_NET_STARTUP_INFO_BEGIN"):
                self.parts[e.window.id] = b""
            text = self.parts.get(e.window.id, b"") + bytes(e.data[1])
            if b"\0" not in text:
                self.parts[e.window.id] = text
                continue
            self.parts.pop(e.window.id, None)
            message = text.split(b"\0", 1)[0].decode("utf-8", "replace")
            kind, _, fields = message.partition(":")
            if kind == "remove" and re.search(r'(^|\s)ID="?%s("|\s|$)' % re.escape(self.id), fields):
                self.heard = True
        return self.heard

    def close(self):
        self.x.close()


class Orca:
    """Orca on the server's display, speaking into a file."""

    def __init__(self, server, home):
        self.prefs = os.path.join(home, "orca")
        os.makedirs(self.prefs)
        with open(os.path.join(self.prefs, "user-settings.conf"), "w") as f:
            f.write(SETTINGS)
        with open(os.path.join(self.prefs, "capture_speech.py"), "w") as f:
            f.write(SPEECH_SERVER)
        self.speech = os.path.join(self.prefs, "speech.txt")
        env = dict(server.env(), HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, XDG_CACHE_HOME=home,
                   GSETTINGS_BACKEND="memory")
        env.pop("QT_QPA_PLATFORM", None)
        # Orca will not start while another of the user's runs (it looks for
        # one by name among all processes): in a process namespace of its
        # own, where it can, a test run beside this one does not stop it.
        wrapper = ["unshare", "--pid", "--fork", "--mount-proc"] if os.geteuid() == 0 else []
        # Started as a desktop's launcher starts it, with a startup ID. Orca
        # says "Screen reader on." before it has taken its command keys (a
        # release that takes them with key grabs lets a key pressed then go
        # to the program), and says it has finished starting only after.
        self.started = StartupNotice(server)
        env["DESKTOP_STARTUP_ID"] = self.started.id
        self.process = subprocess.Popen([*wrapper, "orca", "-u", self.prefs], env=env, start_new_session=True,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.wait_said(0, ["Screen reader on."], "Orca to start", timeout=60)
        wait_for(lambda: self.started.done() or self.ended(), "Orca to say it has finished starting", timeout=60)
        if self.ended():
            raise AssertionError(f"Orca ended (status {self.process.returncode})")

    def ended(self):
        return self.process.poll() is not None

    def said(self):
        try:
            with open(self.speech) as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def wait_said(self, since, expected, what, timeout=30.0):
        """Waits until Orca has said the expected utterances, in order, after
        the first `since` it said; returns how many it has said by then."""
        def done():
            said = self.said()
            rest = iter(said[since:])
            if all(any(e == s or (not e.endswith(".") and s.startswith(e)) for s in rest) for e in expected):
                return len(said)
            if self.process.poll() is not None:
                raise AssertionError(f"Orca ended (status {self.process.returncode})")
            return None
        return wait_for(done, lambda: f"{what}: Orca to say {expected}; after the step it said "
                        f"{self.said()[since:]}", timeout)

    def stop(self):
        try:  # (it can take long to end on SIGTERM, talking to every program)
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(10)
        self.started.close()


def press(server, keys):
    """Presses a key once, holding another with it where named (A+B)."""
    x = server.x
    for key in keys:
        *held, last = key.split("+")
        codes = [x.keysym_to_keycode(XK.string_to_keysym(k)) for k in held]
        for code in codes:
            xtest.fake_input(x, X.KeyPress, code)
        x.sync()
        harness.xtest_key(x, last)
        for code in reversed(codes):
            xtest.fake_input(x, X.KeyRelease, code)
        x.sync()


class Program(harness.Showtime):
    """The program as a person starts it: nothing in its environment asks it
    to be accessible."""

    EXPECTED_STDERR = harness.Showtime.EXPECTED_STDERR + [
        # With Orca 48, Qt 6.8's accessibility bridge notes an event Orca
        # listens for that Qt has none of (a window's end); and, each time
        # the message box's label lays out or paints its text, the label's
        # text engine tells the bridge its text changed, which the bridge
        # drops, as the label offers it no text of its own (Orca reads the
        # label's name, which is sent). Both came the same way when one box
        # showed every message; neither changes what Orca hears or says.
        r'^qt\.accessibility\.atspi: Subscription string not handled: "Window:Destroy:"$',
        r"^qt\.accessibility\.atspi: Received text event for invalid interface\.$",
    ]

    def __init__(self, server):
        super().__init__(server, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None})
        wait_for(lambda: server.active_window() == self.form1.id, "Form1 to be active")
        wait_for(lambda: server.painted(self.form1), "Form1 to be painted")

    def assert_alive(self):
        if not self.alive():
            raise AssertionError(f"showtime ended with status {self.process.returncode}:\n{self.stderr_text()}")


def on_the_bus(pid):
    """Whether the program is listed on the accessibility bus's registry."""
    try:
        return any(app is not None and app.get_process_id() == pid for app in pyatspi.Registry.getDesktop(0))
    except Exception:  # an application that went while we looked
        return False


def start_the_accessibility_bus():
    """As a desktop session does as it starts: the accessibility bus is there
    before any program."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.a11y.Bus.GetAddress"], check=True, stdout=subprocess.DEVNULL)


def end_run(test, folder):
    """Ends a check's program, X server and folder. A program that passed
    the check must be alive to the end and close as a person closes it:
    status 0 and nothing said. One that failed it says what it printed."""
    outcome = test._outcome.result
    failed = any(t is test for t, _ in outcome.failures + outcome.errors)
    try:
        if test.program and not failed:
            test.program.finish()
        elif test.program:
            print(f"\nshowtime said:\n{test.program.stderr_text()}", file=sys.stderr)
    finally:
        if test.program:
            test.program.stop()
        test.server.close()
        shutil.rmtree(folder, ignore_errors=True)


class WithOrca(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # What the accessibility bus's launcher keeps of the screen reader's
        # settings stays in its memory, not in the user's own dconf.
        subprocess.run(["dbus-update-activation-environment", "GSETTINGS_BACKEND=memory"], check=True)
        start_the_accessibility_bus()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="orca-home-")
        self.server = harness.XServer("openbox")
        self.program = self.orca = None

    def tearDown(self):
        try:
            if self.orca:
                self.orca.stop()
                said = self.orca.said()
                print(f"\nOrca said ({len(said)}): {said}", file=sys.stderr)
        finally:
            end_run(self, self.home)

    def walk(self, since):
        started = time.monotonic()
        for what, keys, expected in STEPS:  # (a step that fails ends the walk: the rest would wait in vain)
            press(self.server, keys)
            try:
                since = self.orca.wait_said(since, expected, what)
            except AssertionError as e:
                if "QSpiApplication::keyEventError" not in self.program.stderr_text():
                    raise
                # Qt waits a fixed 100 ms for the screen reader to say
                # whether a key is its own, then hands it to the program:
                # a reader too busy to answer in time has its own commands
                # acted on by the program too (keypad Enter presses the
                # focused button).
                raise AssertionError(f"{e}\n(Qt handed keys to the program without the screen reader's "
                                     f"word: it answered later than Qt's 100 ms)") from e
            self.program.assert_alive()
        said = self.orca.said()
        self.assertEqual([s for s in said if UNLABELLED.search(s)], [], f"unlabelled, in all it said: {said}")
        print(f"\n{len(STEPS)} steps in {time.monotonic() - started:.1f} s", file=sys.stderr)

    def test_program_first(self):
        """The screen reader starts (or restarts) after the program is up."""
        self.program = Program(self.server)
        try:
            wait_for(lambda: on_the_bus(self.program.process.pid), "showtime on the accessibility bus", 10)
        except AssertionError:  # (Orca's walk below says what that costs)
            print("\nshowtime is not on the accessibility bus", file=sys.stderr)
        self.orca = Orca(self.server, self.home)
        self.walk(0)

    def test_reader_first(self):
        """The program starts with the screen reader running."""
        self.orca = Orca(self.server, self.home)
        since = len(self.orca.said())
        self.program = Program(self.server)
        since = self.orca.wait_said(since, WINDOW_ANNOUNCED, "the window as it comes up")
        self.walk(since)


# The keys pressed before the stand-in reader, each once (a group typed
# together), and the state the program comes to once the stand-in has
# answered about them: no dialog and the focus on a button, or a dialog and
# its text. Keypad Enter, which the stand-in takes, leaves the focus where it
# was and opens no dialog (it would press "Last user", whose dialog shows the
# last caller). Space and Return typed together open the dialog and close
# it again: the Return is held while the Space opens the dialog, and goes to
# the dialog.
LATE_READER_STEPS = [
    (["Tab"], "focus", "Last user"),
    (["KP_Enter"], "focus", "Last user"),
    (["Shift_L+Tab"], "focus", "call showTime"),
    (["space"], "dialog", count_message(4)),
    (["Return"], "focus", "call showTime"),
    (["space", "Return"], "focus", "call showTime"),
    (["space"], "dialog", count_message(6)),
]

# The stand-in takes keypad Enter, and only that.
TAKEN_BY_THE_STAND_IN = "KP_Enter"


class WithALateReader(unittest.TestCase):
    """A stand-in screen reader that answers 300 ms after it is asked about
    a key, later than Qt's bridge waits for it (late_reader.py)."""

    @classmethod
    def setUpClass(cls):
        start_the_accessibility_bus()

    def setUp(self):
        self.server = harness.XServer("openbox")
        self.program = self.reader = None
        self.folder = tempfile.mkdtemp(prefix="late-reader-")
        self.log = os.path.join(self.folder, "answers.txt")

    def tearDown(self):
        try:
            if self.reader:
                self.reader.kill()
                self.reader.wait(10)
                print(f"\nthe stand-in answered (type, keycode, taken): {self.answered()}", file=sys.stderr)
        finally:
            end_run(self, self.folder)

    def answered(self):
        """What the stand-in has answered, as (type, keycode, taken)."""
        try:
            with open(self.log) as f:
                return [tuple(int(v) for v in line.split()[1:]) for line in f if line.startswith("answered")]
        except FileNotFoundError:
            return []

    def ready(self):
        try:
            with open(self.log) as f:
                return "ready\n" in f.readlines()
        except FileNotFoundError:
            return False

    def key_events(self, key):
        """The (type, keycode, taken) the stand-in is asked about for a key
        pressed once (A+B: A held for B)."""
        *held, last = [self.server.x.keysym_to_keycode(XK.string_to_keysym(k)) for k in key.split("+")]
        taken = int(key == TAKEN_BY_THE_STAND_IN)
        return ([(0, code, 0) for code in held] + [(0, last, taken), (1, last, taken)]
                + [(1, code, 0) for code in reversed(held)])

    def settled_on(self, button):
        focused = self.program.focused()
        return not self.program.dialogs() and focused is not None and focused[1] == button

    def described(self):
        dialogs = self.program.dialogs()
        return (f"a dialog is open, saying {self.program.dialog_text()!r}" if dialogs else "no dialog is open") \
            + f"; the focus is on {self.program.focused()}"

    def test_taken_keys_never_act(self):
        """The stand-in takes keypad Enter and lets the others go: keypad
        Enter does nothing in the program, every other key acts once, in
        the order typed."""
        self.program = Program(self.server)
        wait_for(lambda: on_the_bus(self.program.process.pid), "showtime on the accessibility bus", 10)
        self.reader = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "late_reader.py"),
                                        self.log], env=self.server.env(), stdin=subprocess.DEVNULL)
        wait_for(self.ready, "the stand-in to listen for keys")
        # The registry told the program of the stand-in before it answered
        # the stand-in: once the program has answered a question put after
        # that, on the same bus, it has heard.
        self.program.answer_time()
        expected = []
        for keys, kind, state in LATE_READER_STEPS:
            press(self.server, keys)
            for key in keys:
                expected += self.key_events(key)
            # Asked about each key once, in the order typed: Qt's bridge did
            # not ask again about a key the layer handed on.
            wait_for(lambda: len(self.answered()) >= len(expected),
                     lambda: f"the stand-in to answer about {keys} (it has answered {self.answered()})")
            self.assertEqual(self.answered(), expected, f"what the stand-in was asked, to {keys}")
            if kind == "focus":
                wait_for(lambda: self.settled_on(state), lambda: f"no dialog and the focus on {state!r} after "
                         f"{keys}: {self.described()}")
            else:
                self.program.wait_answering(self.program.dialogs, f"the dialog after {keys}")
                self.assertEqual(self.program.dialog_text(), state, f"the dialog after {keys}")
                self.assertEqual(len(self.program.dialogs()), 1)
        # Qt's bridge, which hands keys on after 100 ms, never held one.
        self.assertNotIn("QSpiApplication::keyEventError", self.program.stderr_text())

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
