#pragma once

#include "forms/System.h"

class TForm;

// What every control on a form has: its place in the form's client area,
// its caption and its place in the Tab order.
class TControl : public TObject {
public:
    explicit TControl(TForm *AOwner)
        : Owner(AOwner)
    {
    }

    TForm *const Owner;
    String Name;
    String Caption;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int TabOrder = 0;
};

// A push button. Its OnClick handler is bound by name when the owning form
// is read from its description.
class TButton : public TControl {
public:
    using TControl::TControl;

    // Runs OnClick with this button as the sender. An exception that leaves
    // the handler is reported to the user, and the program carries on.
    void Click();

    TNotifyEvent OnClick;
};
