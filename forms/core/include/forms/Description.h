#pragma once

// The form layer's reader of window descriptions, shared by every backend.
//
// A description is written as a Qt Designer file (res/TFormN.ui) and turned
// at build time (tools/compile_description.py) into a compact text built into
// the executable. One line a record, fields separated by tabs, values with
// "\\", "\t" and "\n" escaped:
//
//     FORM<TAB>1<TAB><source file>
//     O<TAB><line><TAB><class><TAB><name>      an object; its properties and
//     P<TAB><line><TAB><property><TAB><value>  child objects follow, up to
//     E                                        its end
//
// Lines are those of the source file, so that errors point at what to edit.

#include "forms/Forms.h"

#include <string_view>

namespace forms {

// Builds form from a compiled description: sets the form's own properties,
// creates its controls, stores each in the published field of the same name
// and binds each OnClick to the published handler of that name. Anything
// that does not resolve raises EReadError naming the source file and line,
// the control and the name.
void readDescription(TForm &form, const FormClass &formClass, std::string_view description);

} // namespace forms
