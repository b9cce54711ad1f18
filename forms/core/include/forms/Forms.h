#pragma once

#include "forms/System.h"

#include <QIcon>
#include <QRect>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QApplication;
class FramePlacement;
class MessageDialog;

// A top-level window built from its description (see TApplication::CreateForm).
// Left, Top, Width and Height in the description are the outer frame,
// window manager decorations included.
class TForm : public QWidget {
    Q_OBJECT

public:
    TForm();
    ~TForm() override;

    // Makes the form visible and brings it to the front.
    void Show();

    // The outer frame the description asks for.
    QRect BoundsRect() const { return m_bounds; }
    void SetBounds(const QRect &frame);

    // The screen the description was laid out for.
    int PixelsPerInch = 96;
    int TextHeight = 13;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QRect m_bounds;
    std::unique_ptr<FramePlacement> m_placement;
};

class TApplication {
public:
    // Takes nothing from the command line: the toolkit gets the executable's
    // name and no options.
    TApplication();
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    void Initialize() {}

    // Creates a form of class T, reads its description and stores it in
    // Reference. The first form created becomes the main form. If anything
    // fails, Reference is left null and the exception goes on.
    template <class T> void CreateForm(T *&Reference)
    {
        Reference = nullptr;
        auto form = std::make_unique<T>();
        T *created = form.get();
        adoptForm(std::move(form));
        Reference = created;
        m_references.push_back([&Reference] { Reference = nullptr; });
    }

    // Shows the main form and runs the event loop until it closes, then
    // destroys every form, newest first.
    void Run();

    // Reports an exception: on stderr, and in the message dialog while the
    // toolkit is up.
    void ShowException(const std::exception &E);
    void ShowException(std::exception_ptr E);

    TForm *MainForm = nullptr;
    String Title;
    QIcon Icon;

    // The standard message dialog, kept ready for ShowMessage.
    MessageDialog &messageDialog();

    // The rule for the default title: the file name without its folder, cut
    // at its first ".", every character after the first in lower case.
    static String TitleFromExeName(const String &path);

private:
    void adoptForm(std::unique_ptr<TForm> form);
    void destroyForms();
    void atFirstPaint(TForm *form);

    std::thread m_fontWarmUp;
    char m_argv0[256] = {};
    char *m_argv[2] = {m_argv0, nullptr};
    int m_argc = 1;
    std::unique_ptr<QApplication> m_app;
    std::vector<std::unique_ptr<TForm>> m_forms;
    std::unique_ptr<MessageDialog> m_messageDialog;
    std::vector<std::function<void()>> m_references;
};

extern TApplication *Application;
