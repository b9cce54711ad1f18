#include "forms/Forms.h"

#include "FramePlacement.h"

#include <QCloseEvent>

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

void TForm::closeEvent(QCloseEvent *event)
{
    if (Application && Application->MainForm == this)
        return QWidget::closeEvent(event);
    // Any other form only hides, keeping its window for the next Show.
    // An accepted close would have the toolkit destroy the native window.
    event->ignore();
    hide();
}
