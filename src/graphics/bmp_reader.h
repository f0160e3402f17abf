#pragma once
// Our BMP reader. The headers are read and checked on their own, before anything is allocated;
// the rows are then decoded in the order the file stores them and handed to a sink one at a
// time, so a caller may shrink them as they come instead of holding the whole picture.
//
// Deliberate behaviours on malformed files (the tests in tests/graphics/bmp_reader_test.cpp
// hold them):
// - rows the data do not reach (a cut file, an offset beyond the end) are zeros: index 0, or
//   black; a pixel offset that points into the headers means the rows follow the colour table;
// - an index beyond the colour table is opaque black;
// - RLE runs are cut at the row end, a delta beyond the picture ends it, pixels no run reaches
//   are index 0;
// - a mask channel of up to 8 bits is widened by shifting (5 bits 0x1F make 0xF8), a wider one
//   keeps its top 8 bits; a mask of all 32 bits is refused;
// - a 32-bit picture has alpha only where the header gives an alpha mask (V3 and later, or
//   BI_ALPHABITFIELDS), uncoded ones only when that mask is the spare byte 0xFF000000; an
//   alpha channel that is zero everywhere stays transparent, as Qt shows it;
// - an OS/2 1.x colour table holds as many entries as fit before the pixel offset;
// - an embedded profile (V5 'MBED') outside the file, empty or beyond kMaxProfileBytes leaves
//   the picture sRGB with the reason; a linked one ('LINK', a path) is never opened: sRGB, and
//   the reason says so; calibrated RGB (V4, V5) with three equal gammas is built into a
//   profile, without them it is sRGB.

#include "colour/picture_colour.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <array>
#include <cstdint>

namespace orbelin {

enum class BmpCompression { None, Rle8, Rle4, Bitfields };

// What a V4 or V5 header says of the colours (bV5CSType); sRGB for older headers.
enum class BmpColourSpace { Srgb, Calibrated, Embedded, Linked };

struct BmpHeader {
    int width = 0;
    int height = 0; // rows, whichever way they are stored
    bool topDown = false;
    int bitsPerPixel = 0; // as stored: 1, 4, 8, 16, 24 or 32
    BmpCompression compression = BmpCompression::None;
    std::uint32_t masks[4] = {};     // red, green, blue, alpha: 16 and 32 bits per pixel
    bool alpha = false;              // the pixels carry alpha
    int colourCount = 0;             // entries the file's colour table has
    std::array<QRgb, 256> colours{}; // the table, opaque; black beyond colourCount
    qint64 pixelOffset = 0;          // where the pixel data start in the file
    qint64 stride = 0;               // bytes one stored row takes, uncompressed
    BmpColourSpace colourSpace = BmpColourSpace::Srgb;
    double endpoints[3][3] = {}; // calibrated: red, green and blue as CIE XYZ
    double gammas[3] = {};       // calibrated: each channel's gamma
    qint64 profileOffset = 0;    // embedded: where the profile starts in the file
    qint64 profileSize = 0;

    bool indexed() const { return bitsPerPixel <= 8; }
    bool compressed() const {
        return compression == BmpCompression::Rle8 || compression == BmpCompression::Rle4;
    }
    // The storage row at `row` (0 = first in the file) as a picture row (0 = top).
    int pictureRow(int row) const { return topDown ? row : height - 1 - row; }
};

// No BMP header, with masks and a full colour table, is longer than this.
inline constexpr qint64 kBmpHeadBytes = 14 + 124 + 16 + 256 * 4;

// Reads and checks the headers from the first bytes of a file of fileSize bytes (at least
// kBmpHeadBytes of them when the file has that many). Raises WrongFormatError when the bytes
// do not start with "BM", PictureError for a header that cannot be shown (CheckPictureSize
// included).
BmpHeader ReadBmpHeader(QByteArrayView head, qint64 fileSize);

class BmpSource;

// What the picture's colours mean: the embedded profile read from source (checked against the
// file's size first), a calibrated space built into a profile, or sRGB; Ignored with the
// reason when the profile cannot be used or is linked.
colour::PictureColour ReadBmpColour(const BmpHeader& header, BmpSource& source);

// Where the pixel data are read from: bytes in memory or a file kept open.
class BmpSource {
public:
    virtual ~BmpSource() = default;
    virtual qint64 Size() const = 0;
    // Reads up to count bytes at offset into to; returns how many it read.
    virtual qint64 ReadAt(qint64 offset, char* to, qint64 count) = 0;
    // All the bytes, when they are in memory already.
    virtual QByteArrayView Bytes() const { return {}; }
};

class BmpMemorySource : public BmpSource {
public:
    explicit BmpMemorySource(QByteArrayView bytes) : bytes_(bytes) {}
    qint64 Size() const override { return bytes_.size(); }
    qint64 ReadAt(qint64 offset, char* to, qint64 count) override;
    QByteArrayView Bytes() const override { return bytes_; }

private:
    QByteArrayView bytes_;
};

// Takes the decoded rows, each exactly once, in the file's order.
class BmpRowSink {
public:
    virtual ~BmpRowSink() = default;
    // Picture row y (0 = top) of a 16, 24 or 32-bit picture: premultiplied, or opaque.
    virtual void ColourRow(int y, const QRgb* pixels) = 0;
    // Picture row y of a 1, 4 or 8-bit picture: indices into the header's colours.
    virtual void IndexedRow(int y, const uchar* indices) = 0;
};

void DecodeBmpRows(const BmpHeader& header, BmpSource& source, BmpRowSink& sink);

// The whole picture: Indexed8 with the file's colour table (padded with black to the bit
// depth's size), RGB32, or ARGB32_Premultiplied with alpha. Null when it cannot be allocated.
QImage DecodeBmp(const BmpHeader& header, BmpSource& source);

// The picture shrunk by area to target (clamped to 1 ... the picture's size on each side),
// without ever holding it at full size. Null when it cannot be allocated.
QImage DecodeBmpShrunk(const BmpHeader& header, BmpSource& source, QSize target);

} // namespace orbelin
