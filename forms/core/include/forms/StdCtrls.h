#pragma once

#include "forms/System.h"

#include <QPushButton>

#include <functional>

using TNotifyEvent = std::function<void(TObject *Sender)>;

// A push button. Its OnClick handler is bound by name when the owning form
// is read from its description.
class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget *parent);

    // Runs OnClick with this button as the sender. An exception that leaves
    // the handler is reported to the user, and the event loop carries on.
    void Click();

    TNotifyEvent OnClick;
    int TabOrder = 0;
};
