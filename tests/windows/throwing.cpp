// A one-form program whose "Throw" button raises from its handler, built for
// Windows to show that such an exception reaches the user in the message box
// and the program carries on ("Count" still answers).

#include <forms/Dialogs.h>
#include <forms/Forms.h>
#include <forms/StdCtrls.h>

#include <cstdlib>
#include <stdexcept>

class TThrowingForm : public TForm {
public:
    TButton *Button1 = nullptr;
    TButton *Button2 = nullptr;
    int clicks = 0;

    void Button1Click(TObject *) { throw std::runtime_error("Disk full"); }
    void Button2Click(TObject *) { ShowMessage(String("Count ") + IntToStr(++clicks)); }

    static constexpr char ClassName[] = "TThrowingForm";
    static constexpr forms::Published<TThrowingForm> Published[] = {
        {"Button1", &TThrowingForm::Button1},
        {"Button2", &TThrowingForm::Button2},
        {"Button1Click", &TThrowingForm::Button1Click},
        {"Button2Click", &TThrowingForm::Button2Click},
    };
};

int main()
{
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
