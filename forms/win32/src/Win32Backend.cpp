// The backend itself: the message loop, the executable's path and the
// compiled descriptions among its resources. The forms are in Win32Form.cpp,
// their fonts in Win32Fonts.cpp, the message box in Win32MessageBox.cpp.

#include "Win32Backend.h"

#include "Win32Text.h"

#include <string>

namespace forms::win32 {

String Win32Backend::executablePath() const
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return String("showtime.exe");
        if (length < path.size())
            return fromWide(path.data(), length);
        path.resize(path.size() * 2);
    }
}

std::string_view Win32Backend::compiledDescription(std::string_view name) const
{
    const std::wstring resource(name.begin(), name.end());
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, resource.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const void *data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return {static_cast<const char *>(data), SizeofResource(module, found)};
}

std::unique_ptr<forms::FormPeer> Win32Backend::realize(TForm &form)
{
    m_forms.reserve(m_forms.size() + 1); // so that a form made is also a form listed
    auto window = std::make_unique<Win32Form>(*this, form);
    m_forms.push_back(window.get());
    return window;
}

void Win32Backend::run(TForm &mainForm)
{
    mainForm.Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab, Shift+Tab, Space, Enter and Esc in a form are the dialog
        // manager's, as in any Windows dialog.
        HWND root = GetAncestor(message.hwnd, GA_ROOT);
        if (root && formOf(m_forms, root) && IsDialogMessageW(root, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Backend::terminate()
{
    PostQuitMessage(0);
}

void Win32Backend::showMessage(const String &caption, const String &text, TForm *opener)
{
    const auto *form = opener ? static_cast<Win32Form *>(opener->Peer()) : nullptr;
    m_messageBox.show(wide(caption), wide(text), form ? form->handle() : nullptr);
}

void Win32Backend::refreshFonts()
{
    const std::vector<HFONT> replaced = m_fonts.chooseAgain();
    if (replaced.empty())
        return;
    for (Win32Form *form : m_forms)
        form->applyFont();
    // Only now that no button uses them.
    for (HFONT handle : replaced)
        DeleteObject(handle);
}

} // namespace forms::win32

namespace forms {

std::unique_ptr<Backend> createBackend()
{
    return std::make_unique<win32::Win32Backend>();
}

} // namespace forms
