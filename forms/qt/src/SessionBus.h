#pragma once

namespace forms::qt {

// Where there is no D-Bus session bus, sees that none is autolaunched for
// the accessibility bridge: libdbus would run dbus-launch, hold up start-up
// while it does and leave a dbus-daemon behind after the program exits.
// Called once the application object is made, before the first form wakes
// the bridge.
void doNotAutolaunchABus();

} // namespace forms::qt
