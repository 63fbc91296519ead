/*
 * Encodes a QImage as PNG in memory, through a QBuffer that writes into a byte array, and returns
 * the bytes as a string.
 */
#include "picture.hpp"

#include <QBuffer>
#include <QByteArray>

namespace velmora::testing {

std::string png_bytes(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string png_picture(QColor color, int side) {
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(color);
    return png_bytes(picture);
}

}  // namespace velmora::testing
