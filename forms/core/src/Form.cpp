#include "forms/Backend.h"

#include <utility>

TForm::TForm() = default;

TForm::~TForm()
{
    // The window goes first: it refers to the controls.
    m_peer.reset();
}

void TForm::Show()
{
    m_visible = true;
    if (m_peer)
        m_peer->show();
}

void TForm::Hide()
{
    m_visible = false;
    if (m_peer)
        m_peer->hide();
}

void TForm::Close()
{
    if (Application && Application->MainForm == this)
        Application->Terminate();
    else
        Hide();
}

bool TForm::Visible() const
{
    return m_peer ? m_peer->visible() : m_visible;
}

namespace {
TForm *actedOn = nullptr;
} // namespace

TForm *forms::formActedOn()
{
    return actedOn;
}

void TButton::Click()
{
    if (!OnClick)
        return;
    // For as long as the handler runs, and whatever leaves it.
    struct ActedOn {
        TForm *const outer;
        explicit ActedOn(TForm *form)
            : outer(std::exchange(actedOn, form))
        {
        }
        ~ActedOn() { actedOn = outer; }
    } scope(Owner);
    // Nothing may unwind through the platform's event delivery: a handler's
    // exception is reported here, and the message loop carries on.
    try {
        OnClick(this);
    } catch (...) {
        if (Application)
            Application->ShowException(std::current_exception());
    }
}
