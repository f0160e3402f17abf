// Feeds arbitrary bytes to the JPEG graphic as the viewer drives it: the header at load, then
// a decode for a drawn size taken from the input (libjpeg's reduced sizes or the full one),
// on a 24-bit or an 8-bit screen, and then a fuller decode as a zoom would ask. Its own error
// is the only acceptable failure.
#include "core/errors.h"
#include "core/screen.h"
#include "graphics/jpeg_image.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// Large pictures only cost time here (a progressive one may hold a thousand scans, each a
// pass over every coefficient); the code paths are the same for small ones.
constexpr std::int64_t kMaxPixels = std::int64_t(4) << 20;

unsigned touch(const QImage* image) {
    unsigned sum = 0;
    if (!image) return sum;
    for (int y = 0; y < image->height(); ++y) {
        const uchar* row = image->constScanLine(y);
        for (qsizetype x = 0; x < qsizetype(image->width()) * image->depth() / 8; ++x)
            sum += row[x];
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0];
    orbelin::screen::SetBitsPerPixel(choice & 0x80 ? 8 : 24);
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        orbelin::JpegGraphic jpeg;
        jpeg.LoadFromData(bytes);
        const int divisor = 1 + (choice & 0x0f); // drawn at 1/1 ... 1/16 of its size
        const QSize drawn(std::max(1, jpeg.Width() / divisor),
                          std::max(1, jpeg.Height() / divisor));
        if (std::int64_t(jpeg.Width()) * jpeg.Height() > kMaxPixels) return 0;
        try {
            jpeg.DecodeNow(drawn);
        } catch (const orbelin::PictureError&) {
        }
        unsigned sum = touch(jpeg.Raster());
        if (choice & 0x40) {
            jpeg.DecodeNow();
            sum += touch(jpeg.Raster());
        }
        if (sum == 1u && jpeg.Width() == 0) __builtin_trap(); // never; keeps the loops
    } catch (const orbelin::PictureError&) {
    }
    return 0;
}
