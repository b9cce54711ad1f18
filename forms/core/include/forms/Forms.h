#pragma once

#include "forms/Published.h"
#include "forms/StdCtrls.h"
#include "forms/System.h"

#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace forms {
class Backend;
class FormBuilder;
class FormPeer;
}

// The system colours a description can name; each platform supplies the value.
enum TColor { clBtnFace, clBtnText, clWindow, clWindowText };

enum TFontCharset { DEFAULT_CHARSET };

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFont {
    String Name;
    // A negative height is the character height in pixels, without internal
    // leading; 0 is the platform's default size.
    int Height = 0;
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    unsigned Style = 0; // TFontStyle flags
};

// A top-level window built from its description (see TApplication::CreateForm).
// Left, Top, Width and Height are the outer frame, the window manager's
// decorations included.
class TForm : public TControl {
public:
    TForm();
    ~TForm() override;
    TForm(const TForm &) = delete;
    TForm &operator=(const TForm &) = delete;

    // Makes the form visible and brings it to the front.
    void Show();
    void Hide();
    // What the close box does: the main form ends the run, any other form
    // only hides, keeping its window for the next Show.
    void Close();
    bool Visible() const;

    TColor Color = clBtnFace;
    TFont Font;
    // The screen the description was laid out for.
    int PixelsPerInch = 96;
    int TextHeight = 13;

    // The form's controls, in Tab order.
    const std::vector<std::unique_ptr<TButton>> &Controls() const { return m_controls; }

    // The platform's window, once the form has been created.
    forms::FormPeer *Peer() const { return m_peer.get(); }

private:
    friend class TApplication;
    friend class forms::FormBuilder;
    std::vector<std::unique_ptr<TButton>> m_controls;
    std::unique_ptr<forms::FormPeer> m_peer;
    bool m_visible = false;
};

class TApplication : public TObject {
public:
    // Brings up the platform. The toolkit takes nothing from the command line.
    TApplication();
    ~TApplication() override;
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    void Initialize() {}

    // Creates a form of class T, builds it from its description (the
    // resource named after the class, in capitals) and stores it in
    // Reference. The first form created becomes the main form. If anything
    // fails, Reference is left null and the exception goes on.
    template <class T> void CreateForm(T *&Reference)
    {
        Reference = nullptr;
        T *created = new T;
        adoptForm(std::unique_ptr<TForm>(created), forms::FormClassOf<T>());
        Reference = created;
        m_references.push_back([&Reference] { Reference = nullptr; });
    }

    // Shows the main form and runs the message loop until the main form
    // closes, then destroys every form, newest first.
    void Run();
    // Ends the message loop.
    void Terminate();

    // Reports an exception: on the standard error stream, and in the
    // message dialog once the platform is up.
    void ShowException(const std::exception &E);
    void ShowException(std::exception_ptr E);

    TForm *MainForm = nullptr;
    String Title;

    // The rule for the default title: the executable's file name without its
    // folder, cut at its first ".", every character after the first in
    // lower case.
    static String TitleFromExeName(const String &Path);

    forms::Backend &Backend() const { return *m_backend; }

private:
    void adoptForm(std::unique_ptr<TForm> form, const forms::FormClass &formClass);
    void destroyForms();

    std::unique_ptr<forms::Backend> m_backend;
    std::vector<std::unique_ptr<TForm>> m_forms;
    std::vector<std::function<void()>> m_references;
};

extern TApplication *Application;
