#include "forms/Forms.h"

#include "Description.h"
#include "IconReader.h"
#include "MessageDialog.h"
#include "Platform.h"
#include "forms/Dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <fontconfig/fontconfig.h>
#include <xcb/xcb.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

TApplication *Application = nullptr;

namespace {
// Whether the display publishes an accessibility bus (AT_SPI_BUS on the root
// window), which is how Qt finds a screen reader when the program has no
// session bus of its own, for instance when it runs as root.
bool displayHasAccessibilityBus()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    static const char name[] = "AT_SPI_BUS";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, true, sizeof name - 1, name), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, false, root, atom->atom, XCB_ATOM_ANY, 0, 1), nullptr),
        &std::free);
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

QString executablePath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length == sizeof path)
        return QStringLiteral("showtime");
    return QString::fromLocal8Bit(path, length);
}

}

TApplication::TApplication()
{
    // A handful of threads (ours and the toolkit's) that allocate little: one
    // malloc arena serves them all and keeps the resident set small. Set
    // before the toolkit starts any.
    mallopt(M_ARENA_MAX, 1);
    const QString exe = executablePath();
    Title = TitleFromExeName(exe);
    const QByteArray name = QFileInfo(exe).fileName().toLocal8Bit().left(sizeof m_argv0 - 1);
    std::memcpy(m_argv0, name.constData(), name.size());
    chooseQtPlatform();
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    // Before the first form wakes the accessibility bridge.
    doNotAutolaunchABus();
    // Closing the main form ends the run; other forms only hide (see adoptForm).
    QApplication::setQuitOnLastWindowClosed(true);
    Icon = readIcon(QStringLiteral(":/MAINICON.ico"));
    Application = this;
    // Loading fontconfig's configuration is the largest single cost before
    // the first frame, and Qt only needs it when it first draws text. It is
    // loaded on a second core while the forms are built and the main form is
    // mapped; fontconfig keeps it for Qt to find. (Started any earlier, it
    // competes with the display server while Qt sets up its connection.)
    m_fontWarmUp = std::thread([] { FcInit(); });
}

TApplication::~TApplication()
{
    if (m_fontWarmUp.joinable())
        m_fontWarmUp.join();
    destroyForms();
    m_messageDialog.reset();
    if (Application == this)
        Application = nullptr;
}

String TApplication::TitleFromExeName(const String &path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

void TApplication::adoptForm(std::unique_ptr<TForm> form)
{
    readDescription(*form);
    // Forms have no icon of their own and show the application's; dialogs
    // show none, so the icon is not set application-wide.
    if (!Icon.isNull())
        form->setWindowIcon(Icon);
    if (!MainForm)
        MainForm = form.get();
    else
        form->setAttribute(Qt::WA_QuitOnClose, false);
    m_forms.push_back(std::move(form));
}

void TApplication::Run()
{
    if (MainForm) {
        MainForm->show();
        atFirstPaint(MainForm);
    }
    QApplication::exec();
    destroyForms();
}

MessageDialog &TApplication::messageDialog()
{
    if (!m_messageDialog)
        m_messageDialog = std::make_unique<MessageDialog>();
    return *m_messageDialog;
}

namespace {
// Runs one task as the watched widget is first painted, and another once
// that paint has reached the screen.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *widget, std::function<void()> before, std::function<void()> after)
        : QObject(widget)
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            m_before();
            QTimer::singleShot(0, std::move(m_after));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_before;
    std::function<void()> m_after;
};
}

void TApplication::atFirstPaint(TForm *form)
{
    new FirstPaint(
        form,
        [this] {
            // The first text drawn needs fontconfig: wait here for the
            // warm-up, which has had the whole way to the window's mapping.
            if (m_fontWarmUp.joinable())
                m_fontWarmUp.join();
        },
        [this] {
            // Start-up is over: give back what it allocated and freed (parse
            // buffers and the like) rather than keep it resident for the run,
            // before the dialog's preparation and again after it.
            malloc_trim(0);
            messageDialog().prepare();
            malloc_trim(0);
        });
}

void TApplication::destroyForms()
{
    while (!m_forms.empty())
        m_forms.pop_back();
    for (auto &clear : m_references)
        clear();
    m_references.clear();
    MainForm = nullptr;
}

void TApplication::ShowException(const std::exception &E)
{
    const QString message = QString::fromLocal8Bit(E.what());
    std::fprintf(stderr, "%s: %s\n", qPrintable(Title), E.what());
    if (QApplication::instance())
        ShowMessage(message);
}

void TApplication::ShowException(std::exception_ptr E)
{
    try {
        std::rethrow_exception(E);
    } catch (const std::exception &e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown exception"));
    }
}
