#pragma once

#include "FramePlacement.h"

#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <functional>
#include <memory>

namespace forms::qt {

class HeldInput;

// The standard message dialog: no icon, one OK that is both default and
// cancel, plain text, application-modal, its frame centred on the screen.
// The application keeps one and prepares it ahead of time, so that the first
// message appears as fast as any later one.
class MessageDialog {
public:
    MessageDialog();

    // Shows Text with Caption and returns once the user has closed it.
    void exec(const QString &Caption, const QString &Text);

    // Does the one-time work of a first showing (style, layout, fonts and
    // glyphs, the native window, the frame the window manager gives a
    // dialog) without showing anything.
    void prepare();

    bool isOpen() const { return m_box.isVisible(); }

private:
    // QMessageBox sizes itself (and fixes its size) as it is shown, just
    // before its window is mapped; sized() is then called.
    class Box : public QMessageBox {
    public:
        std::function<void()> sized;

    protected:
        void showEvent(QShowEvent *event) override;
    };

    // Asks the window manager for a dialog's frame unless it is known or
    // cannot be asked; returns whether a question is out.
    bool askFrame(WindowManager::When when);
    // For a dialog shown before the window manager has said: until it
    // answers (at once, or within a short bound), the program paints and
    // answers, and what the user types or clicks on the forms is held (and
    // returned, if anything was): keys for the dialog, clicks for the forms
    // once it has closed.
    std::unique_ptr<HeldInput> waitForFrame();

    Box m_box;
    // The screen the dialog is centred on. Before the placement, which
    // places the box as it is made.
    QPointer<QScreen> m_screen;
    FramePlacement m_placement;
    // Whether the one-time work is done, by prepare() or by a showing.
    bool m_prepared = false;
};

} // namespace forms::qt
