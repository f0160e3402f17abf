/*
 * Parses and checks a Windows or OS/2 bitmap's headers, then turns its stored rows into palette
 * indices or 32-bit pixels. ReadBmpHeader must run first: the BmpHeader it fills carries the
 * offsets, masks and table that the colour and decoding functions rely on without checking again.
 * DecodeBmpRows picks the path: fixed-stride rows are read in chunks and unpacked or converted,
 * run-length data goes through RleDecoder. Both paths push rows into a BmpRowSink, which copies
 * them into a QImage or feeds an AreaShrinker. ReadBmpColour is separate and works from the same
 * header and source.
 */
#include "graphics/bmp_reader.h"

#include "core/errors.h"
#include "graphics/area_shrink.h"
#include "graphics/graphics.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace orbelin {
namespace {

// The info header starts here, and an embedded profile's stored offset is counted from here too.
constexpr qint64 kFileHeaderBytes = 14;
// Uncompressed rows are read this many bytes at a time, so a large file is never held whole.
constexpr qint64 kChunkBytes = qint64(1) << 20;

enum : std::uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiAlphaBitfields = 6,
};

// The header sizes we read: OS/2 1.x (core), INFO, V2, V3, OS/2 2.x, V4, V5.
constexpr int kCoreHeader = 12;
// The one size for which bit-field masks lie after the header and push the colour table back.
constexpr int kInfoHeader = 40;
constexpr int kOs2Header = 64;
constexpr int kV4Header = 108;
constexpr int kV5Header = 124;

// bV5CSType: calibrated RGB is 0, the others four letters read as a number.
enum : std::uint32_t {
    kCalibratedRgb = 0,
    kSrgbSpace = 0x73524742,    // 'sRGB'
    kWindowsSpace = 0x57696E20, // 'Win '
    kLinkedProfile = 0x4C494E4B,
    kEmbeddedProfile = 0x4D424544,
};

// Little-endian, whatever the host. The uchar cast stops bytes of 0x80 and above from
// sign-extending into the upper bits. Bounds are the caller's duty: bytes 36 04 (hex) give 0x0436
// = 1078.
std::uint32_t u16(QByteArrayView b, qint64 at) {
    return std::uint32_t(uchar(b[at])) | std::uint32_t(uchar(b[at + 1])) << 8;
}

std::uint32_t u32(QByteArrayView b, qint64 at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

[[noreturn]] void fail(const std::string& text) {
    throw PictureError(text);
}

// Sizes must match exactly, because ReadBmpHeader uses the size to decide which fixed field
// offsets exist.
bool knownHeaderSize(std::uint32_t size) {
    switch (size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

// Ties each coding to its depth, so later code may take Rle8 as 8-bit and Rle4 as 4-bit without
// looking again.
void checkCompression(std::uint32_t compression, int bits, std::uint32_t headerSize) {
    const auto unsupported = [&] {
        fail("Unsupported BMP compression (" + std::to_string(compression) + " at " +
             std::to_string(bits) + " bits per pixel)");
    };
    switch (compression) {
    case kBiRgb:
        return;
    case kBiRle8:
        if (bits != 8) unsupported();
        return;
    case kBiRle4:
        if (bits != 4) unsupported();
        return;
    case kBiBitfields:
    case kBiAlphaBitfields:
        // OS/2 2.x headers use 3 and 4 for Huffman and RLE24 coding, which we do not read.
        if ((bits != 16 && bits != 32) || headerSize == kOs2Header) unsupported();
        return;
    default:
        unsupported();
    }
}

// A channel of a bit-field pixel: the mask's place and width.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;

    // For 0x07E0 there are 5 zeros below and 21 above, so shift is 5 and width is 32 - 5 - 21 = 6.
    // A zero mask leaves early because countr_zero(0) is 32, which would be an invalid shift.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        width = 32 - shift - std::countl_zero(m);
    }
    // Gives 0 to 255. Six bits 0x3F become 0xFC; ten bits 0x3FF lose the lowest two and become
    // 0xFF. An absent channel reads as 0.
    std::uint32_t Value(std::uint32_t pixel) const {
        if (width == 0) return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        // Narrow channels are shifted up, as Qt's reader does (5 bits 0x1F make 0xF8).
        return width <= 8 ? v << (8 - width) : v >> (width - 8);
    }
};

// With a count of 3 the alpha mask keeps its zero, which later means no alpha. The caller has
// checked that head reaches this far.
void readMasks(BmpHeader& h, QByteArrayView head, qint64 at, int count) {
    for (int i = 0; i < count; ++i)
        h.masks[i] = u32(head, at + 4 * i);
}

// The colour space of a V4 or V5 header; a type we do not know is sRGB.
void readColourSpace(BmpHeader& h, QByteArrayView head, qint64 info, std::uint32_t headerSize) {
    // Needs a header of at least 108 bytes: the endpoints take bytes 60 to 95 and the gammas 96 to
    // 107.
    const std::uint32_t type = u32(head, info + 56);
    // As examples, 0x40000000 is an endpoint of 1.0 and 0x00023333 a gamma of about 2.2.
    if (type == kCalibratedRgb) {
        // CIEXYZ triples in 2.30 fixed point, gammas in 16.16.
        for (int i = 0; i < 9; ++i)
            h.endpoints[i / 3][i % 3] = double(u32(head, info + 60 + 4 * i)) / (1 << 30);
        for (int i = 0; i < 3; ++i)
            h.gammas[i] = double(u32(head, info + 96 + 4 * i)) / 65536.0;
        h.colourSpace = BmpColourSpace::Calibrated;
    } else if (type == kLinkedProfile) {
        h.colourSpace = BmpColourSpace::Linked;
    } else if (type == kEmbeddedProfile && headerSize >= kV5Header) {
        h.colourSpace = BmpColourSpace::Embedded;
        // Made into a position in the file by adding the 14 bytes before the info header. The sum
        // is 64-bit and can't wrap; whether it lies inside the file is checked in ReadBmpColour.
        h.profileOffset = kFileHeaderBytes + qint64(u32(head, info + 112));
        h.profileSize = qint64(u32(head, info + 116));
    }
}

// The layout when the file gives no masks: 5-5-5 for 16 bits, one byte per channel for 32. Alpha
// is left alone.
void defaultMasks(BmpHeader& h) {
    if (h.bitsPerPixel == 16) {
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else {
        h.masks[0] = 0xFF0000;
        h.masks[1] = 0x00FF00;
        h.masks[2] = 0x0000FF;
    }
}

} // namespace

BmpHeader ReadBmpHeader(QByteArrayView head, qint64 fileSize) {
    if (head.size() < 2 || head[0] != 'B' || head[1] != 'M')
        throw WrongFormatError("Not a BMP file");
    // Every later read from head is bounded by this. The extra 4 bytes asked for next are the
    // header's own size field.
    const qint64 have = std::min<qint64>(head.size(), fileSize);
    if (have < kFileHeaderBytes + 4) fail("BMP header cut");
    const std::uint32_t offBits = u32(head, 10);
    const std::uint32_t headerSize = u32(head, kFileHeaderBytes);
    if (!knownHeaderSize(headerSize))
        fail("Unsupported BMP header size (" + std::to_string(headerSize) + ")");
    // From here the fixed fields can be read freely. The smallest header in the longer branch has
    // 40 bytes, and the last field read there ends at byte 36.
    if (have < kFileHeaderBytes + headerSize) fail("BMP header cut");

    const qint64 info = kFileHeaderBytes;
    BmpHeader h;
    qint64 width = 0, height = 0;
    std::uint32_t planes = 0, compression = kBiRgb, coloursUsed = 0;
    // Core headers hold unsigned 16-bit sides, so they can't be top-down; the others hold signed
    // 32-bit ones.
    if (headerSize == kCoreHeader) {
        width = u16(head, info + 4);
        height = u16(head, info + 6);
        planes = u16(head, info + 8);
        h.bitsPerPixel = int(u16(head, info + 10));
    } else {
        width = qint32(u32(head, info + 4));
        height = qint32(u32(head, info + 8));
        planes = u16(head, info + 12);
        h.bitsPerPixel = int(u16(head, info + 14));
        compression = u32(head, info + 16);
        coloursUsed = u32(head, info + 32);
    }
    if (planes != 1) fail("Invalid BMP plane count (" + std::to_string(planes) + ")");
    // A negative height means the rows are stored from the top.
    h.topDown = height < 0;
    // Negated in 64 bits, so a stored -2147483648 becomes 2147483648 without overflow. The size
    // check then comes before both sides are narrowed to int.
    height = height < 0 ? -height : height;
    CheckPictureSize(width, height);
    h.width = int(width);
    h.height = int(height);

    const int bits = h.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        fail("Unsupported BMP bit depth (" + std::to_string(bits) + ")");
    // Leaves a core header with 1, 4, 8 or 24 bits.
    if (headerSize == kCoreHeader && bits > 8 && bits != 24)
        fail("Unsupported BMP bit depth (" + std::to_string(bits) + ")");
    checkCompression(compression, bits, headerSize);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes. Width is 64-bit here, which keeps the product from overflowing.
    h.stride = (width * bits + 31) / 32 * 4;

    // Masks follow a 40-byte header; the later ones hold them.
    qint64 tableAt = info + headerSize;
    if (bits == 16 || bits == 32) {
        // Set first, so masks read from the file simply replace them.
        defaultMasks(h);
        if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
            const int count = compression == kBiAlphaBitfields ? 4 : 3;
            if (headerSize == kInfoHeader) {
                if (have < tableAt + 4 * count) fail("BMP header cut");
                readMasks(h, head, tableAt, count);
                tableAt += 4 * count;
            } else {
                // The alpha mask sits at bytes 52 to 55, so a 52-byte header has only three. A
                // 64-byte header never gets here, as checkCompression refuses bit fields for it.
                readMasks(h, head, info + 40, headerSize >= 56 ? 4 : 3);
            }
            h.compression = BmpCompression::Bitfields;
        } else if (bits == 32 && headerSize >= 56 && headerSize != kOs2Header &&
                   u32(head, info + 52) == 0xFF000000) {
            // Uncoded 32-bit pixels have their colours in fixed places: only the spare byte
            // can be alpha.
            h.masks[3] = 0xFF000000;
        }
        // A channel as wide as the pixel leaves no room for the others.
        for (const std::uint32_t m : h.masks)
            if (m == 0xFFFFFFFF) fail("Unsupported BMP bit mask");
        // Taken once the masks are final; it decides both the premultiplying and the image format.
        h.alpha = h.masks[3] != 0;
    }
    if (headerSize >= kV4Header) readColourSpace(h, head, info, headerSize);
    if (compression == kBiRle8) h.compression = BmpCompression::Rle8;
    if (compression == kBiRle4) h.compression = BmpCompression::Rle4;

    qint64 tableEnd = tableAt;
    if (h.indexed()) {
        // At most 256, so a table that passes the check below fits h.colours.
        const std::uint32_t most = 1u << bits;
        if (coloursUsed > most)
            fail("Invalid BMP colour count (" + std::to_string(coloursUsed) + ")");
        const int entryBytes = headerSize == kCoreHeader ? 3 : 4;
        // Zero colours used stands for a full table.
        qint64 count = coloursUsed ? coloursUsed : most;
        // OS/2 files may hold fewer entries than the depth allows; the pixel offset tells.
        if (headerSize == kCoreHeader && offBits > tableAt)
            count = std::min<qint64>(count, (offBits - tableAt) / entryBytes);
        tableEnd = tableAt + count * entryBytes;
        if (have < tableEnd) fail("BMP colour table cut");
        h.colourCount = int(count);
        for (int i = 0; i < h.colourCount; ++i) {
            // Entries are stored blue, green, red; the fourth byte of the longer kind is ignored.
            const qint64 at = tableAt + qint64(i) * entryBytes;
            h.colours[std::size_t(i)] =
                qRgb(uchar(head[at + 2]), uchar(head[at + 1]), uchar(head[at]));
        }
    }
    // The array starts as zeros, which are transparent, so unused entries are set to opaque black.
    for (std::size_t i = std::size_t(h.colourCount); i < h.colours.size(); ++i)
        h.colours[i] = qRgb(0, 0, 0);
    // Rows never start inside the table: a 40-byte header with 256 colours ends at 14 + 40 + 1024
    // = 1078, and an offset of 0 becomes that.
    h.pixelOffset = std::max<qint64>(offBits, tableEnd);
    return h;
}

namespace {

// CIE xy of an XYZ triple; false for one of no light.
bool chromaticity(const double xyz[3], double xy[2]) {
    // XYZ of 0.9505, 1, 1.089 sums to 3.0395 and gives about x 0.3127, y 0.3290. The threshold
    // keeps the division away from zero.
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (!(sum > 1e-6)) return false;
    xy[0] = xyz[0] / sum;
    xy[1] = xyz[1] / sum;
    return xy[1] > 1e-6;
}

colour::PictureColour calibratedColour(const BmpHeader& h) {
    double primaries[3][2], white[2];
    // The white point is where all three channels are full, so the endpoints are added axis by
    // axis.
    const double sum[3] = {h.endpoints[0][0] + h.endpoints[1][0] + h.endpoints[2][0],
                           h.endpoints[0][1] + h.endpoints[1][1] + h.endpoints[2][1],
                           h.endpoints[0][2] + h.endpoints[1][2] + h.endpoints[2][2]};
    // Writers leave the space empty when they mean nothing by it.
    for (int i = 0; i < 3; ++i)
        if (!chromaticity(h.endpoints[i], primaries[i])) return colour::PictureColour::Srgb();
    if (!chromaticity(sum, white)) return colour::PictureColour::Srgb();
    // Exact comparison works because the three values come from integers by the same division. The
    // test for above zero also guards the reciprocal: 2.2 is passed on as about 0.4545.
    const double gamma = h.gammas[0];
    if (!(gamma > 0) || h.gammas[1] != gamma || h.gammas[2] != gamma)
        return colour::PictureColour::Srgb();
    const QByteArray built =
        colour::BuildRgbProfile(white, primaries[0], primaries[1], primaries[2], 1.0 / gamma);
    if (built.isEmpty())
        return colour::PictureColour::Ignored("calibrated colour space makes no profile");
    return colour::PictureColour::FromIcc(built);
}

} // namespace

colour::PictureColour ReadBmpColour(const BmpHeader& header, BmpSource& source) {
    switch (header.colourSpace) {
    case BmpColourSpace::Srgb:
        return colour::PictureColour::Srgb();
    case BmpColourSpace::Calibrated:
        return calibratedColour(header);
    case BmpColourSpace::Linked:
        // A path to a file somewhere: a picture never makes us open one.
        return colour::PictureColour::Ignored("linked profile not opened");
    case BmpColourSpace::Embedded:
        break;
    }
    if (header.profileSize <= 0) return colour::PictureColour::Ignored("embedded profile empty");
    // Checked before the buffer is allocated, so a header can't ask for up to 4 GB.
    if (header.profileSize > qint64(colour::kMaxProfileBytes))
        return colour::PictureColour::Ignored("profile too large");
    // Comparing with what is left after the offset avoids adding two file values; the first test
    // keeps that remainder from being negative.
    if (header.profileOffset > source.Size() ||
        header.profileSize > source.Size() - header.profileOffset)
        return colour::PictureColour::Ignored("profile outside the file");
    QByteArray bytes(qsizetype(header.profileSize), '\0');
    // A short read counts as failure, so a partly filled buffer is never parsed.
    if (source.ReadAt(header.profileOffset, bytes.data(), header.profileSize) != header.profileSize)
        return colour::PictureColour::Ignored("profile outside the file");
    return colour::PictureColour::FromIcc(bytes);
}

qint64 BmpMemorySource::ReadAt(qint64 offset, char* to, qint64 count) {
    if (offset < 0 || offset >= bytes_.size() || count <= 0) return 0;
    // Cut at the end: 20 bytes asked for at offset 90 of 100 give 10.
    const qint64 n = std::min(count, bytes_.size() - offset);
    std::memcpy(to, bytes_.data() + offset, std::size_t(n));
    return n;
}

namespace {

// Turns stored rows of 16, 24 and 32 bits into pixels.
class ColourConverter {
public:
    explicit ColourConverter(const BmpHeader& h)
        : h_(h), red_(h.masks[0]), green_(h.masks[1]), blue_(h.masks[2]), alpha_(h.masks[3]) {
        // The common byte order can skip the mask arithmetic. Pictures with alpha must not, since
        // that path forces every pixel opaque.
        plain32_ = h.bitsPerPixel == 32 && !h.alpha && h.masks[0] == 0xFF0000 &&
                   h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
    }

    // Reads one stored row and writes width pixels. Counting pixels, not bytes, leaves the row's
    // padding untouched.
    void Convert(const uchar* p, QRgb* out) const {
        const int w = h_.width;
        if (h_.bitsPerPixel == 24) {
            for (int x = 0; x < w; ++x, p += 3)
                out[x] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        } else if (plain32_) {
            for (int x = 0; x < w; ++x, p += 4)
                out[x] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        } else if (h_.bitsPerPixel == 32) {
            for (int x = 0; x < w; ++x, p += 4)
                out[x] = Pixel(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                               std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        } else {
            for (int x = 0; x < w; ++x, p += 2)
                out[x] = Pixel(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8);
        }
    }

private:
    // qRgb sets full alpha, so it is cleared before the real one goes in. Half-transparent red
    // 0x80FF0000 comes out as 0x80800000.
    QRgb Pixel(std::uint32_t v) const {
        const QRgb c = qRgb(int(red_.Value(v)), int(green_.Value(v)), int(blue_.Value(v)));
        if (!h_.alpha) return c;
        return qPremultiply((c & 0xFFFFFFu) | alpha_.Value(v) << 24);
    }

    const BmpHeader& h_;
    Channel red_, green_, blue_, alpha_;
    bool plain32_ = false;
};

// The leftmost pixel is in the highest bits: 1-bit pixel 10 is byte 1 shifted by 5, and 4-bit byte
// 0x3A gives 3, then 10.
void unpackIndices(const BmpHeader& h, const uchar* p, uchar* out) {
    if (h.bitsPerPixel == 1) {
        for (int x = 0; x < h.width; ++x)
            out[x] = (p[x >> 3] >> (7 - (x & 7))) & 1;
    } else { // 4
        for (int x = 0; x < h.width; ++x)
            out[x] = (x & 1) ? p[x >> 1] & 0x0F : p[x >> 1] >> 4;
    }
}

void decodeUncompressed(const BmpHeader& h, BmpSource& source, BmpRowSink& sink) {
    // A stride of 4000 gives 262 rows per chunk. A row longer than a chunk still gets one, and a
    // small picture takes no more than its height.
    const qint64 rowsPerChunk = std::clamp<qint64>(kChunkBytes / h.stride, 1, h.height);
    std::vector<char> chunk(std::size_t(rowsPerChunk * h.stride));
    std::vector<QRgb> pixels(h.indexed() ? 0 : std::size_t(h.width));
    std::vector<uchar> indices(h.indexed() && h.bitsPerPixel < 8 ? std::size_t(h.width) : 0);
    const ColourConverter convert(h);
    for (int row = 0; row < h.height;) {
        const int n = int(std::min<qint64>(rowsPerChunk, h.height - row));
        const qint64 want = n * h.stride;
        // A negative result is treated as nothing read, so the fill below covers the whole chunk.
        const qint64 got =
            std::max<qint64>(0, source.ReadAt(h.pixelOffset + row * h.stride, chunk.data(), want));
        // Rows beyond the end of the data are zeros.
        std::memset(chunk.data() + got, 0, std::size_t(want - got));
        // Row is advanced here, not in the outer loop, and counts rows in file order; pictureRow
        // turns it into a place in the picture.
        for (int i = 0; i < n; ++i, ++row) {
            const auto* p = reinterpret_cast<const uchar*>(chunk.data() + i * h.stride);
            const int y = h.pictureRow(row);
            if (h.bitsPerPixel == 8) {
                // Points straight into the chunk, which the next read overwrites, so a sink must
                // use the row during the call.
                sink.IndexedRow(y, p);
            } else if (h.indexed()) {
                unpackIndices(h, p, indices.data());
                sink.IndexedRow(y, indices.data());
            } else {
                convert.Convert(p, pixels.data());
                sink.ColourRow(y, pixels.data());
            }
        }
    }
}

// Run-length coded rows: pairs of a count and a value, or an escape (0) and its code: 0 ends
// the row, 1 ends the picture, 2 moves right and down, 3 and more start a literal run.
class RleDecoder {
public:
    RleDecoder(const BmpHeader& h, QByteArrayView data, BmpRowSink& sink)
        : h_(h), data_(data), sink_(sink), row_(std::size_t(h.width), 0) {}

    // Emits exactly height rows, however the data end: a stop code or cut data only leaves the
    // loop, and the rows still open are flushed after it.
    void Run() {
        const bool four = h_.compression == BmpCompression::Rle4;
        qint64 at = 0;
        while (row_number_ < h_.height && at + 2 <= data_.size()) {
            const int count = uchar(data_[at]);
            const uchar value = uchar(data_[at + 1]);
            at += 2;
            if (count > 0) {
                // In 4-bit data the two halves of the value alternate, high first: count 5 with
                // 0x3A paints 3, 10, 3, 10, 3.
                for (int i = 0; i < count && x_ < h_.width; ++i)
                    Put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
                continue;
            }
            if (value == 0) {
                EndRow();
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (at + 2 > data_.size()) break;
                const int right = uchar(data_[at]);
                const int down = uchar(data_[at + 1]);
                at += 2;
                // EndRow sets x_ back to 0, so the column is kept first. From column 10, a move of
                // 5 right and 2 down hands over two rows and goes on at column 15.
                const int column = x_;
                for (int i = 0; i < down && row_number_ < h_.height; ++i)
                    EndRow();
                x_ = std::min(h_.width, column + right);
            } else {
                // Five 4-bit pixels take 3 bytes, and with padding 4.
                const int bytes = four ? (value + 1) / 2 : value;
                for (int i = 0; i < value && x_ < h_.width; ++i) {
                    const qint64 byteAt = at + (four ? i / 2 : i);
                    if (byteAt >= data_.size()) break;
                    const uchar b = uchar(data_[byteAt]);
                    Put(four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
                }
                // Skips the whole run even when the row's edge cut it short, or the leftover
                // pixels would be read as codes. Passing the end of the data just stops the loop.
                at += bytes + (bytes & 1); // literal runs end on a 16-bit boundary
            }
        }
        while (row_number_ < h_.height)
            EndRow();
    }

private:
    // Does no bounds check; callers test x_ against the width first.
    void Put(uchar index) { row_[std::size_t(x_++)] = index; }
    // The row is cleared after it is handed over, so pixels that a move or an early row end skips
    // come out as index 0.
    void EndRow() {
        sink_.IndexedRow(h_.pictureRow(row_number_), row_.data());
        std::fill(row_.begin(), row_.end(), uchar(0));
        ++row_number_;
        x_ = 0;
    }

    const BmpHeader& h_;
    QByteArrayView data_;
    BmpRowSink& sink_;
    std::vector<uchar> row_;
    int row_number_ = 0;
    int x_ = 0;
};

// Copies width entries per row, so the image must have 4 bytes per pixel for colour rows and 1 for
// indexed ones. DecodeBmp picks the format to match.
class ImageSink : public BmpRowSink {
public:
    explicit ImageSink(QImage& image) : image_(image) {}
    void ColourRow(int y, const QRgb* pixels) override {
        std::memcpy(image_.scanLine(y), pixels, std::size_t(image_.width()) * 4);
    }
    void IndexedRow(int y, const uchar* indices) override {
        std::memcpy(image_.scanLine(y), indices, std::size_t(image_.width()));
    }

private:
    QImage& image_;
};

// Looks indices up in colours_, which needs 256 entries, because a stored 8-bit index can have any
// value. Both the table and the shrinker must outlive the sink.
class ShrinkSink : public BmpRowSink {
public:
    ShrinkSink(AreaShrinker& shrinker, const QRgb* colours)
        : shrinker_(shrinker), colours_(colours) {}
    void ColourRow(int y, const QRgb* pixels) override { shrinker_.addRow(y, pixels); }
    void IndexedRow(int y, const uchar* indices) override {
        shrinker_.addRow(y, indices, colours_);
    }

private:
    AreaShrinker& shrinker_;
    const QRgb* colours_;
};

} // namespace

void DecodeBmpRows(const BmpHeader& header, BmpSource& source, BmpRowSink& sink) {
    if (!header.compressed()) {
        decodeUncompressed(header, source, sink);
        return;
    }
    // Run-length rows have no fixed size, so their place can't be computed and the data are taken
    // as one block.
    QByteArrayView data = source.Bytes();
    std::vector<char> read;
    if (data.isNull()) {
        // Sized for everything from the pixel offset to the file's end, then trimmed to what was
        // really read. An offset past the end gives no bytes, and the decoder then emits rows of
        // zeros.
        read.resize(std::size_t(std::max<qint64>(0, source.Size() - header.pixelOffset)));
        read.resize(std::size_t(std::max<qint64>(
            0, source.ReadAt(header.pixelOffset, read.data(), qint64(read.size())))));
        data = QByteArrayView(read.data(), qsizetype(read.size()));
    } else {
        data =
            header.pixelOffset < data.size() ? data.sliced(header.pixelOffset) : QByteArrayView();
    }
    RleDecoder(header, data, sink).Run();
}

QImage DecodeBmp(const BmpHeader& header, BmpSource& source) {
    const QImage::Format format = header.indexed() ? QImage::Format_Indexed8
                                  : header.alpha   ? QImage::Format_ARGB32_Premultiplied
                                                   : QImage::Format_RGB32;
    QImage image(header.width, header.height, format);
    // Tested before the table and rows are written, since a null image has no scan lines to copy
    // into.
    if (image.isNull()) return image;
    if (header.indexed()) {
        // A 4-bit file with 10 colours gets 16 entries, so that any index its pixels can hold is
        // in the table.
        const int size = std::max(header.colourCount, 1 << header.bitsPerPixel);
        image.setColorTable(QList<QRgb>(header.colours.begin(), header.colours.begin() + size));
    }
    ImageSink sink(image);
    DecodeBmpRows(header, source, sink);
    return image;
}

QImage DecodeBmpShrunk(const BmpHeader& header, BmpSource& source, QSize target) {
    // Rows reach the shrinker in file order, so y runs downwards from height - 1 for a bottom-up
    // picture. The result is taken only after the last row.
    AreaShrinker shrinker(QSize(header.width, header.height), target, header.alpha);
    ShrinkSink sink(shrinker, header.colours.data());
    DecodeBmpRows(header, source, sink);
    return shrinker.take();
}

} // namespace orbelin
