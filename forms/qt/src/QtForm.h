#pragma once

#include "forms/Backend.h"

#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QIcon;
class QPushButton;

namespace forms::qt {

class FramePlacement;

// A form's top-level window, with a push button for each of its controls.
class QtForm final : public QWidget, public forms::FormPeer {
    Q_OBJECT

public:
    // With askFrameAhead, the window manager is asked for the window's frame
    // as it is built, ahead of its showing.
    QtForm(TForm &form, const QIcon &icon, bool askFrameAhead);
    ~QtForm() override;

    void show() override;
    void hide() override;
    bool visible() const override;

    // Shows the main form as the run starts: no other window to come in
    // front of.
    void showMain();

    QPushButton *button(const TButton &control) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TForm &m_form;
    std::vector<std::pair<const TButton *, QPushButton *>> m_buttons;
    std::unique_ptr<FramePlacement> m_placement;
};

} // namespace forms::qt
