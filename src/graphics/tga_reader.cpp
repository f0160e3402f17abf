/*
 * Turns TGA bytes into a 32-bit upright image and gives the background loader its header reader
 * and its decoder. ReadTgaHeader checks the fixed header and settles the pixel layout; DecodeTga
 * calls it first and relies on its checks when choosing byte counts. A Cursor then moves forward
 * through identification, colour map and pixels, so these must be taken in exactly that order. Bad
 * or short data end in a PictureError at whichever step meets them.
 */
#include "graphics/tga_reader.h"

#include <algorithm>
#include <cstdint>

namespace orbelin {
namespace {

constexpr int kHeaderBytes = 18;

// Low byte first, giving 0 to 65535. It checks no bounds, so both bytes must already be known to
// exist.
int word(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

// Reads forward through the data, refusing to run past its end.
struct Cursor {
    const unsigned char* at;
    const unsigned char* end;
    const unsigned char* take(std::size_t n) {
        // Compares with the bytes left before moving, so the pointer never passes the end. Taking
        // 0 bytes is valid and moves nothing.
        if (std::size_t(end - at) < n) throw PictureError("The TGA picture data end early");
        const unsigned char* p = at;
        at += n;
        return p;
    }
};

// One stored colour of 15, 16, 24 or 32 bits as ARGB. Writers rarely set the 16-bit
// colours' attribute bit as alpha, so it is ignored, as other viewers do.
QRgb colourOf(const unsigned char* p, int bits, bool alpha) {
    switch (bits) {
    case 15:
    case 16: {
        const int v = word(p);
        // Repeats the top three bits at the bottom so the full range is reached: 31 becomes 248 |
        // 7 = 255, and 16 becomes 128 | 4 = 132.
        const auto five = [](int c) { return (c << 3) | (c >> 2); };
        return qRgb(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    // Only 32 bits gets here, as ReadTgaHeader refuses other sizes. Bytes are stored blue, green,
    // red, alpha.
    default:
        return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
}

} // namespace

TgaHeader ReadTgaHeader(const QByteArray& data) {
    if (data.size() < kHeaderBytes) throw PictureError("Invalid TGA file: the header is short");
    const auto* h = reinterpret_cast<const unsigned char*>(data.constData());
    TgaHeader header;
    const int mapType = h[1];
    header.imageType = h[2];
    header.width = word(h + 12);
    header.height = word(h + 14);
    header.pixelDepth = h[16];
    // Bit 8 marks run-length encoding; without it types 9 to 11 become 1 to 3. Types 0 and 8 both
    // give base 0 and are refused.
    const int base = header.imageType & ~8;
    if (mapType > 1 || (header.imageType & ~(8 | 3)) != 0 || base == 0)
        throw PictureError("Invalid TGA file: unknown picture type");
    // With no alpha bits declared, a fourth byte is ignored and the picture is opaque.
    const int alphaBits = h[17] & 15;
    if (base == 1) {
        const int entry = h[7];
        if (mapType != 1 || (header.pixelDepth != 8 && header.pixelDepth != 16) ||
            (entry != 15 && entry != 16 && entry != 24 && entry != 32))
            throw PictureError("Invalid TGA file: unsupported colour map");
        header.mapEntryBits = entry;
        header.alpha = entry == 32 && alphaBits > 0;
    } else if (base == 2) {
        if (header.pixelDepth != 15 && header.pixelDepth != 16 && header.pixelDepth != 24 &&
            header.pixelDepth != 32)
            throw PictureError("Invalid TGA file: unsupported pixel depth");
        header.alpha = header.pixelDepth == 32 && alphaBits > 0;
    } else {
        if (header.pixelDepth != 8 && header.pixelDepth != 16)
            throw PictureError("Invalid TGA file: unsupported pixel depth");
        header.grey = true;
        header.alpha = header.pixelDepth == 16 && alphaBits > 0;
    }
    // A map the pixels do not use is skipped; its entries' size is all that counts.
    if (mapType == 1 && base != 1) header.mapEntryBits = h[7];
    CheckPictureSize(header.width, header.height);
    return header;
}

QImage DecodeTga(const QByteArray& data) {
    const TgaHeader header = ReadTgaHeader(data);
    const auto* h = reinterpret_cast<const unsigned char*>(data.constData());
    Cursor in{h + kHeaderBytes, h + data.size()};
    in.take(h[0]); // the picture's identification
    // The colour map, also where the picture does not use it: it stands before the pixels.
    std::vector<QRgb> map;
    const int mapFirst = word(h + 3), mapLength = word(h + 5);
    if (h[1] == 1) {
        // Rounds up to whole bytes: a 15-bit entry takes 2.
        const int entryBytes = (header.mapEntryBits + 7) / 8;
        const unsigned char* entries = in.take(std::size_t(mapLength) * entryBytes);
        if (header.imageType % 8 == 1) {
            map.resize(std::size_t(mapLength));
            for (int i = 0; i < mapLength; ++i)
                map[std::size_t(i)] =
                    colourOf(entries + i * entryBytes, header.mapEntryBits, header.alpha);
        }
    }
    const bool mapped = header.imageType % 8 == 1;
    const bool rle = header.imageType >= 9;
    const int pixelBytes = (header.pixelDepth + 7) / 8;
    const auto pixel = [&](const unsigned char* p) -> QRgb {
        if (mapped) {
            // The map's first entry stands for index mapFirst: with mapFirst 16, a stored 20 picks
            // map[4], and a stored 10 gives -6 and is refused.
            const int index = (pixelBytes == 1 ? p[0] : word(p)) - mapFirst;
            if (index < 0 || index >= int(map.size()))
                throw PictureError("Invalid TGA file: a colour outside its map");
            return map[std::size_t(index)];
        }
        if (header.grey) return qRgba(p[0], p[0], p[0], header.alpha ? p[1] : 255);
        return colourOf(p, header.pixelDepth, header.alpha);
    };

    QImage image(header.width, header.height,
                 header.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) throw PictureError("Not enough memory for the picture");
    // Unless this bit is set, the first stored row is the bottom one and goes to line height - 1.
    const bool fromTop = (h[17] & 0x20) != 0;
    const bool fromRight = (h[17] & 0x10) != 0;
    int runLeft = 0;  // pixels left in the current packet
    bool run = false; // a run repeats one pixel; a raw packet has them all
    QRgb runColour = 0;
    for (int row = 0; row < header.height; ++row) {
        auto* line =
            reinterpret_cast<QRgb*>(image.scanLine(fromTop ? row : header.height - 1 - row));
        for (int x = 0; x < header.width; ++x) {
            QRgb colour;
            if (!rle) {
                colour = pixel(in.take(std::size_t(pixelBytes)));
            } else {
                // Packets may run on from one row into the next.
                if (runLeft == 0) {
                    const int packet = *in.take(1);
                    run = (packet & 0x80) != 0;
                    // The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x03
                    // is 4 raw pixels. Counts go from 1 to 128, so runLeft is never 0 after a
                    // packet byte.
                    runLeft = (packet & 0x7F) + 1;
                    if (run) runColour = pixel(in.take(std::size_t(pixelBytes)));
                }
                colour = run ? runColour : pixel(in.take(std::size_t(pixelBytes)));
                --runLeft;
            }
            line[fromRight ? header.width - 1 - x : x] = colour;
        }
    }
    return image;
}

// A TGA gives a single frame, with a delay of 0 to keep both lists the same length.
TgaGraphic::TgaGraphic()
    : BackgroundGraphic(
          [](const QByteArray& data) {
              DecodedFrames decoded;
              decoded.frames.push_back(DecodeTga(data));
              decoded.delaysMs.push_back(0);
              return decoded;
          },
          {}) {}

// Reads no pixels, so data cut short after the header pass here and fail only in DecodeTga. For a
// colour-mapped picture the depth reported is the index's, such as 8, even when map entries have
// 24 bits.
PictureHeader TgaGraphic::ReadHeader(const QByteArray& data) {
    const TgaHeader tga = ReadTgaHeader(data);
    PictureHeader header;
    header.size = QSize(tga.width, tga.height);
    header.bitsPerPixel = tga.pixelDepth;
    return header;
}

} // namespace orbelin
