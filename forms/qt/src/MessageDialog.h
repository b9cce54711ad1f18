#pragma once

#include "FramePlacement.h"

#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <functional>
#include <memory>

namespace forms::qt {

class InputWhileTheDialogWaits;

// The standard message dialog: no icon, one OK that is both default and
// cancel, plain text, application-modal, its frame centred on the screen.
// The application keeps one and prepares it ahead of time, so that the first
// message appears as fast as any later one.
//
// Each message gets a box of its own, made ahead while the event loop is
// idle. A screen reader knows a window by its accessible object: Orca 48
// keeps what it has said of a window (a dialog's text) by that object for
// up to 2 s, whatever the window says it changed, so one box shown again
// with a new text was read with the old one.
class MessageDialog {
public:
    MessageDialog();

    // Shows Text with Caption and returns once the user has closed it. form
    // is the one the user acted on to bring it up, if any; without one, the
    // active window stands in for it.
    void exec(const QString &Caption, const QString &Text, QWidget *form);

    // Does the one-time work of a first showing (style, layout, fonts and
    // glyphs, the native window, the frame the window manager gives a
    // dialog) without showing anything.
    void prepare();

    bool isOpen() const { return m_box && m_box->isVisible(); }

private:
    // QMessageBox sizes itself (and fixes its size) as it is shown, just
    // before its window is mapped; sized() is then called.
    class Box : public QMessageBox {
    public:
        Box();

        std::function<void()> sized;
        // The screen the box is centred on. Before the placement, which
        // places the box as it is made.
        QPointer<QScreen> screen;
        FramePlacement placement;

    protected:
        void showEvent(QShowEvent *event) override;
    };

    // Makes the box for the next message, unless there is one.
    void makeBox();

    // Asks the window manager for a dialog's frame unless it is known or
    // cannot be asked; returns whether a question is out.
    bool askFrame(WindowManager::When when);
    // For a dialog shown before the window manager has said: until it
    // answers (at once, or within a short bound), the program paints and
    // answers, and what the user types or clicks on the forms is held (and
    // returned, if anything was): keys for the dialog, clicks for the forms
    // once it has closed.
    std::unique_ptr<InputWhileTheDialogWaits> waitForFrame();

    // The box for the next message, or the one open; none between a
    // message's end and the next turn of the event loop.
    std::unique_ptr<Box> m_box;
    // The last message's box (before the first, prepare()'s sample), kept
    // until the next message has closed, so that the next box has its
    // accessible objects while this one still holds its own. (Its native
    // window stays too: on the offscreen platform, letting that go kept a
    // form shown next from becoming the active window.) Qt numbers each new
    // one (its path on the accessibility bus) on from the last it numbered,
    // but gives that last number again once its object is gone: a new box
    // that took the old one's paths would be the old one to a screen reader.
    std::unique_ptr<Box> m_spent;
    // Lives as long as this dialog: what it does later, it does through this.
    QObject m_life;
    // Whether the one-time work is done, by prepare() or by a showing.
    bool m_prepared = false;
};

} // namespace forms::qt
