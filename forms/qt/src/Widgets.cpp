// What tests see of the Qt backend (testing/forms/qt/Widgets.h).

#include "forms/qt/Widgets.h"

#include "QtBackend.h"
#include "QtForm.h"

namespace forms::qt {

QWidget *widget(const TForm &form)
{
    return static_cast<QtForm *>(form.Peer());
}

QPushButton *widget(const TButton &button)
{
    auto *window = button.Owner ? static_cast<QtForm *>(button.Owner->Peer()) : nullptr;
    return window ? window->button(button) : nullptr;
}

const QIcon &applicationIcon()
{
    static const QIcon none;
    return QtBackend::instance() ? QtBackend::instance()->icon() : none;
}

} // namespace forms::qt
