#pragma once

#include "forms/Backend.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class FramePlacement;
class QIcon;
class QPushButton;

// A form's top-level window, with a push button for each of its controls.
class FormWindow final : public QWidget, public forms::FormPeer {
    Q_OBJECT

public:
    FormWindow(TForm &form, const QIcon &icon);
    ~FormWindow() override;

    void show() override;
    void hide() override;
    bool visible() const override;

    // Shows the main form as the run starts: no other window to come in
    // front of.
    void showMain();

    QPushButton *button(const TButton &control) const;

    // The form whose button's click is being handled, if any: the one a
    // message it shows belongs to.
    static FormWindow *clicked() { return s_clicked; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TForm &m_form;
    std::vector<std::pair<const TButton *, QPushButton *>> m_buttons;
    std::unique_ptr<FramePlacement> m_placement;
    static QPointer<FormWindow> s_clicked;
};
