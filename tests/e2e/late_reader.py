"""A stand-in screen reader that answers late: it listens for keys through
the accessibility registry, as Orca 43 does, takes keypad Enter (its "where
am I") and lets every other key go, each answer 300 ms after it is asked.
That is later than Qt's own bridge waits (100 ms) and sooner than GTK's
(500 ms), as a busy reader answers.

    late_reader.py LOG

It writes to LOG, a line each: "ready" once it listens, and
"answered TYPE KEYCODE TAKEN" as it answers about a key (TYPE 0 for a
press, 1 for a release; TAKEN 1 or 0).
"""

import sys

from gi.repository import Gio, GLib

DELAY_MS = 300
KP_ENTER = 0xFF8D  # the keysym
PATH = "/org/quendal/showtime/LateReader"
LISTENER = """
<node>
  <interface name="org.a11y.atspi.DeviceEventListener">
    <method name="NotifyEvent">
      <arg direction="in" name="event" type="(uiuuisb)"/>
      <arg direction="out" type="b"/>
    </method>
  </interface>
</node>
"""


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def call_registry(bus, path, interface, method, arguments):
    bus.call_sync("org.a11y.atspi.Registry", path, interface, method, arguments, None, Gio.DBusCallFlags.NONE,
                  -1, None)


def main(log_path):
    log = open(log_path, "a", buffering=1)
    bus = accessibility_bus()

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        kind, keysym, keycode, _modifiers, _time, _name, _is_text = parameters.unpack()[0]
        taken = keysym == KP_ENTER

        def answer():
            invocation.return_value(GLib.Variant("(b)", (taken,)))
            log.write(f"answered {kind} {keycode} {int(taken)}\n")
            return GLib.SOURCE_REMOVE
        GLib.timeout_add(DELAY_MS, answer)

    bus.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(LISTENER).interfaces[0], on_call, None, None)
    # As a screen reader does: it follows the programs' focus (so that Qt's
    # bridge starts telling the registry of keys), and it listens for every
    # key under every set of modifiers, presses and releases, able to take
    # them (synchronous, preemptive, not global).
    call_registry(bus, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
                  GLib.Variant("(sass)", ("object:state-changed:focused", [], "")))
    for mask in range(256):
        call_registry(bus, "/org/a11y/atspi/registry/deviceeventcontroller", "org.a11y.atspi.DeviceEventController",
                      "RegisterKeystrokeListener",
                      GLib.Variant("(oa(iisi)uu(bbb))", (PATH, [], mask, 0b11, (True, True, False))))
    log.write("ready\n")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main(sys.argv[1])
