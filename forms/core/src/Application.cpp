/*
 * Brings up the backend, builds each form from its built-in description and gives it a platform
 * window, then hands the main form to the backend's loop. Forms are owned in creation order and
 * torn down after the loop, when the callers' references are nulled too. Exceptions are reported
 * on standard error first and then in the message dialog.
 */
#include "forms/Backend.h"
#include "forms/Description.h"
#include "forms/Dialogs.h"

#include <cstdio>

TApplication *Application = nullptr;

TApplication::TApplication()
    : m_backend(forms::createBackend())
{
    Title = TitleFromExeName(m_backend->executablePath());
    Application = this;
}

TApplication::~TApplication()
{
    destroyForms();
    if (Application == this)
        Application = nullptr;
}

String TApplication::TitleFromExeName(const String &Path)
{
    std::u16string name = Path.Utf16();
#ifdef _WIN32
    const std::size_t slash = name.find_last_of(u"\\/");
#else
    const std::size_t slash = name.find_last_of(u'/');
#endif
    if (slash != std::u16string::npos)
        name.erase(0, slash + 1);
    // Without a dot, find gives npos and substr keeps the whole name. "MyApp.v2.exe" becomes
    // "MyApp" here and "Myapp" on return; ".profile" gives an empty title.
    name = name.substr(0, name.find(u'.'));
    if (name.empty())
        return {};
    return String(name.substr(0, 1)) + LowerCase(String(name.substr(1)));
}

void TApplication::adoptForm(std::unique_ptr<TForm> form, const forms::FormClass &formClass)
{
    // The description is the resource named after the class, in capitals.
    std::string resource(formClass.name());
    for (char &c : resource)
        c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    const std::string_view description = m_backend->compiledDescription(resource);
    if (description.empty())
        throw EReadError(std::string(formClass.name()) + ": no description " + resource + " is built in");
    forms::readDescription(*form, formClass, description);
    // A throw here or above frees the form before MainForm can point to it.
    form->m_peer = m_backend->realize(*form);
    if (!MainForm)
        MainForm = form.get();
    m_forms.push_back(std::move(form));
}

void TApplication::Run()
{
    if (MainForm)
        m_backend->run(*MainForm);
    destroyForms();
}

void TApplication::Terminate()
{
    m_backend->terminate();
}

void TApplication::destroyForms()
{
    // Popping from the back fixes the order of destruction, which clear() would not promise.
    while (!m_forms.empty())
        m_forms.pop_back();
    for (auto &clear : m_references)
        clear();
    // Emptying the list makes a second call harmless: the destructor calls this again after Run.
    m_references.clear();
    MainForm = nullptr;
}

void TApplication::ShowException(const std::exception &E)
{
    std::fprintf(stderr, "%s: %s\n", Title.ToUtf8().c_str(), E.what());
    ShowMessage(String(E.what()));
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
