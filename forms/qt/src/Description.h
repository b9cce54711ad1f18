#pragma once

class TForm;

// Builds a form from its Designer description, the resource
// ":/forms/<class name>.ui": sets the form's own properties, creates its
// controls, stores each in the form's published field of the same name and
// binds each OnClick to the form's published handler of that name. Anything
// that does not resolve raises EReadError naming the file, the control and
// the name.
void readDescription(TForm &form);
