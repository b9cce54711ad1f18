#pragma once

// What the form layer's core asks of a platform. Each backend library
// implements it once; the program never sees it.

#include "forms/Forms.h"

#include <memory>
#include <string_view>

namespace forms {

// The platform's window for one form.
class FormPeer {
public:
    virtual ~FormPeer() = default;
    // Makes the window visible, brings it to the front and gives it the
    // keyboard.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The running executable's path, for the default title.
    virtual String executablePath() const = 0;

    // A compiled description built into the executable, by resource name
    // ("TFORM1"); empty if there is none. It stays valid for the run.
    virtual std::string_view compiledDescription(std::string_view name) const = 0;

    // Creates the platform's window for a form read from its description,
    // with its controls (in Tab order), hidden. Native clicks call the
    // controls' Click(), and the close box the form's Close().
    virtual std::unique_ptr<FormPeer> realize(TForm &form) = 0;

    // Shows the main form and runs the message loop until terminate().
    virtual void run(TForm &mainForm) = 0;
    virtual void terminate() = 0;

    // The standard message dialog: shows text, returns once it is closed.
    // opener is the form the user acted on to bring it up (null for one that
    // comes from elsewhere, a failure at start-up): the dialog goes on its
    // screen, in front of it, and gives the keyboard back to it.
    virtual void showMessage(const String &caption, const String &text, TForm *opener) = 0;
};

// The form whose button's handler runs now (the innermost, if one handler
// clicks another form's button), or null outside handlers.
TForm *formActedOn();

// Brings up the platform; defined by the backend library linked in.
std::unique_ptr<Backend> createBackend();

} // namespace forms
