#include "forms/StdCtrls.h"

#include "forms/Forms.h"

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QAbstractButton::clicked, this, &TButton::Click);
}

void TButton::Click()
{
    if (!OnClick)
        return;
    // Exceptions must not unwind through the toolkit's event delivery, so
    // this is where a handler's failure is caught and shown.
    try {
        OnClick(this);
    } catch (...) {
        if (Application)
            Application->ShowException(std::current_exception());
    }
}
