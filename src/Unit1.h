#pragma once

#include <forms/Forms.h>
#include <forms/StdCtrls.h>

class TForm1 : public TForm {
    Q_OBJECT
    Q_PROPERTY(TButton *Button1 MEMBER Button1)
    Q_PROPERTY(TButton *Button2 MEMBER Button2)
    Q_PROPERTY(TButton *Button3 MEMBER Button3)

public:
    TButton *Button1 = nullptr;
    TButton *Button2 = nullptr;
    TButton *Button3 = nullptr;

public Q_SLOTS:
    void Button1Click(TObject *Sender);
    void Button2Click(TObject *Sender);
    void Button3Click(TObject *Sender);
};

extern TForm1 *Form1;
