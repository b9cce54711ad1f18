/*
 * Turns an icon file into a QIcon, trying a small palette decoder before Qt's reader. The decoder
 * checks the directory, bitmap header and total length before it touches a pixel. A null image is
 * its one signal for malformed and unsupported data alike, and readIcon then starts again from the
 * path.
 */
#include "IconReader.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

namespace forms::qt {

namespace {

// Neither this nor u32 checks bounds: the caller must know the bytes exist.
quint16 u16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// The first image of an .ico whose pixels index a palette; a null image if
// the file is anything else.
QImage decodePaletteIcon(const QByteArray &data)
{
    constexpr qsizetype directorySize = 6, entrySize = 16, headerSize = 40;
    if (data.size() < directorySize + entrySize || u16(data, 0) != 0 || u16(data, 2) != 1 || u16(data, 4) < 1)
        return {};
    const qsizetype offset = u32(data, directorySize + 12);
    if (offset < 0 || offset + headerSize > data.size() || u32(data, offset) != headerSize)
        return {};
    const qint32 width = qint32(u32(data, offset + 4));
    const qint32 height = qint32(u32(data, offset + 8)) / 2; // colour and mask, stacked
    const int bits = u16(data, offset + 14);
    const quint32 compression = u32(data, offset + 16);
    if (width <= 0 || width > 256 || height <= 0 || height > 256 || compression != 0
        || (bits != 1 && bits != 4 && bits != 8))
        return {};
    // Zero stands for a full palette: 16 colours at 4 bits.
    qsizetype colours = u32(data, offset + 32);
    if (colours == 0 || colours > (1 << bits))
        colours = 1 << bits;

    const qsizetype palette = offset + headerSize;
    // Rows are padded to 32-bit words: 20 pixels at 4 bits take 80 bits, so 12 bytes, and their
    // mask row takes 4.
    const qsizetype colourStride = ((width * bits + 31) / 32) * 4;
    const qsizetype maskStride = ((width + 31) / 32) * 4;
    const qsizetype pixels = palette + colours * 4;
    const qsizetype mask = pixels + colourStride * height;
    // The mask lies last, so this check covers palette and pixels too; the loop relies on it.
    if (mask + maskStride * height > data.size())
        return {};

    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const uchar *row = bytes + pixels + colourStride * (height - 1 - y);
        const uchar *maskRow = bytes + mask + maskStride * (height - 1 - y);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            // The leftmost pixel has the highest bits: at 4 bits, x = 3 is the low half of byte 1.
            const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
            const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
            // An index beyond a short palette would read pixel data as a colour.
            if (transparent || index >= colours) {
                out[x] = qRgba(0, 0, 0, 0);
            } else {
                const uchar *bgr = bytes + palette + index * 4;
                out[x] = qRgb(bgr[2], bgr[1], bgr[0]);
            }
        }
    }
    return image;
}

} // namespace

QIcon readIcon(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QImage image = decodePaletteIcon(file.readAll());
    if (image.isNull())
        return QIcon(path);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace forms::qt
