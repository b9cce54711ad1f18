#include "FormWindow.h"
#include "IconReader.h"
#include "MessageDialog.h"
#include "ModalKeyboard.h"
#include "Platform.h"
#include "Xcb.h"
#include "forms/Backend.h"
#include "forms/qt/Widgets.h"

#include <QApplication>
#include <QFileInfo>
#include <QProxyStyle>
#include <QResource>
#include <QTimer>

#include <xcb/xcb.h>

#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <map>

namespace {
// Whether the display publishes an accessibility bus (AT_SPI_BUS on the root
// window), which is how Qt finds a screen reader when the program has no
// session bus of its own, for instance when it runs as root.
bool displayHasAccessibilityBus()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    static const char name[] = "AT_SPI_BUS";
    const auto atom =
        xcbReply(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, true, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto property = xcbReply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, atom->atom, XCB_ATOM_ANY, 0, 1), nullptr));
    return property && xcb_get_property_value_length(property.get()) > 0;
}

// With no session bus to find, libdbus would autolaunch one for the
// accessibility bridge: run dbus-launch, leave a dbus-daemon behind after
// we exit, and hold up start-up while it does. This program starts nothing,
// so where there is no bus it stays without one, unless the display
// publishes an accessibility bus: Qt looks for that only once it has some
// session bus, so then the toolkit is left to do as it does.
void doNotAutolaunchABus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return; // libdbus finds this one by itself
    if (displayHasAccessibilityBus())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

QString executableFile()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length == sizeof path)
        return QStringLiteral("showtime");
    return QString::fromLocal8Bit(path, length);
}

QString toQString(const String &text)
{
    return QString::fromUtf16(text.Utf16().data(), qsizetype(text.Utf16().size()));
}

// This program's dialogs have no icons on their buttons. Said to the
// toolkit before it makes any button, it does not make the style's standard
// icons only to have them taken off: making one decodes three PNG files,
// and finding which image reader takes a PNG file loads every image-format
// plugin (GIF, ICO, JPEG, with libjpeg).
class ButtonsWithoutIcons final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Runs a task once the watched widget's first paint has reached the screen.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *widget, std::function<void()> after)
        : QObject(widget)
        , m_after(std::move(after))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, std::move(m_after));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_after;
};

class QtBackend final : public forms::Backend {
public:
    QtBackend()
    {
        // A handful of threads (the toolkit's) that allocate little: one
        // malloc arena serves them all and keeps the resident set small. Set
        // before the toolkit starts any.
        mallopt(M_ARENA_MAX, 1);
        m_executable = executableFile();
        // The toolkit gets the executable's name and no options.
        const QByteArray name = QFileInfo(m_executable).fileName().toLocal8Bit().left(sizeof m_argv0 - 1);
        std::memcpy(m_argv0, name.constData(), name.size());
        chooseQtPlatform();
        doWithoutAnInputMethod();
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        // Before the first form wakes the accessibility bridge.
        doNotAutolaunchABus();
        // The run ends when the main form closes (TForm::Close), whatever
        // other windows are open; never because the toolkit saw none left.
        QApplication::setQuitOnLastWindowClosed(false);
        // Before any widget is made, which would otherwise be polished twice.
        QApplication::setStyle(new ButtonsWithoutIcons(QApplication::style()));
        ModalKeyboard::install();
        m_icon = readIcon(QStringLiteral(":/MAINICON.ico"));
        s_backend = this;
        // That is all before the main form maps. Fontconfig's configuration,
        // the largest single piece of work before the first paint, is left to
        // the toolkit, which loads it as it first draws text, after the map.
        // (Loaded sooner on a second core, it took that core from the display
        // server and the session bus while they worked towards the map, which
        // came the later for it.)
    }

    ~QtBackend() override
    {
        m_messageDialog.reset();
        s_backend = nullptr;
    }

    String executablePath() const override { return String(m_executable.toStdU16String()); }

    std::string_view description(std::string_view name) const override
    {
        auto cached = m_descriptions.find(std::string(name));
        if (cached == m_descriptions.end()) {
            // Stored uncompressed, so this refers to the executable's own data.
            const QResource resource(QStringLiteral(":/forms/") + QString::fromLatin1(name.data(), qsizetype(name.size())));
            cached = m_descriptions.emplace(name, resource.isValid() ? resource.uncompressedData() : QByteArray()).first;
        }
        return std::string_view(cached->second.constData(), std::size_t(cached->second.size()));
    }

    std::unique_ptr<forms::FormPeer> realize(TForm &form) override
    {
        return std::make_unique<FormWindow>(form, m_icon);
    }

    void run(TForm &mainForm) override
    {
        auto *window = static_cast<FormWindow *>(mainForm.Peer());
        window->showMain();
        atFirstPaint(window);
        QApplication::exec();
    }

    void terminate() override { QCoreApplication::quit(); }

    void showMessage(const String &caption, const String &text) override
    {
        if (!messageDialog().isOpen()) {
            messageDialog().exec(toQString(caption), toQString(text));
        } else {
            // A message shown from within another's nested loop gets its own box.
            MessageDialog nested;
            nested.exec(toQString(caption), toQString(text));
        }
    }

    static QtBackend *s_backend;
    QIcon m_icon;

private:
    MessageDialog &messageDialog()
    {
        if (!m_messageDialog)
            m_messageDialog = std::make_unique<MessageDialog>();
        return *m_messageDialog;
    }

    void atFirstPaint(QWidget *window)
    {
        new FirstPaint(window, [this] {
            // Start-up is over: give back what it allocated and freed (parse
            // buffers and the like) rather than keep it resident for the run,
            // before the dialog's preparation and again after it.
            malloc_trim(0);
            messageDialog().prepare();
            malloc_trim(0);
        });
    }

    QString m_executable;
    char m_argv0[256] = {};
    char *m_argv[2] = {m_argv0, nullptr};
    int m_argc = 1;
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<MessageDialog> m_messageDialog;
    mutable std::map<std::string, QByteArray, std::less<>> m_descriptions;
};

QtBackend *QtBackend::s_backend = nullptr;

} // namespace

std::unique_ptr<forms::Backend> forms::createBackend()
{
    return std::make_unique<QtBackend>();
}

QWidget *forms::qt::widget(const TForm &form)
{
    return static_cast<FormWindow *>(form.Peer());
}

QPushButton *forms::qt::widget(const TButton &button)
{
    auto *window = button.Owner ? static_cast<FormWindow *>(button.Owner->Peer()) : nullptr;
    return window ? window->button(button) : nullptr;
}

const QIcon &forms::qt::applicationIcon()
{
    static const QIcon none;
    return QtBackend::s_backend ? QtBackend::s_backend->m_icon : none;
}
