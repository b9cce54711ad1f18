#pragma once

#include "Win32Fonts.h"
#include "Win32Form.h"
#include "Win32MessageBox.h"

#include "forms/Backend.h"

#include <windows.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace forms::win32 {

// The backend: its forms, the message loop, and what the executable carries
// (its path, the compiled descriptions among its resources).
class Win32Backend final : public forms::Backend {
public:
    String executablePath() const override;
    std::string_view compiledDescription(std::string_view name) const override;
    std::unique_ptr<forms::FormPeer> realize(TForm &form) override;
    void run(TForm &mainForm) override;
    void terminate() override;
    void showMessage(const String &caption, const String &text, TForm *opener) override;

    // What the forms share.
    const FormWindowClass &formWindowClass() const noexcept { return m_formWindowClass; }
    HFONT font(const TFont &font, UINT dpi, int designDpi) { return m_fonts.font(font, dpi, designDpi); }
    // Chooses every font again, after a change of the system's fonts,
    // settings or theme, and gives the forms the ones that changed.
    void refreshFonts();
    const ModalMessageBox &messageBox() const noexcept { return m_messageBox; }
    // Whether this is the run's first showing of a window, once.
    bool takeFirstShow() { return std::exchange(m_firstShow, false); }
    // Called by a form as it goes.
    void forget(Win32Form *form) noexcept { std::erase(m_forms, form); }

private:
    FormWindowClass m_formWindowClass;
    FontCache m_fonts;
    // Each form once it is whole, until it goes; the box reads it too.
    std::vector<Win32Form *> m_forms;
    ModalMessageBox m_messageBox{m_forms};
    // Never reset: only the run's first window takes the show state its
    // launcher asked for.
    bool m_firstShow = true;
};

} // namespace forms::win32
