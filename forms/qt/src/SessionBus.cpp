#include "SessionBus.h"

#include "X11Events.h"

#include <QFileInfo>
#include <QString>

namespace forms::qt {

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
