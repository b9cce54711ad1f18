#include "forms/Forms.h"

#include "FramePlacement.h"

TForm::TForm()
    : QWidget(nullptr)
{
}

TForm::~TForm() = default;

void TForm::SetBounds(const QRect &frame)
{
    m_bounds = frame;
    if (!m_placement)
        m_placement = std::make_unique<FramePlacement>(this, [this](const QMargins &) { return m_bounds; });
    else
        m_placement->apply();
}

void TForm::Show()
{
    show();
    raise();
    activateWindow();
}
