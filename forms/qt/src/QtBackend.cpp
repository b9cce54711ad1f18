#include "QtBackend.h"

#include "IconReader.h"
#include "MessageDialog.h"
#include "ModalInput.h"
#include "X11Events.h"
#include "PlatformPlugin.h"
#include "QtForm.h"
#include "QtText.h"
#include "ReaderKeys.h"
#include "SessionBus.h"
#include "StartupTuning.h"

#include <QApplication>
#include <QFileInfo>
#include <QResource>

#include <unistd.h>

#include <cstring>

namespace forms::qt {

namespace {
QString executableFile()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length == sizeof path)
        return QStringLiteral("showtime");
    return QString::fromLocal8Bit(path, length);
}
} // namespace

QtBackend *QtBackend::s_instance = nullptr;

QtBackend::QtBackend()
{
    useOneMallocArena();
    m_executable = executableFile();
    const QByteArray name = QFileInfo(m_executable).fileName().toLocal8Bit().left(sizeof m_argv0 - 1);
    std::memcpy(m_argv0, name.constData(), name.size());
    choosePlatformPlugin();
    doWithoutAnInputMethod();
    joinTheAccessibilityBusAlways();
    doNotAutolaunchABus();
    m_app = std::make_unique<ReaderKeysApplication>(m_argc, m_argv);
    // The run ends when the main form closes (TForm::Close), whatever other
    // windows are open; never because the toolkit saw none left.
    QApplication::setQuitOnLastWindowClosed(false);
    leaveIconsOffDialogButtons();
    ModalInput::install();
    installX11Events();
    m_icon = readIcon(QStringLiteral(":/MAINICON.ico"));
    s_instance = this;
    // Nothing more before the main form maps: even fontconfig is left to the
    // toolkit, which loads it as it first draws text (docs/performance.md).
}

QtBackend::~QtBackend()
{
    m_messageDialog.reset();
    s_instance = nullptr;
}

String QtBackend::executablePath() const
{
    return String(m_executable.toStdU16String());
}

std::string_view QtBackend::compiledDescription(std::string_view name) const
{
    auto cached = m_descriptions.find(std::string(name));
    if (cached == m_descriptions.end()) {
        // Stored uncompressed, so this refers to the executable's own data.
        const QResource resource(QStringLiteral(":/forms/") + QString::fromLatin1(name.data(), qsizetype(name.size())));
        cached = m_descriptions.emplace(name, resource.isValid() ? resource.uncompressedData() : QByteArray()).first;
    }
    return std::string_view(cached->second.constData(), std::size_t(cached->second.size()));
}

std::unique_ptr<forms::FormPeer> QtBackend::realize(TForm &form)
{
    // The first form realized is the main form, which maps as the run
    // starts: its frame is asked for now, so that the window manager's answer
    // comes while the rest of start-up goes on.
    const bool first = !m_realizedAny;
    m_realizedAny = true;
    return std::make_unique<QtForm>(form, m_icon, first);
}

void QtBackend::run(TForm &mainForm)
{
    auto *window = static_cast<QtForm *>(mainForm.Peer());
    window->showMain();
    atFirstPaint(window, [this] {
        // Start-up is over; the dialog's preparation frees some more.
        returnFreedMemory();
        messageDialog().prepare();
        returnFreedMemory();
    });
    QApplication::exec();
}

void QtBackend::terminate()
{
    QCoreApplication::quit();
}

void QtBackend::showMessage(const String &caption, const String &text, TForm *opener)
{
    QWidget *form = opener && opener->Peer() ? static_cast<QtForm *>(opener->Peer()) : nullptr;
    if (!messageDialog().isOpen()) {
        messageDialog().exec(toQString(caption), toQString(text), form);
    } else {
        // A message shown from within another's nested loop gets its own box.
        MessageDialog nested;
        nested.exec(toQString(caption), toQString(text), form);
    }
}

MessageDialog &QtBackend::messageDialog()
{
    if (!m_messageDialog)
        m_messageDialog = std::make_unique<MessageDialog>();
    return *m_messageDialog;
}

} // namespace forms::qt

std::unique_ptr<forms::Backend> forms::createBackend()
{
    return std::make_unique<forms::qt::QtBackend>();
}
