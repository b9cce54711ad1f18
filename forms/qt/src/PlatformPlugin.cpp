#include "PlatformPlugin.h"

#include <QByteArray>
#include <QtGlobal>

namespace forms::qt {

void choosePlatformPlugin()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                                || qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    if (!waylandSession || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // XWayland first; should its display not answer, Qt goes on to Wayland.
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

} // namespace forms::qt
