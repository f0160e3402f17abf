/*
 * Works out a PNG's stored depth from its first bytes and puts it over the one Qt reports, leaving
 * Qt's figure when the bytes do not fit.
 */
#include "graphics/png_depth.h"

namespace orbelin {

std::optional<int> PngStoredBitsPerPixel(const QByteArray& data) {
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // Signature, chunk length and type take 16 bytes, width and height 8 more, so depth is byte 24
    // and colour type byte 25.
    if (data.size() < 26 || !data.startsWith(QByteArray(signature, 8)) || data.mid(12, 4) != "IHDR")
        return std::nullopt;
    const int depth = quint8(data[24]);
    int channels = 0;
    switch (quint8(data[25])) {
    case 0: // grey
    case 3: // palette indices
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4: // grey and alpha
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    return depth * channels;
}

PngGraphic::PngGraphic(FrameTimerFactory timers) : QtImageGraphic("png", std::move(timers)) {}

PictureHeader PngGraphic::ReadHeader(const QByteArray& data) {
    PictureHeader header = QtImageGraphic::ReadHeader(data);
    if (const std::optional<int> bits = PngStoredBitsPerPixel(data)) header.bitsPerPixel = *bits;
    return header;
}

} // namespace orbelin
