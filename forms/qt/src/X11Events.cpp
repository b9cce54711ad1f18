#include "X11Events.h"

#include "ModalInput.h"
#include "WindowManager.h"
#include "Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <cstring>
#include <memory>
#include <optional>

namespace forms::qt {

namespace {
// The major opcode of the X input extension, whose events bring the
// toolkit the pointer's buttons; 0 where the server has none.
uint8_t inputExtension(xcb_connection_t *connection)
{
    static const uint8_t opcode = [connection] {
        static const char name[] = "XInputExtension";
        const auto reply = xcbReply(
            xcb_query_extension_reply(connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr));
        return reply && reply->present ? reply->major_opcode : uint8_t(0);
    }();
    return opcode;
}

// The window and button of a press or release of a pointer button, as the
// core protocol or the input extension (version 2, which the toolkit asks
// for where the server has it) tells it.
std::optional<ModalInput::Button> buttonEvent(const xcb_generic_event_t *event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        // A release has the press's layout.
        const auto *button = reinterpret_cast<const xcb_button_press_event_t *>(event);
        return ModalInput::Button{button->event, 0, button->detail, type == XCB_BUTTON_PRESS};
    }
    if (type != XCB_GE_GENERIC)
        return std::nullopt;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    enum : uint16_t { XIButtonPress = 4, XIButtonRelease = 5 };
    const uint8_t extension = inputExtension(x11Connection());
    if (!extension || generic->extension != extension
        || (generic->event_type != XIButtonPress && generic->event_type != XIButtonRelease))
        return std::nullopt;
    // XIDeviceEvent: the device at byte 10, the button at 16, the window it
    // names at 24.
    const auto *bytes = reinterpret_cast<const unsigned char *>(event);
    ModalInput::Button button{};
    std::memcpy(&button.device, bytes + 10, sizeof button.device);
    std::memcpy(&button.button, bytes + 16, sizeof button.button);
    std::memcpy(&button.window, bytes + 24, sizeof button.window);
    button.press = generic->event_type == XIButtonPress;
    return button;
}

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
            if (const std::optional<ModalInput::Button> button = buttonEvent(event))
                return ModalInput::takeButton(*button);
            return false;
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
    inputExtension(x11Connection()); // (asked once, here, not amid the input)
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
