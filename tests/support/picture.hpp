// PNG bodies for loopback servers that serve icons and other pictures.
#pragma once

#include <QColor>
#include <QImage>
#include <string>

namespace velmora::testing {

// The PNG encoding of `picture`.
std::string png_bytes(const QImage& picture);

// A `side` x `side` PNG of one colour.
std::string png_picture(QColor color, int side);

}  // namespace velmora::testing
