#include "X11Events.h"

#include "ModalInput.h"
#include "WindowManager.h"
#include "Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <memory>

namespace forms::qt {

namespace {
class X11Events final : public QAbstractNativeEventFilter {
public:
    explicit X11Events(WindowManager &manager)
        : m_manager(manager)
    {
    }

    // Returns true for an event the toolkit is not to see.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY:
            return m_manager.propertyChanged(*reinterpret_cast<xcb_property_notify_event_t *>(event));
        case XCB_DESTROY_NOTIFY:
            m_manager.destroyed(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window);
            return false;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: // (a release has the press's layout)
            return ModalInput::takeKey(*reinterpret_cast<xcb_key_press_event_t *>(event));
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_GE_GENERIC: // (the input extension's, buttons among them)
            return ModalInput::takeButton(event);
        case XCB_FOCUS_IN:
            return ModalInput::takeFocusIn(*reinterpret_cast<xcb_focus_in_event_t *>(event));
        case XCB_CLIENT_MESSAGE:
            return ModalInput::takeClientMessage(*reinterpret_cast<xcb_client_message_event_t *>(event));
        default:
            return false;
        }
    }

private:
    WindowManager &m_manager;
};
} // namespace

void installX11Events()
{
    WindowManager *manager = WindowManager::instance();
    if (!manager)
        return;
    static X11Events events(*manager);
    QCoreApplication::instance()->installNativeEventFilter(&events);
}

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

bool capsLockIn(quint32 nativeModifiers)
{
    return nativeModifiers & XCB_MOD_MASK_LOCK;
}

} // namespace forms::qt
