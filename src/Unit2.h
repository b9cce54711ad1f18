#pragma once

#include <forms/Forms.h>
#include <forms/StdCtrls.h>

class TForm2 : public TForm {
public:
    TButton *Button1 = nullptr;
    TButton *Button2 = nullptr;

    void Button1Click(TObject *Sender);
    void Button2Click(TObject *Sender);

    // What the description may name.
    static constexpr char ClassName[] = "TForm2";
    static constexpr forms::Published<TForm2> Published[] = {
        {"Button1", &TForm2::Button1},
        {"Button2", &TForm2::Button2},
        {"Button1Click", &TForm2::Button1Click},
        {"Button2Click", &TForm2::Button2Click},
    };
};

extern TForm2 *Form2;
