#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>

// Text with value semantics: copies are independent and the storage goes
// when the last holder lets go.
using String = QString;

// Every sender passed to an event handler is one of these.
using TObject = QObject;

// Raised when a form cannot be built from its description. The message names
// the description file, the control and the offending name.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
