#pragma once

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
class FormClass;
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

namespace forms {

// One published member of a form class: a control field or a click handler,
// under the name its description uses. Each form class lists its own in a
// table beside its members,
//
//     static constexpr char ClassName[] = "TForm1";
//     static constexpr forms::Published<TForm1> Published[] = {
//         {"Button1", &TForm1::Button1},
//         {"Button1Click", &TForm1::Button1Click},
//     };
//
// and a name its description uses that is not in the table fails the form's
// creation, as does a published field that the description leaves empty.
template <class Form> struct Published {
    constexpr Published(const char *name, TButton *Form::*field)
        : Name(name)
        , Field(field)
    {
    }
    constexpr Published(const char *name, void (Form::*handler)(TObject *))
        : Name(name)
        , Handler(handler)
    {
    }
    std::string_view Name;
    TButton *Form::*Field = nullptr;
    void (Form::*Handler)(TObject *) = nullptr;
};

// A form class's published members, by name, as the description reader
// sees them.
class FormClass {
public:
    virtual ~FormClass() = default;
    virtual std::string_view name() const = 0;
    // The field of that name in form, or null if none is published.
    virtual TButton **field(TForm &form, std::string_view name) const = 0;
    // The handler of that name bound to form, or an empty one.
    virtual TNotifyEvent handler(TForm &form, std::string_view name) const = 0;
    // Every published field's name.
    virtual std::vector<std::string_view> fields() const = 0;
};

template <class Form> class FormClassOf final : public FormClass {
public:
    std::string_view name() const override { return Form::ClassName; }

    TButton **field(TForm &form, std::string_view name) const override
    {
        for (const auto &member : Form::Published) {
            if (member.Field && member.Name == name)
                return &(static_cast<Form &>(form).*member.Field);
        }
        return nullptr;
    }

    TNotifyEvent handler(TForm &form, std::string_view name) const override
    {
        for (const auto &member : Form::Published) {
            if (member.Handler && member.Name == name) {
                auto *self = &static_cast<Form &>(form);
                return [self, method = member.Handler](TObject *Sender) { (self->*method)(Sender); };
            }
        }
        return {};
    }

    std::vector<std::string_view> fields() const override
    {
        std::vector<std::string_view> names;
        for (const auto &member : Form::Published) {
            if (member.Field)
                names.push_back(member.Name);
        }
        return names;
    }
};

} // namespace forms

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
