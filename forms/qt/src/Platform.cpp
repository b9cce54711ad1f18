#include "Platform.h"

#include <QByteArray>
#include <QtGlobal>

void chooseQtPlatform()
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

void doWithoutAnInputMethod()
{
    // "none" is Qt's own word for no input context; another name it does
    // not know would have it fall back to the compose plugin.
    qputenv("QT_IM_MODULE", "none");
}
