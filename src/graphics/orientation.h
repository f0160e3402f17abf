#pragma once
// EXIF orientations (1 to 8): how a picture stored one way is shown upright. Every graphic
// that turns pictures upright maps sizes, rectangles and pixels through these, so a turn
// means the same thing everywhere.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstddef>

namespace orbelin::orientation {

inline constexpr int kUpright = 1;

// 1 to 8; anything else is shown as stored.
constexpr bool IsValid(int orientation) {
    return orientation >= 1 && orientation <= 8;
}
// 5 to 8 turn by a quarter: the stored width becomes the upright height.
constexpr bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The orientation that turns an upright picture back as it was stored.
constexpr int Inverse(int orientation) {
    return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
}

QSize UprightSize(const QSize& stored, int orientation);
// Where the stored rectangle lies in the upright picture of a picture stored at `stored`.
QRect UprightRect(const QRect& rect, const QSize& stored, int orientation);
// The picture turned upright, in the same format (an indexed picture keeps its colours).
QImage UprightImage(const QImage& stored, int orientation);

// Places stored rows into an upright picture as they arrive, so a picture being decoded is
// never held twice. Pixels are copied as bytesPerPixel bytes (1 or 4).
class RowPlacer {
public:
    RowPlacer() = default;
    // upright is UprightSize(stored) and stays owned by the caller.
    RowPlacer(uchar* upright, qsizetype uprightStride, const QSize& stored, int bytesPerPixel,
              int orientation);
    // Copies `count` rows starting at stored row `first`; row i is at rows + i * rowStride.
    void Place(const uchar* rows, qsizetype rowStride, int first, int count) const;

private:
    uchar* origin_ = nullptr; // where stored pixel (0, 0) goes
    qsizetype stepX_ = 0;     // bytes to the place of the next stored pixel in a row
    qsizetype stepY_ = 0;     // bytes to the place of the next stored row
    int width_ = 0;
    int bytes_ = 4;
};

// The orientation an EXIF block stores in its first directory (tag 0x0112), as an APP1
// segment's payload holds it ("Exif\0\0" and a TIFF header); 1 when the block is broken,
// has no orientation, or stores a value outside 1 to 8.
int FromExif(const unsigned char* data, std::size_t size);

} // namespace orbelin::orientation
