#pragma once
// Small picture files of every kind the viewer reads, made by the tests that need them.

#include "gif/gif_builder.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <algorithm>

namespace orbelin::testing {

// An 8-bit one-plane RLE PCX of one colour (palette entry 1): a 128-byte header, then per
// row runs of at most 63 bytes (two bytes a run), the 0x0C marker and the 768-byte palette.
inline QByteArray onePlanePcx(int w, int h, QColor colour = QColor(200, 0, 0)) {
    QByteArray f(128, '\0');
    auto put16 = [&](int at, int v) {
        f[at] = char(v & 0xFF);
        f[at + 1] = char(v >> 8);
    };
    f[0] = 10; // maker
    f[1] = 5;  // version
    f[2] = 1;  // RLE
    f[3] = 8;  // bits per pixel
    put16(8, w - 1);
    put16(10, h - 1);
    put16(12, 72);
    put16(14, 72);
    f[65] = 1; // planes
    const int bpl = w + (w & 1);
    put16(66, bpl);
    for (int y = 0; y < h; ++y)
        for (int left = bpl; left > 0; left -= 63) {
            f.append(char(0xC0 | std::min(left, 63)));
            f.append(char(1));
        }
    f.append(char(0x0C));
    QByteArray palette(768, '\0');
    palette[3] = char(colour.red());
    palette[4] = char(colour.green());
    palette[5] = char(colour.blue());
    return f + palette;
}

// An 8-bit one-plane RLE PCX of a picture of at most 256 colours, every byte a run of one.
inline QByteArray indexedPcx(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_Indexed8, Qt::AvoidDither);
    const int w = image.width(), h = image.height();
    QByteArray f = onePlanePcx(w, 1).left(128);
    f[10] = char((h - 1) & 0xFF);
    f[11] = char((h - 1) >> 8);
    const int bpl = w + (w & 1);
    for (int y = 0; y < h; ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < bpl; ++x) {
            f.append(char(0xC1));
            f.append(char(x < w ? row[x] : 0));
        }
    }
    f.append(char(0x0C));
    QByteArray palette(768, '\0');
    const QList<QRgb> colours = image.colorTable();
    for (int i = 0; i < colours.size() && i < 256; ++i) {
        palette[3 * i] = char(qRed(colours[i]));
        palette[3 * i + 1] = char(qGreen(colours[i]));
        palette[3 * i + 2] = char(qBlue(colours[i]));
    }
    return f + palette;
}

// A GIF of `frames` frames of w x h, with a global table of 2^tableBits grey entries; frame i
// is filled with entry i modulo the table.
inline QByteArray animatedGif(int w, int h, int frames, int tableBits = 2) {
    GifBuilder gif;
    gif.Header(w, h, tableBits).Loop(0);
    for (int i = 0; i < frames; ++i) {
        gif.Control(0, 10);
        gif.Image(w, h, Bytes(std::size_t(w) * h, std::uint8_t(i % (1 << tableBits))),
                  std::max(2, tableBits));
    }
    gif.Trailer();
    return QByteArray(reinterpret_cast<const char*>(gif.out.data()), qsizetype(gif.out.size()));
}

// A JPEG written by Qt's own writer: colour, or one grey channel.
inline QByteArray jpegBytes(int w, int h, bool grey = false) {
    QImage image(w, h, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace orbelin::testing
