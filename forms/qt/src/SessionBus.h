#pragma once

namespace forms::qt {

// Where there is no D-Bus session bus, sees that none is autolaunched for
// the toolkit: libdbus would run dbus-launch, hold up start-up while it does
// and leave a dbus-daemon behind after the program exits. Called before the
// application object is made, as Qt 6.8 asks for the session bus while it
// makes it (Qt 6.4 first as the first form wakes the accessibility bridge).
void doNotAutolaunchABus();

} // namespace forms::qt
