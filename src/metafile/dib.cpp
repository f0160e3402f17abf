/*
 * Decodes device-independent bitmaps into ARGB32 images. DecodeDib reads the header, refuses what
 * Usable rejects, reads the colour table and passes the bits to Rasterise, which expands
 * run-length data through ExpandRle or converts plain rows through DecodeRow. The header has to be
 * read before the palette, because ReadHeader leaves the info reader at the colour table.
 * DecodePackedDib first asks DibInfoSize where the bits begin and then splits the span there. A
 * BadRecord raised on the way is turned into nullopt.
 */
#include "metafile/dib.h"

#include <algorithm>
#include <vector>

namespace orbelin::metafile {
namespace {

enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };
enum : std::uint32_t { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

struct DibHeader {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0, height = 0; // height < 0: top-down
    int bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    bool core = false;
};

// A 12-byte header has unsigned 16-bit sides and no compression or colour count, so those keep
// their defaults; other sizes below 40 are refused. On return the reader stands at the colour
// table.
DibHeader ReadHeader(Reader& r) {
    DibHeader h;
    h.headerSize = r.U32();
    if (h.headerSize == 12) {
        h.core = true;
        h.width = r.U16();
        h.height = r.U16();
        r.U16();
        h.bitCount = r.U16();
        return h;
    }
    if (h.headerSize < 40) throw BadRecord();
    h.width = r.S32();
    h.height = r.S32();
    r.U16();
    h.bitCount = r.U16();
    h.compression = r.U32();
    r.Skip(12); // image size, resolution
    h.colorsUsed = r.U32();
    r.U32();
    if (h.headerSize >= 52) {
        for (auto& m : h.masks)
            m = r.U32();
    }
    // Longer headers carry further fields, and this jump passes over them.
    r.Seek(h.headerSize);
    // A 40-byte header is followed by its three masks; from 52 bytes on they are part of the
    // header and have just been read.
    if (h.compression == BI_BITFIELDS && h.headerSize < 52) {
        for (auto& m : h.masks)
            m = r.U32();
    }
    return h;
}

bool Usable(const DibHeader& h) {
    const int b = h.bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
    if (h.compression == BI_RLE8 && b != 8) return false;
    if (h.compression == BI_RLE4 && b != 4) return false;
    if (h.compression == BI_BITFIELDS && b != 16 && b != 32) return false;
    if (h.compression > BI_BITFIELDS) return false;
    // The sides are 64-bit, so negating the lowest 32-bit height does not overflow.
    const std::int64_t height = h.height < 0 ? -h.height : h.height;
    return h.width > 0 && height > 0 && h.width <= kMaxDibSide && height <= kMaxDibSide &&
           h.width * height <= kMaxDibPixels;
}

std::uint32_t PaletteEntries(const DibHeader& h) {
    if (h.bitCount > 8) return 0;
    const std::uint32_t full = 1u << h.bitCount;
    return h.colorsUsed == 0 ? full : std::min(h.colorsUsed, full);
}

std::vector<QRgb> ReadPalette(Reader& r, const DibHeader& h, std::uint32_t usage) {
    // Sized for the full depth whatever the header declares, so a pixel index beyond a short
    // colour table finds black and stays inside the vector.
    std::vector<QRgb> palette(h.bitCount <= 8 ? (1u << h.bitCount) : 0, qRgb(0, 0, 0));
    const std::uint32_t n = PaletteEntries(h);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (usage == DIB_PAL_COLORS) {
            // Indices into a logical palette we do not keep: a grey ramp keeps shapes visible.
            const int v = r.U16() & 0xFF;
            palette[i] = qRgb(v, v, v);
        } else if (h.core) {
            const uchar* p = r.Bytes(3);
            palette[i] = qRgb(p[2], p[1], p[0]);
        } else {
            const uchar* p = r.Bytes(4);
            palette[i] = qRgb(p[2], p[1], p[0]);
        }
    }
    return palette;
}

// Expands a mask-selected field to 8 bits.
int MaskChannel(std::uint32_t v, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const std::uint32_t max = mask >> shift;
    // Scales with rounding: mask 0x7C00 and value 0x4000 give field 16 of at most 31, and (16 *
    // 255 + 15) / 31 = 132. The product is 64-bit because a wide mask times 255 would not fit in
    // 32 bits.
    return static_cast<int>((std::uint64_t((v & mask) >> shift) * 255 + max / 2) / max);
}

void DecodeRow(const uchar* src, const DibHeader& h, const std::vector<QRgb>& palette,
               bool keepAlpha, QRgb* dst) {
    const int w = static_cast<int>(h.width);
    const bool masked = h.compression == BI_BITFIELDS;
    for (int x = 0; x < w; ++x) {
        switch (h.bitCount) {
        case 1:
            // The leftmost pixel is the top bit: x = 10 reads byte 1 and shifts it right by 5.
            dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            break;
        case 8:
            dst[x] = palette[src[x]];
            break;
        case 16: {
            const std::uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
            if (masked)
                dst[x] = qRgb(MaskChannel(v, h.masks[0]), MaskChannel(v, h.masks[1]),
                              MaskChannel(v, h.masks[2]));
            else
                dst[x] = qRgb(MaskChannel(v, 0x7C00), MaskChannel(v, 0x3E0), MaskChannel(v, 0x1F));
            break;
        }
        case 24:
            dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            break;
        default: {
            const uchar* p = src + 4 * x;
            // The fourth byte is widened first, since shifting 128 or more left by 24 does not fit
            // a signed int.
            const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
            if (masked)
                dst[x] = qRgb(MaskChannel(v, h.masks[0]), MaskChannel(v, h.masks[1]),
                              MaskChannel(v, h.masks[2]));
            else
                dst[x] = keepAlpha ? qRgba(p[2], p[1], p[0], p[3]) : qRgb(p[2], p[1], p[0]);
        }
        }
    }
}

// Run-length bitmaps: every write is checked against the bitmap, so runs that overrun it
// are clipped; the rest stays index 0.
std::vector<uchar> ExpandRle(Reader bits, const DibHeader& h) {
    const int w = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height < 0 ? -h.height : h.height);
    std::vector<uchar> out(std::size_t(w) * height, 0);
    const bool four = h.compression == BI_RLE4;
    int x = 0, y = 0;
    // x moves on even when the pixel is clipped, so the position stays right for the rest of the
    // run.
    auto put = [&](int v) {
        if (x < w && y < height) out[std::size_t(y) * w + x] = static_cast<uchar>(v);
        ++x;
    };
    while (bits.Remaining() >= 2 && y < height) {
        const int count = bits.U8();
        const int value = bits.U8();
        if (count > 0) {
            // With four-bit pixels the two nibbles alternate: count 5 and value 0x3A give 3, 10,
            // 3, 10, 3.
            for (int i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (!bits.Has(2)) break;
            // Jumps right and on to later rows; the pixels passed over keep index 0.
            x += bits.U8();
            y += bits.U8();
        } else {
            // A literal run: five 4-bit pixels take three bytes, then one padding byte, as these
            // runs end on a 16-bit boundary.
            const int bytes = four ? (value + 1) / 2 : value;
            if (!bits.Has(std::uint64_t(bytes))) break;
            const uchar* p = bits.Bytes(std::uint64_t(bytes));
            for (int i = 0; i < value; ++i)
                put(four ? ((i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            if (bytes & 1) {
                if (!bits.Has(1)) break;
                bits.U8();
            }
        }
    }
    return out;
}

QImage Rasterise(Reader bits, const DibHeader& h, const std::vector<QRgb>& palette,
                 bool keepAlpha) {
    const int w = static_cast<int>(h.width);
    const bool topDown = h.height < 0;
    const int height = static_cast<int>(topDown ? -h.height : h.height);
    QImage image(w, height, QImage::Format_ARGB32);
    if (image.isNull()) throw BadRecord();
    if (h.compression == BI_RLE8 || h.compression == BI_RLE4) {
        const std::vector<uchar> indices = ExpandRle(bits, h);
        for (int y = 0; y < height; ++y) {
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(topDown ? y : height - 1 - y));
            for (int x = 0; x < w; ++x)
                dst[x] = palette[indices[std::size_t(y) * w + x]];
        }
        return image;
    }
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which round up to 128, or
    // 16 bytes.
    const std::uint64_t stride = ((std::uint64_t(w) * h.bitCount + 31) / 32) * 4;
    // Checked once for the whole bitmap, because DecodeRow reads through a raw pointer with no
    // bounds of its own.
    if (stride * std::uint64_t(height) > bits.Size()) throw BadRecord();
    for (int y = 0; y < height; ++y) {
        const uchar* src = bits.Data() + stride * std::uint64_t(y);
        DecodeRow(src, h, palette, keepAlpha,
                  reinterpret_cast<QRgb*>(image.scanLine(topDown ? y : height - 1 - y)));
    }
    return image;
}

} // namespace

std::optional<std::uint64_t> DibInfoSize(Reader info, std::uint32_t usage) {
    try {
        DibHeader h = ReadHeader(info);
        std::uint64_t size = info.Pos();
        const std::uint64_t entry = usage == DIB_PAL_COLORS ? 2 : (h.core ? 3 : 4);
        // Above 8 bits per pixel the table is not used for decoding, but its declared entries
        // still push the bits back. A 40-byte header with 8-bit pixels and no colour count gives
        // 40 + 256 * 4 = 1064.
        size += std::uint64_t(h.bitCount <= 8 ? PaletteEntries(h) : h.colorsUsed) * entry;
        if (size > info.Size()) return std::nullopt;
        return size;
    } catch (const BadRecord&) {
        return std::nullopt;
    }
}

std::optional<QImage> DecodeDib(Reader info, Reader bits, std::uint32_t usage, bool keepAlpha) {
    try {
        const DibHeader h = ReadHeader(info);
        // Limits depth and pixel count before the palette and image are allocated from them.
        if (!Usable(h)) return std::nullopt;
        const std::vector<QRgb> palette = ReadPalette(info, h, usage);
        return Rasterise(bits, h, palette, keepAlpha);
    } catch (const BadRecord&) {
        return std::nullopt;
    }
}

std::optional<QImage> DecodePackedDib(Reader packed, std::uint32_t usage) {
    const std::optional<std::uint64_t> infoSize = DibInfoSize(packed, usage);
    if (!infoSize) return std::nullopt;
    return DecodeDib(packed.Sub(0, *infoSize), packed.Sub(*infoSize, packed.Size() - *infoSize),
                     usage);
}

} // namespace orbelin::metafile
