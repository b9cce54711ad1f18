#pragma once

#include "forms/Backend.h"

#include <QByteArray>
#include <QIcon>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>

class QApplication;

namespace forms::qt {

class MessageDialog;

// The backend: the application object, the forms' windows, the message
// dialog and the compiled descriptions among the executable's resources.
// The forms are in QtForm.cpp, their placement in FramePlacement.cpp, the
// dialog in MessageDialog.cpp.
class QtBackend final : public forms::Backend {
public:
    QtBackend();
    ~QtBackend() override;

    String executablePath() const override;
    std::string_view compiledDescription(std::string_view name) const override;
    std::unique_ptr<forms::FormPeer> realize(TForm &form) override;
    void run(TForm &mainForm) override;
    void terminate() override;
    void showMessage(const String &caption, const String &text, TForm *opener) override;

    // The running backend, if any.
    static QtBackend *instance() { return s_instance; }
    // MAINICON, as every form shows it.
    const QIcon &icon() const { return m_icon; }

private:
    MessageDialog &messageDialog();

    static QtBackend *s_instance;
    QIcon m_icon;
    bool m_realizedAny = false;
    QString m_executable;
    // The toolkit's command line: the executable's name and no options.
    char m_argv0[256] = {};
    char *m_argv[2] = {m_argv0, nullptr};
    int m_argc = 1;
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<MessageDialog> m_messageDialog;
    mutable std::map<std::string, QByteArray, std::less<>> m_descriptions;
};

} // namespace forms::qt
