#include "QtForm.h"

#include "FramePlacement.h"
#include "Geometry.h"
#include "QtText.h"
#include "WindowManager.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QWindow>

namespace forms::qt {

namespace {
// A plain top-level QWidget reads as a "filler" to screen readers; a form is
// a window.
QAccessibleInterface *accessibleForm(const QString &, QObject *object)
{
    if (auto *window = qobject_cast<QtForm *>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

QColor systemColor(TColor color)
{
    switch (color) {
    case clBtnFace:
        return QApplication::palette().color(QPalette::Button);
    case clBtnText:
        return QApplication::palette().color(QPalette::ButtonText);
    case clWindow:
        return QApplication::palette().color(QPalette::Base);
    case clWindowText:
        break;
    }
    return QApplication::palette().color(QPalette::Text);
}

QFont fontFor(const TFont &description, QFont font)
{
    if (!description.Name.IsEmpty())
        font.setFamilies({toQString(description.Name)});
    // A negative height is the character height without internal leading,
    // which is what a font's pixel size means.
    if (description.Height < 0)
        font.setPixelSize(-description.Height);
    font.setBold(description.Style & fsBold);
    font.setItalic(description.Style & fsItalic);
    font.setUnderline(description.Style & fsUnderline);
    font.setStrikeOut(description.Style & fsStrikeOut);
    return font;
}
} // namespace

QtForm::QtForm(TForm &form, const QIcon &icon, bool askFrameAhead)
    : QWidget(nullptr)
    , m_form(form)
{
    static const bool installed = (QAccessible::installFactory(accessibleForm), true);
    Q_UNUSED(installed);

    setObjectName(toQString(form.Name));
    setWindowTitle(toQString(form.Caption));
    // Forms have no icon of their own and show the application's; dialogs
    // show none, so the icon is not set application-wide.
    if (!icon.isNull())
        setWindowIcon(icon);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, systemColor(form.Color));
    palette.setColor(QPalette::WindowText, systemColor(form.Font.Color));
    setPalette(palette);
    setFont(fontFor(form.Font, font()));
    // The description's place and size are the outer frame's at 96 pixels
    // per inch, which the toolkit scales to the display.
    m_placement = std::make_unique<FramePlacement>(this, WindowManager::Kind::Form, [this, &form](const QMargins &) {
        const qreal ratio = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
        return geometry::describedOuter(QRect(form.Left, form.Top, form.Width, form.Height), ratio);
    });
    // Before the buttons: the first button's text starts the accessibility
    // bridge, which waits for the session bus, and the window manager's
    // answer is best had during that wait.
    if (askFrameAhead)
        m_placement->askAhead();

    // Created in Tab order, which is also the focus chain's.
    QWidget *previous = nullptr;
    for (const auto &control : form.Controls()) {
        auto *button = new QPushButton(toQString(control->Caption), this);
        button->setObjectName(toQString(control->Name));
        button->setGeometry(control->Left, control->Top, control->Width, control->Height);
        // Return and keypad Enter press the focused button, as on Windows;
        // outside a dialog the toolkit leaves them to Space alone.
        button->setAutoDefault(true);
        TButton *target = control.get();
        connect(button, &QPushButton::clicked, this, [target] { target->Click(); });
        if (previous)
            QWidget::setTabOrder(previous, button);
        previous = button;
        m_buttons.emplace_back(target, button);
    }
}

QtForm::~QtForm() = default;

void QtForm::show()
{
    if (isVisible()) {
        // Up already, perhaps minimised: back to the front as it was.
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        return;
    }
    // Closed while minimised, it would come back minimised: shown is shown.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    m_placement->showPlaced([this] {
        QWidget::show();
        // A window manager gives a new window the keyboard itself, by the
        // time of the click or key that showed it. Asking it too would reach
        // it only once the program has heard the window is mapped, which on
        // a busy machine can be after the user has minimised the window, and
        // would bring it back. With none (or off X11), the program asks.
        WindowManager *manager = WindowManager::instance();
        if (manager && manager->running())
            return;
        raise();
        activateWindow();
    });
}

void QtForm::showMain()
{
    m_placement->showPlaced([this] { QWidget::show(); });
}

void QtForm::hide()
{
    m_placement->cancel();
    m_placement->keepUsersPlace();
    QWidget::hide();
}

bool QtForm::visible() const
{
    // A form that waits for its frame is shown as far as the program goes.
    return isVisible() || m_placement->showing();
}

QPushButton *QtForm::button(const TButton &control) const
{
    for (const auto &[described, button] : m_buttons) {
        if (described == &control)
            return button;
    }
    return nullptr;
}

void QtForm::closeEvent(QCloseEvent *event)
{
    // The form decides: the main form ends the run, any other only hides.
    // Accepting the close would have the toolkit destroy the native window,
    // which "Show Form2" must bring back as it was.
    event->ignore();
    m_form.Close();
}

} // namespace forms::qt
