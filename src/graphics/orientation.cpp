/*
 * Maps stored sizes, rectangles and pixels to their upright places for the eight EXIF
 * orientations. UprightRect moves edges, while RowPlacer's constructor reduces the same mapping to
 * a start address and two byte steps, which Place then follows for each batch of rows.
 * UprightImage sends a whole image through one RowPlacer when its pixels are 1, 2, 4 or 8 bytes,
 * and through Qt's transforms otherwise. The two switches and the fallback's angle table must
 * agree case by case, or rectangles and pixels would turn differently.
 */
#include "graphics/orientation.h"

#include <QTransform>

#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace orbelin::orientation {

namespace {

// One side of a rectangle, [begin, end), and the same side mirrored within a length.
struct Span {
    // Because end is exclusive, mirroring needs no minus one: [2, 5) within 10 becomes [5, 8),
    // still three long.
    int begin, end;
    Span mirrored(int length) const { return {length - end, length - begin}; }
};

} // namespace

QSize UprightSize(const QSize& stored, int orientation) {
    return SwapsSides(orientation) ? stored.transposed() : stored;
}

// A stored 100 x 60 picture with orientation 6 shows why h is the length for y: the rectangle at
// (10, 5) sized 20 x 10 has y [5, 15), mirrored in 60 to [45, 55), which becomes the upright x.
// The result is at (45, 10) and sized 10 x 20. An orientation outside 1 to 8 returns the rectangle
// unmoved.
QRect UprightRect(const QRect& rect, const QSize& stored, int orientation) {
    const Span x{rect.x(), rect.x() + rect.width()};
    const Span y{rect.y(), rect.y() + rect.height()};
    const int w = stored.width(), h = stored.height();
    Span ux = x, uy = y;
    switch (orientation) {
    case 2:
        ux = x.mirrored(w);
        break;
    case 3:
        ux = x.mirrored(w), uy = y.mirrored(h);
        break;
    case 4:
        uy = y.mirrored(h);
        break;
    case 5:
        ux = y, uy = x;
        break;
    case 6:
        ux = y.mirrored(h), uy = x;
        break;
    case 7:
        ux = y.mirrored(h), uy = x.mirrored(w);
        break;
    case 8:
        ux = y, uy = x.mirrored(w);
        break;
    default:
        break;
    }
    return QRect(ux.begin, uy.begin, ux.end - ux.begin, uy.end - uy.begin);
}

RowPlacer::RowPlacer(uchar* upright, qsizetype uprightStride, const QSize& stored,
                     int bytesPerPixel, int orientation)
    : width_(stored.width()), bytes_(bytesPerPixel) {
    // Widened before multiplying, so the offset of a row far down a large picture is not computed
    // in int.
    const qsizetype px = bytesPerPixel, row = uprightStride;
    const int w = stored.width(), h = stored.height();
    // Upright x = ax * x + bx * y + cx, upright y = ay * x + by * y + cy.
    int ax = 1, bx = 0, cx = 0, ay = 0, by = 1, cy = 0;
    switch (IsValid(orientation) ? orientation : kUpright) {
    case 2:
        ax = -1, cx = w - 1;
        break;
    case 3:
        ax = -1, cx = w - 1, by = -1, cy = h - 1;
        break;
    case 4:
        by = -1, cy = h - 1;
        break;
    case 5:
        ax = 0, bx = 1, ay = 1, by = 0;
        break;
    case 6:
        ax = 0, bx = -1, cx = h - 1, ay = 1, by = 0;
        break;
    case 7:
        ax = 0, bx = -1, cx = h - 1, ay = -1, by = 0, cy = w - 1;
        break;
    case 8:
        ax = 0, bx = 1, ay = -1, by = 0, cy = w - 1;
        break;
    default:
        break;
    }
    // A mirrored axis starts at its far edge and steps backwards. A stored 4 x 3 picture of 4-byte
    // pixels with orientation 6 and a 12-byte upright stride gets origin 8, stepX 12 and stepY -4:
    // each stored row runs down a column, and the next row lies one pixel to the left.
    origin_ = upright + cy * row + cx * px;
    stepX_ = ay * row + ax * px;
    stepY_ = by * row + bx * px;
}

// Each target address comes from first + i alone, so batches may arrive in any order and of any
// height, provided their rows lie within the stored picture. A default-constructed placer has
// width 0 and copies nothing.
void RowPlacer::Place(const uchar* rows, qsizetype rowStride, int first, int count) const {
    // The argument only carries the pixel's type, so each memcpy has a size fixed at compile time.
    // memcpy also spares both buffers from having to be aligned for that type.
    const auto copy = [&](auto pixel) {
        using Pixel = decltype(pixel);
        // Turned by a quarter, a stored column is an upright row: walking the batch's rows
        // innermost keeps the writes side by side.
        const bool columns = stepX_ != Pixel(sizeof(Pixel)) && stepX_ != -qsizetype(sizeof(Pixel));
        if (columns) {
            for (int x = 0; x < width_; ++x)
                for (int i = 0; i < count; ++i) {
                    Pixel v;
                    std::memcpy(&v, rows + i * rowStride + qsizetype(x) * qsizetype(sizeof v),
                                sizeof v);
                    std::memcpy(origin_ + x * stepX_ + (first + i) * stepY_, &v, sizeof v);
                }
            return;
        }
        for (int i = 0; i < count; ++i) {
            const uchar* in = rows + i * rowStride;
            uchar* out = origin_ + (first + i) * stepY_;
            for (int x = 0; x < width_; ++x, in += sizeof(Pixel), out += stepX_)
                std::memcpy(out, in, sizeof(Pixel));
        }
    };
    switch (bytes_) {
    case 1:
        copy(std::uint8_t{});
        break;
    case 2:
        copy(std::uint16_t{});
        break;
    case 8:
        copy(std::uint64_t{});
        break;
    default:
        copy(std::uint32_t{});
        break;
    }
}

QImage UprightImage(const QImage& stored, int orientation) {
    // Handing back stored shares its pixels, as QImage copies are implicitly shared.
    if (!IsValid(orientation) || orientation == kUpright || stored.isNull()) return stored;
    const int depth = stored.depth();
    if (depth != 8 && depth != 16 && depth != 32 && depth != 64) {
        // Rare layouts (1-bit, 24-bit): Qt's own turns, in the same order as ours.
        QTransform turn;
        const bool mirror =
            orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
        // Indexed by orientation; entries 0 and 1 are never reached after the early return. The
        // mirror must follow the rotation: for 5, a 90 degree turn gives x = h - 1 - y, and
        // mirroring that gives x = y, as in UprightRect.
        const int quarter[] = {0, 0, 0, 180, 180, 90, 90, 270, 270};
        turn.rotate(quarter[orientation]);
        const QImage turned = stored.transformed(turn);
        return mirror ? turned.mirrored(true, false) : turned;
    }
    QImage upright(UprightSize(stored.size(), orientation), stored.format());
    // A failed allocation reaches the caller as a null image.
    if (upright.isNull()) return upright;
    // The pixels copied below are only indices in an indexed format, so the colours must come
    // along separately.
    upright.setColorTable(stored.colorTable());
    upright.setDotsPerMeterX(stored.dotsPerMeterX());
    upright.setDotsPerMeterY(stored.dotsPerMeterY());
    const RowPlacer placer(upright.bits(), upright.bytesPerLine(), stored.size(), depth / 8,
                           orientation);
    placer.Place(stored.constBits(), stored.bytesPerLine(), 0, stored.height());
    return upright;
}

int FromExif(const unsigned char* data, std::size_t size) {
    static const unsigned char header[] = {'E', 'x', 'i', 'f', 0, 0};
    // libexif would otherwise hunt through the bytes for a JPEG marker of its own.
    if (!data || size < sizeof header + 8 || std::memcmp(data, header, sizeof header) != 0)
        return kUpright;
    // The deleter releases the data on each return below; entry points into it and must not
    // outlive it.
    const std::unique_ptr<ExifData, void (*)(ExifData*)> exif(exif_data_new(), exif_data_unref);
    if (!exif) return kUpright;
    // Read what is there: no entries added or corrected, no maker notes rewritten.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(exif.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(exif.get(), data, unsigned(std::min<std::size_t>(size, 0xFFFFFFFFu)));
    // The first directory describes the picture; the second one its thumbnail.
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // exif_get_short reads two bytes, so the type and size are checked before the value is
    // touched.
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data ||
        entry->size < 2)
        return kUpright;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    return IsValid(value) ? value : kUpright;
}

} // namespace orbelin::orientation
