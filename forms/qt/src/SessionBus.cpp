#include "SessionBus.h"

#include "Xcb.h"

#include <QFileInfo>
#include <QString>

#include <xcb/xcb.h>

#include <memory>

namespace forms::qt {

namespace {
// Whether the display publishes an accessibility bus (AT_SPI_BUS on the root
// window), which is how Qt finds a screen reader when the program has no
// session bus of its own, for instance when it runs as root.
// The toolkit's connection does not exist yet: this one is the program's
// own for two round trips.
bool displayHasAccessibilityBus()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsEmpty("DISPLAY") || (!platform.isEmpty() && !platform.startsWith("xcb")))
        return false;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                                  &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return false;
    static const char name[] = "AT_SPI_BUS";
    const auto atom = xcbReply(xcb_intern_atom_reply(
        connection.get(), xcb_intern_atom(connection.get(), true, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = defaultRoot(connection.get());
    const auto property = xcbProperty(connection.get(), root, atom->atom, XCB_ATOM_ANY, 1);
    return property && xcb_get_property_value_length(property.get()) > 0;
}
} // namespace

void doNotAutolaunchABus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return; // libdbus finds this one by itself
    // Qt looks for the display's accessibility bus only once it has some
    // session bus: then the toolkit is left to do as it does.
    if (displayHasAccessibilityBus())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

} // namespace forms::qt
