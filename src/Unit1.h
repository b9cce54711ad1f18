#pragma once

#include <forms/Forms.h>
#include <forms/StdCtrls.h>

class TForm1 : public TForm {
public:
    TButton *Button1 = nullptr;
    TButton *Button2 = nullptr;
    TButton *Button3 = nullptr;

    void Button1Click(TObject *Sender);
    void Button2Click(TObject *Sender);
    void Button3Click(TObject *Sender);

    // What the description may name.
    static constexpr char ClassName[] = "TForm1";
    static constexpr forms::Published<TForm1> Published[] = {
        {"Button1", &TForm1::Button1},
        {"Button2", &TForm1::Button2},
        {"Button3", &TForm1::Button3},
        {"Button1Click", &TForm1::Button1Click},
        {"Button2Click", &TForm1::Button2Click},
        {"Button3Click", &TForm1::Button3Click},
    };
};

extern TForm1 *Form1;
