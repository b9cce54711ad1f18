#pragma once

#include <QIcon>
#include <QString>

namespace forms::qt {

// Reads an icon resource. The first image of a Windows icon with a colour
// palette (1, 4 or 8 bits a pixel) is decoded here; anything else goes to
// Qt's image reader. Decoding the common small icon directly saves loading
// an image-format plugin at start-up.
QIcon readIcon(const QString &path);

} // namespace forms::qt
