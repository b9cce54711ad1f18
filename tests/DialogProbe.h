#pragma once

#include <forms/Forms.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Waits for the next modal dialog, hands it to a callback and lets the
// callback close it, the way a user would. Code that shows a dialog blocks
// until it is closed, so the probe has to be armed before that code runs.
// It stops watching when it goes out of scope, dialog or not.
class DialogProbe {
public:
    using Callback = std::function<void(QMessageBox *)>;

    explicit DialogProbe(Callback callback)
        : m_callback(std::move(callback))
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            m_timer.stop();
            m_callback(box);
        });
        m_timer.start();
    }
    DialogProbe(const DialogProbe &) = delete;
    DialogProbe &operator=(const DialogProbe &) = delete;

    static QPushButton *okButton(QMessageBox *box) { return box->findChild<QPushButton *>(); }

    // Records the dialog's text and closes it with Esc.
    static DialogProbe recordText(QString &text)
    {
        return DialogProbe([&text](QMessageBox *box) {
            text = box->text();
            box->reject();
        });
    }

private:
    Callback m_callback;
    QTimer m_timer;
};
