// A one-form program whose buttons throw in the places where an exception
// could cross a window procedure, built for Windows to show that none does:
//
// - "Throw": the handler throws. The box shows the message and the program
//   carries on ("Count" still answers).
// - "Throw in report": the handler throws while memory has run out, so that
//   reporting it throws too, and so does reporting that. Memory comes back
//   once a message box is made; the box must still say what happened.
// - "Half-build": creates another form, whose construction fails half-way:
//   memory runs out as its second button is made, when its window already
//   exists. The failure is reported, and no window of that form is left.
//
// Running out of memory is this program's own operator new failing on
// purpose; a thread hook tells when a window of interest is made.

#include <forms/Dialogs.h>
#include <forms/Forms.h>
#include <forms/StdCtrls.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstddef>
#include <cwchar>
#include <new>
#include <stdexcept>

namespace {

enum class Failing { No, Next, UntilBox };
std::atomic<Failing> failing{Failing::No};
std::atomic<bool> halfBuilding{false};

// Watches the windows this thread makes: a message box ends the shortage,
// and the half-built form's second button starts one.
LRESULT CALLBACK watch(int code, WPARAM wParam, LPARAM lParam) noexcept
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW *create = reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs;
        wchar_t className[16] = {};
        GetClassNameW(reinterpret_cast<HWND>(wParam), className, 16);
        if (std::wcscmp(className, L"#32770") == 0 && failing == Failing::UntilBox)
            failing = Failing::No;
        if (halfBuilding && create->lpszName && !IS_INTRESOURCE(create->lpszName)
            && std::wcscmp(create->lpszName, L"Second") == 0) {
            halfBuilding = false;
            failing = Failing::Next;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

void *operator new(std::size_t size)
{
    const Failing now = failing.load();
    if (now == Failing::Next)
        failing = Failing::No;
    if (now != Failing::No)
        throw std::bad_alloc();
    if (void *memory = HeapAlloc(GetProcessHeap(), 0, size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void *memory) noexcept
{
    if (memory)
        HeapFree(GetProcessHeap(), 0, memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    operator delete(memory);
}

class THalfBuiltForm : public TForm {
public:
    TButton *Button1 = nullptr;
    TButton *Button2 = nullptr;
    void ButtonClick(TObject *) {}

    static constexpr char ClassName[] = "THalfBuiltForm";
    static constexpr forms::Published<THalfBuiltForm> Published[] = {
        {"Button1", &THalfBuiltForm::Button1},
        {"Button2", &THalfBuiltForm::Button2},
        {"ButtonClick", &THalfBuiltForm::ButtonClick},
    };
};

class TThrowingForm : public TForm {
public:
    TButton *Button1 = nullptr;
    TButton *Button2 = nullptr;
    TButton *Button3 = nullptr;
    TButton *Button4 = nullptr;
    THalfBuiltForm *HalfBuilt = nullptr;
    int clicks = 0;

    void Button1Click(TObject *) { throw std::runtime_error("Disk full"); }
    void Button2Click(TObject *) { ShowMessage(String("Count ") + IntToStr(++clicks)); }
    void Button3Click(TObject *)
    {
        failing = Failing::UntilBox;
        throw std::runtime_error("Disk full");
    }
    void Button4Click(TObject *)
    {
        halfBuilding = true;
        Application->CreateForm(HalfBuilt);
    }

    static constexpr char ClassName[] = "TThrowingForm";
    static constexpr forms::Published<TThrowingForm> Published[] = {
        {"Button1", &TThrowingForm::Button1},
        {"Button2", &TThrowingForm::Button2},
        {"Button3", &TThrowingForm::Button3},
        {"Button4", &TThrowingForm::Button4},
        {"Button1Click", &TThrowingForm::Button1Click},
        {"Button2Click", &TThrowingForm::Button2Click},
        {"Button3Click", &TThrowingForm::Button3Click},
        {"Button4Click", &TThrowingForm::Button4Click},
    };
};

int main()
{
    SetWindowsHookExW(WH_CBT, watch, nullptr, GetCurrentThreadId());
    TApplication application;
    TThrowingForm *form = nullptr;
    try {
        Application->CreateForm(form);
        Application->Run();
    } catch (...) {
        Application->ShowException(std::current_exception());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
