#include "forms/Forms.h"

#include "FramePlacement.h"

#include <QAccessibleWidget>
#include <QCloseEvent>

namespace {
// A plain top-level QWidget reads as a "filler" to screen readers; a form is
// a window.
QAccessibleInterface *accessibleForm(const QString &, QObject *object)
{
    if (auto *form = qobject_cast<TForm *>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}
}

TForm::TForm()
    : QWidget(nullptr)
{
    static const bool installed = (QAccessible::installFactory(accessibleForm), true);
    Q_UNUSED(installed);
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
