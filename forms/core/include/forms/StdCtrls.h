#pragma once

#include "forms/System.h"

class TForm;

// What forms and the controls on them have in common: a name, a caption and
// a place, in pixels. A form's place is on the screen; a control's is in its
// form's client area.
class TControl : public TObject {
public:
    String Name;
    String Caption;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// A push button. Its OnClick handler is bound by name when the owning form
// is read from its description.
class TButton : public TControl {
public:
    explicit TButton(TForm *AOwner)
        : Owner(AOwner)
    {
    }

    TForm *const Owner;
    int TabOrder = 0;

    // Runs OnClick with this button as the sender. An exception that leaves
    // the handler is reported to the user, and the program carries on.
    void Click();

    TNotifyEvent OnClick;
};
