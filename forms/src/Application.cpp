#include "forms/Forms.h"

#include "Description.h"
#include "forms/Dialogs.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

TApplication *Application = nullptr;

namespace {
QString executablePath()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QStringLiteral("showtime") : QString::fromStdString(path.string());
}
}

TApplication::TApplication()
{
    const QString exe = executablePath();
    Title = TitleFromExeName(exe);
    const QByteArray name = QFileInfo(exe).fileName().toLocal8Bit().left(sizeof m_argv0 - 1);
    std::memcpy(m_argv0, name.constData(), name.size());
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    // Closing the main form ends the run; other forms only hide (see adoptForm).
    QApplication::setQuitOnLastWindowClosed(true);
    Icon = QIcon(QStringLiteral(":/MAINICON.ico"));
    Application = this;
}

TApplication::~TApplication()
{
    destroyForms();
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
    if (MainForm)
        MainForm->show();
    QApplication::exec();
    destroyForms();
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
