#pragma once
// Photos stored turned, as cameras write them: a picture of 2 x 3 cells with a colour of its
// own in each corner, and the EXIF block (APP1) that says how to turn it upright.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace orbelin::testing {

struct NamedColour {
    const char* name;
    QRgb rgb;
};
// The stored picture's corners in reading order (top left, top right, bottom left, bottom
// right), then the two middle cells.
inline constexpr std::array<NamedColour, 5> kCellColours{{{"red", 0xffd01010},
                                                          {"green", 0xff10c010},
                                                          {"blue", 0xff1010d0},
                                                          {"yellow", 0xffe0e010},
                                                          {"white", 0xffffffff}}};

// The upright corners, in reading order, of the picture stored with orientation 1 to 8.
inline QStringList uprightCorners(int orientation) {
    static const char* const corners[9][4] = {
        {},
        {"red", "green", "blue", "yellow"}, // as stored
        {"green", "red", "yellow", "blue"}, // mirrored left to right
        {"yellow", "blue", "green", "red"}, // half a turn
        {"blue", "yellow", "red", "green"}, // mirrored top to bottom
        {"red", "blue", "green", "yellow"}, // mirrored about the diagonal
        {"blue", "red", "yellow", "green"}, // a quarter turn clockwise
        {"yellow", "green", "blue", "red"}, // mirrored about the other diagonal
        {"green", "yellow", "red", "blue"}, // a quarter turn anticlockwise
    };
    QStringList names;
    for (const char* c : corners[orientation >= 1 && orientation <= 8 ? orientation : 1])
        names << c;
    return names;
}

// 2 cells across, 3 down, each cell x cell pixels.
inline QImage cornerPicture(int cell) {
    QImage image(2 * cell, 3 * cell, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int column = x / cell, row = y / cell;
            const int index = row == 1 ? 4 : (row == 2 ? 2 : 0) + column;
            image.setPixel(x, y, kCellColours[std::size_t(index)].rgb);
        }
    return image;
}

// The name of the cell colour nearest to c.
inline QString nearestCellColour(QRgb c) {
    QString best;
    int bestDistance = 1 << 30;
    for (const NamedColour& n : kCellColours) {
        const int d = std::abs(qRed(c) - qRed(n.rgb)) + std::abs(qGreen(c) - qGreen(n.rgb)) +
                      std::abs(qBlue(c) - qBlue(n.rgb));
        if (d < bestDistance) bestDistance = d, best = QString::fromLatin1(n.name);
    }
    return best;
}

// The colours at the middle of the four corner cells of `area` in image (the whole image by
// default): 2 cells across and 3 down, or 3 across and 2 down when area is wider than high.
inline QStringList cornerColours(const QImage& image, QRect area = {}) {
    if (area.isNull()) area = image.rect();
    const bool wide = area.width() > area.height();
    const double cw = double(area.width()) / (wide ? 3 : 2);
    const double ch = double(area.height()) / (wide ? 2 : 3);
    const auto at = [&](double x, double y) {
        return nearestCellColour(image.pixel(area.x() + int(x), area.y() + int(y)));
    };
    const double right = area.width() - cw / 2, bottom = area.height() - ch / 2;
    return {at(cw / 2, ch / 2), at(right, ch / 2), at(cw / 2, bottom), at(right, bottom)};
}

// An APP1 payload: "Exif\0\0", a TIFF header, and a first directory of one entry, the
// orientation (tag 0x0112, type 3 SHORT, count 1, the value in the entry itself).
inline QByteArray exifOrientation(int value, bool bigEndian = false, int type = 3) {
    QByteArray b("Exif\0\0", 6);
    const auto put16 = [&](int v) {
        if (bigEndian)
            b += char(v >> 8), b += char(v & 0xFF);
        else
            b += char(v & 0xFF), b += char(v >> 8);
    };
    const auto put32 = [&](std::uint32_t v) {
        if (bigEndian)
            put16(int(v >> 16)), put16(int(v & 0xFFFF));
        else
            put16(int(v & 0xFFFF)), put16(int(v >> 16));
    };
    b += bigEndian ? "MM" : "II";
    put16(42);
    put32(8); // the first directory follows the header
    put16(1); // one entry
    put16(0x0112);
    put16(type);
    put32(1);
    put16(value);
    put16(0);
    put32(0); // no second directory
    return b;
}

// The JPEG with an APP1 segment holding payload right after its start marker.
inline QByteArray withApp1(const QByteArray& jpeg, const QByteArray& payload) {
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// The corner picture (cells of `cell` pixels) written by Qt's JPEG writer, stored so that
// turning it by `orientation` shows the corners uprightCorners(orientation) names, with
// the EXIF block given (by default one that stores `orientation`).
inline QByteArray orientedJpeg(int orientation, int cell = 16, QByteArray exif = {}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    cornerPicture(cell).save(&buffer, "JPEG", 95);
    return withApp1(bytes, exif.isNull() ? exifOrientation(orientation) : exif);
}

} // namespace orbelin::testing
