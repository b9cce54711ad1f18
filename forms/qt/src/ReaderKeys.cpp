#include "ReaderKeys.h"

#include "X11Events.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <memory>
#include <set>
#include <utility>

// A screen reader listens for keys through the accessibility registry: a
// program tells the registry of each key (NotifyListenersSync) and holds the
// key until the registry says whether a listener took it. Qt's own bridge
// does so with a bound of 100 ms, and hands the key to the program once
// that has run out; a busy reader answers later, and then its own commands
// (keypad Enter, Orca's "where am I") pressed the focused button as well.
// Here the layer asks first, before Qt's bridge sees the key, and waits as
// long as the registry waits for the reader. A key handed on comes back as
// a sent event, which Qt's bridge passes over, so the reader hears each key
// once.
namespace forms::qt {

namespace {
// How long a key waits for the registry's answer. The registry waits 3 s
// for a listener and then answers for it (not taken): a little longer here,
// so that the registry's word decides every key, and only a registry that
// answers nothing has a key handed on without it. GTK waits 500 ms.
constexpr int AnswerBound = 3500;

QString registry() { return QStringLiteral("org.a11y.atspi.Registry"); }
QString controllerPath() { return QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"); }
QString controllerInterface() { return QStringLiteral("org.a11y.atspi.DeviceEventController"); }
QString listenerInterface() { return QStringLiteral("org.a11y.atspi.DeviceEventListener"); }

// A key as the registry reads it, (uiiiisb) (its interface description says
// (uiuuisb), which it refuses).
struct DeviceEvent {
    uint type = 0; // pressed 0, released 1
    int keysym = 0;
    int keycode = 0;
    int modifiers = 0;
    int timestamp = 0;
    QString name;
    bool isText = false;
};

QDBusArgument &operator<<(QDBusArgument &argument, const DeviceEvent &event)
{
    argument.beginStructure();
    argument << event.type << event.keysym << event.keycode << event.modifiers << event.timestamp << event.name
             << event.isText;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DeviceEvent &event)
{
    argument.beginStructure();
    argument >> event.type >> event.keysym >> event.keycode >> event.modifiers >> event.timestamp >> event.name
        >> event.isText;
    argument.endStructure();
    return argument;
}

// The keys Qt's own bridge names rather than gives by their text, and the
// names it gives them; a reader knows its keys by what the bridge sends, so
// the layer sends the same.
struct KeyName {
    int key;
    const char *name;     // nullptr: by its text
    const char *onKeypad; // nullptr: as name
};
constexpr KeyName KeyNames[] = {
    {Qt::Key_Tab, "Tab", nullptr},
    {Qt::Key_Backtab, "Backtab", nullptr},
    {Qt::Key_Control, "Control_L", nullptr},
    {Qt::Key_Left, "Left", "KP_Left"},
    {Qt::Key_Right, "Right", "KP_Right"},
    {Qt::Key_Up, "Up", "KP_Up"},
    {Qt::Key_Down, "Down", "KP_Down"},
    {Qt::Key_Enter, "Return", nullptr},
    {Qt::Key_Return, "Return", nullptr},
    {Qt::Key_Backspace, "BackSpace", nullptr},
    {Qt::Key_Delete, "Delete", nullptr},
    {Qt::Key_PageUp, "Page_Up", "KP_Page_Up"},
    {Qt::Key_PageDown, "Page_Down", "KP_Page_Down"},
    {Qt::Key_Home, "Home", "KP_Home"},
    {Qt::Key_End, "End", "KP_End"},
    {Qt::Key_Clear, nullptr, "KP_Begin"},
    {Qt::Key_Escape, "Escape", nullptr},
    {Qt::Key_Space, "space", nullptr},
    {Qt::Key_CapsLock, "Caps_Lock", nullptr},
    {Qt::Key_NumLock, "Num_Lock", nullptr},
    {Qt::Key_Insert, "Insert", nullptr},
};

QString keyName(const QKeyEvent &key)
{
    const bool keypad = key.modifiers() & Qt::KeypadModifier;
    for (const KeyName &named : KeyNames) {
        if (named.key != key.key())
            continue;
        const char *name = keypad && named.onKeypad ? named.onKeypad : named.name;
        if (name)
            return QString::fromLatin1(name);
    }
    return key.text();
}

// The modifiers held, in AT-SPI's bits, as Qt's own bridge gives them: a
// modifier key is not held with itself, and Caps Lock is read off X's state.
uint modifiersOf(const QKeyEvent &key)
{
    enum : uint { Shift = 1u << 0, ShiftLock = 1u << 1, Control = 1u << 2, Alt = 1u << 3, Meta = 1u << 4 };
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const Qt::KeyboardModifiers held = key.modifiers();
    uint bits = 0;
    if (held & Qt::ShiftModifier && key.key() != Qt::Key_Shift)
        bits |= Shift;
    if (x11 && capsLockIn(key.nativeModifiers()))
        bits |= ShiftLock;
    if (held & Qt::ControlModifier && key.key() != Qt::Key_Control)
        bits |= Control;
    if (held & Qt::AltModifier && key.key() != Qt::Key_Alt)
        bits |= Alt;
    if (held & Qt::MetaModifier && key.key() != Qt::Key_Meta)
        bits |= Meta;
    return bits;
}

DeviceEvent describe(const QKeyEvent &key)
{
    DeviceEvent event;
    event.type = key.type() == QEvent::KeyPress ? 0 : 1;
    event.keysym = int(key.nativeVirtualKey());
    event.keycode = int(key.nativeScanCode());
    event.modifiers = int(modifiersOf(key));
    // The display server's time, as the key carries it (GTK sends the same).
    event.timestamp = int(key.timestamp());
    event.name = keyName(key);
    event.isText = !event.name.isEmpty();
    return event;
}

// A keystroke listener as the registry lists it, (souua(iisi)u(bbb)).
struct Listener {
    std::pair<QString, QString> id; // bus name and object path
    bool canTake = false;
};

Listener readListener(const QDBusArgument &argument)
{
    Listener listener;
    QString bus;
    QDBusObjectPath path;
    uint type = 0, types = 0, mask = 0;
    bool synchronous = false, preemptive = false, global = false;
    argument.beginStructure();
    argument >> bus >> path >> type >> types;
    argument.beginArray();
    while (!argument.atEnd()) {
        int keycode = 0, keysym = 0, unused = 0;
        QString string;
        argument.beginStructure();
        argument >> keycode >> keysym >> string >> unused;
        argument.endStructure();
    }
    argument.endArray();
    argument >> mask;
    argument.beginStructure();
    argument >> synchronous >> preemptive >> global;
    argument.endStructure();
    argument.endStructure();
    listener.id = {bus, path.path()};
    // A program's keys go only to listeners that are not global (those the
    // registry serves from its own grabs), and only a preemptive one can
    // take a key.
    listener.canTake = preemptive && !global;
    return listener;
}
} // namespace

class ReaderKeys final : public QObject, public QAccessible::ActivationObserver {
    Q_OBJECT

public:
    // Whether the key is held for the registry's word, and so taken from
    // the caller. With no listener that can take a key it is held only
    // behind keys that are, to keep the order they came in.
    bool hold(QObject *receiver, const QKeyEvent &key);

    // The accessibility bus is joined or left: Qt's bridge has joined it,
    // and the registry there is followed.
    void accessibilityActiveChanged(bool active) override;

private Q_SLOTS:
    void listenerRegistered(const QDBusMessage &signal);
    void listenerDeregistered(const QDBusMessage &signal);

private:
    enum class Word { Awaited, Declined, Taken };
    struct Held {
        quint64 serial;
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> key;
        Word word = Word::Awaited;
    };

    void follow(const QDBusConnection &bus);
    void stopFollowing();
    void ask(const Held &held);
    void answered(quint64 serial, bool taken);
    void release();
    static void deliver(Held &held);

    // Qt's bridge's own connection to the accessibility bus, while followed.
    QDBusConnection m_bus{QString()};
    // The listeners that can take a key, by bus name and path (the registry
    // drops all of a listener's registrations at once).
    std::set<std::pair<QString, QString>> m_listeners;
    // The keys held, in the order they came.
    std::deque<Held> m_held;
    quint64 m_serial = 0;
};

bool ReaderKeys::hold(QObject *receiver, const QKeyEvent &key)
{
    if (m_listeners.empty() && m_held.empty())
        return false;
    Held &held = m_held.emplace_back(Held{++m_serial, receiver, std::unique_ptr<QKeyEvent>(key.clone())});
    if (m_listeners.empty()) {
        held.word = Word::Declined;
        release();
    } else {
        ask(held);
    }
    return true;
}

void ReaderKeys::accessibilityActiveChanged(bool active)
{
    if (!active) {
        stopFollowing();
        return;
    }
    // The bridge names its connection so.
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected() || (m_bus.isConnected() && m_bus.baseService() == bus.baseService()))
        return;
    stopFollowing();
    follow(bus);
}

void ReaderKeys::follow(const QDBusConnection &bus)
{
    m_bus = bus;
    // From any sender: to name the registry would have QtDBus look up its
    // owner, a round trip the UI thread waits for. Only the registry sends
    // these.
    m_bus.connect(QString(), controllerPath(), listenerInterface(), QStringLiteral("KeystrokeListenerRegistered"),
                  this, SLOT(listenerRegistered(QDBusMessage)));
    m_bus.connect(QString(), controllerPath(), listenerInterface(), QStringLiteral("KeystrokeListenerDeregistered"),
                  this, SLOT(listenerDeregistered(QDBusMessage)));
    qDBusRegisterMetaType<DeviceEvent>();
    // Asked after the signals are followed: what changes once the registry
    // has answered comes in them.
    const QDBusMessage question = QDBusMessage::createMethodCall(registry(), controllerPath(), controllerInterface(),
                                                                 QStringLiteral("GetKeystrokeListeners"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(question), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, service = m_bus.baseService()] {
        watcher->deleteLater();
        if (watcher->isError() || !m_bus.isConnected() || m_bus.baseService() != service)
            return;
        // Changes made before the answer are in it.
        m_listeners.clear();
        const QDBusArgument list = watcher->reply().arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            const Listener listener = readListener(list);
            if (listener.canTake)
                m_listeners.insert(listener.id);
        }
        list.endArray();
    });
}

void ReaderKeys::stopFollowing()
{
    if (m_bus.isConnected()) {
        m_bus.disconnect(QString(), controllerPath(), listenerInterface(),
                         QStringLiteral("KeystrokeListenerRegistered"), this,
                         SLOT(listenerRegistered(QDBusMessage)));
        m_bus.disconnect(QString(), controllerPath(), listenerInterface(),
                         QStringLiteral("KeystrokeListenerDeregistered"), this,
                         SLOT(listenerDeregistered(QDBusMessage)));
    }
    m_bus = QDBusConnection(QString());
    m_listeners.clear();
}

void ReaderKeys::listenerRegistered(const QDBusMessage &signal)
{
    const Listener listener = readListener(signal.arguments().value(0).value<QDBusArgument>());
    if (listener.canTake)
        m_listeners.insert(listener.id);
}

void ReaderKeys::listenerDeregistered(const QDBusMessage &signal)
{
    m_listeners.erase(readListener(signal.arguments().value(0).value<QDBusArgument>()).id);
}

void ReaderKeys::ask(const Held &held)
{
    QDBusMessage message = QDBusMessage::createMethodCall(registry(), controllerPath(), controllerInterface(),
                                                          QStringLiteral("NotifyListenersSync"));
    message << QVariant::fromValue(describe(*held.key));
    // Answered from the event loop: the UI thread never waits for it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, AnswerBound), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial = held.serial] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> reply = *watcher;
        // No answer in time, or none at all, is not a key taken.
        answered(serial, !reply.isError() && reply.value());
    });
}

void ReaderKeys::answered(quint64 serial, bool taken)
{
    // The registry may answer out of order: it takes the next key while it
    // waits for the reader's word on the last.
    for (Held &held : m_held) {
        if (held.serial == serial) {
            held.word = taken ? Word::Taken : Word::Declined;
            break;
        }
    }
    release();
}

void ReaderKeys::release()
{
    while (!m_held.empty() && m_held.front().word != Word::Awaited) {
        Held held = std::move(m_held.front());
        m_held.pop_front();
        if (held.word == Word::Taken)
            continue;
        // A key may open the message dialog, whose loop runs until the
        // dialog closes: the keys decided behind it go on from that loop.
        if (!m_held.empty() && m_held.front().word != Word::Awaited)
            QMetaObject::invokeMethod(this, &ReaderKeys::release, Qt::QueuedConnection);
        deliver(held);
    }
}

void ReaderKeys::deliver(Held &held)
{
    QObject *receiver = held.receiver;
    // A dialog opened meanwhile blocks the window the key was for: the key
    // goes to the dialog, as one typed in that moment does (ModalInput).
    if (auto *window = qobject_cast<QWindow *>(receiver)) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->windowHandle() && modal->windowHandle() != window)
            receiver = modal->windowHandle();
    }
    if (receiver)
        QCoreApplication::sendEvent(receiver, held.key.get());
}

ReaderKeysApplication::ReaderKeysApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_readerKeys(std::make_unique<ReaderKeys>())
{
    // (Called as the bridge joins the bus; asking now whether it has would
    // make the bridge before the first form does.)
    QAccessible::installActivationObserver(m_readerKeys.get());
}

ReaderKeysApplication::~ReaderKeysApplication()
{
    QAccessible::removeActivationObserver(m_readerKeys.get());
}

bool ReaderKeysApplication::notify(QObject *receiver, QEvent *event)
{
    // Keys from the window system only: one the layer hands on is sent.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && event->spontaneous()
        && m_readerKeys->hold(receiver, *static_cast<QKeyEvent *>(event)))
        return true;
    return QApplication::notify(receiver, event);
}

} // namespace forms::qt

#include "ReaderKeys.moc"
