#include "Win32Backend.h"

#include "Win32Text.h"

#include <cstdio>
#include <exception>
#include <iterator>
#include <string>

namespace forms::win32 {

Win32Backend *theBackend = nullptr;

Win32Backend::Win32Backend()
{
    theBackend = this;
}

Win32Backend::~Win32Backend()
{
    if (theBackend == this)
        theBackend = nullptr;
}


// Says what an exception was when the report of it failed in its turn (most
// likely because memory ran out building the report's text), with no memory
// needed: its own text on the standard error stream and in the box.
void reportPlainly(const std::exception_ptr &caught) noexcept
{
    const char *what = "Unknown exception";
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception &e) {
        what = e.what(); // lives as long as caught does
    } catch (...) {
    }
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    wchar_t text[512];
    if (!MultiByteToWideChar(CP_UTF8, 0, what, -1, text, int(std::size(text)))) {
        // Too long for the buffer: it ends with the buffer, in ASCII at least.
        std::size_t i = 0;
        for (; what[i] && i + 1 < std::size(text); ++i)
            text[i] = static_cast<unsigned char>(what[i]) < 0x80 ? wchar_t(what[i]) : L'?';
        text[i] = L'\0';
    }
    if (theBackend)
        theBackend->messageBox(Application ? wide(Application->Title) : L"", text);
}

// The barrier in each function the system calls: reports the exception being
// handled, and lets nothing out.
void reportFromCallback() noexcept
{
    const std::exception_ptr caught = std::current_exception();
    try {
        if (Application) {
            Application->ShowException(caught);
            return;
        }
    } catch (...) {
    }
    reportPlainly(caught);
}

} // namespace forms::win32

namespace forms {

std::unique_ptr<Backend> createBackend()
{
    return std::make_unique<win32::Win32Backend>();
}

} // namespace forms
