#pragma once

// The Qt widgets behind the layer's objects, for tests that look at what the
// Qt backend made of a form. The program itself never needs them.

class QIcon;
class QPushButton;
class QWidget;
class TButton;
class TForm;

namespace forms::qt {

// The form's window, or null before the form has been created.
QWidget *widget(const TForm &form);
QPushButton *widget(const TButton &button);
// MAINICON, as every form shows it.
const QIcon &applicationIcon();

} // namespace forms::qt
