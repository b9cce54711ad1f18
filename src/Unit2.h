#pragma once

#include <forms/Forms.h>
#include <forms/StdCtrls.h>

class TForm2 : public TForm {
    Q_OBJECT
    Q_PROPERTY(TButton *Button1 MEMBER Button1)
    Q_PROPERTY(TButton *Button2 MEMBER Button2)

public:
    TButton *Button1 = nullptr;
    TButton *Button2 = nullptr;

public Q_SLOTS:
    void Button1Click(TObject *Sender);
    void Button2Click(TObject *Sender);
};

extern TForm2 *Form2;
