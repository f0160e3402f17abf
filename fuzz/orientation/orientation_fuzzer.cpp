// Feeds arbitrary bytes to the orientation reading: as an EXIF block on its own, and as the
// APP1 segment of a small JPEG that the JPEG graphic then loads and decodes, upright, at a
// size and on a screen depth taken from the input. The first byte chooses; the rest is the
// block. Whatever the block says, the picture's size and pixels must agree with the
// orientation reported, and the picture must load: a block the// reading never fails.
#include "core/errors.h"
#include "core/screen.h"
#include "graphics/jpeg_image.h"
#include "graphics/orientation.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// A 6 x 10 picture (not square, so a turn shows in its size) with the JPEG's own APP0 only.
const QByteArray& smallJpeg() {
    static const QByteArray bytes = [] {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = 6;
        cinfo.image_height = 10;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        JSAMPLE row[6 * 3];
        while (cinfo.next_scanline < cinfo.image_height) {
            for (int i = 0; i < 6 * 3; ++i)
                row[i] = JSAMPLE(i * 40 + cinfo.next_scanline * 20);
            JSAMPROW rows[] = {row};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
        std::free(out);
        return jpeg;
    }();
    return bytes;
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "orientation fuzzer: %s\n", what);
    std::abort();
}

void readBlock(const std::uint8_t* data, std::size_t size) {
    const int o = orbelin::orientation::FromExif(data, size);
    check(orbelin::orientation::IsValid(o), "FromExif gave a value outside 1 to 8");
    const QSize stored(6, 10);
    const QSize upright = orbelin::orientation::UprightSize(stored, o);
    check(orbelin::orientation::UprightRect(QRect(QPoint(0, 0), stored), stored, o) ==
              QRect(QPoint(0, 0), upright),
          "the whole picture's rectangle does not turn to the upright picture");
}

void loadJpeg(const std::uint8_t* data, std::size_t size, std::uint8_t choice) {
    // A segment holds at most 65533 bytes of its own.
    const std::size_t length = std::min<std::size_t>(size, 65533);
    QByteArray segment("\xFF\xE1", 2);
    segment += char((length + 2) >> 8);
    segment += char((length + 2) & 0xFF);
    segment += QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
    const QByteArray& plain = smallJpeg();
    const QByteArray bytes = plain.left(2) + segment + plain.mid(2);
    orbelin::JpegGraphic jpeg;
    try {
        jpeg.LoadFromData(bytes);
    } catch (const orbelin::PictureError&) {
        check(false, "a good picture with any APP1 segment failed to load");
    }
    const int o = jpeg.Orientation();
    check(orbelin::orientation::IsValid(o), "Orientation() outside 1 to 8");
    check(QSize(jpeg.Width(), jpeg.Height()) == orbelin::orientation::UprightSize(QSize(6, 10), o),
          "the size is not the upright size");
    const int scale = 1 << (choice & 3);
    jpeg.DecodeNow(QSize(jpeg.Width() / scale, jpeg.Height() / scale));
    const QImage* raster = jpeg.Raster();
    check(raster != nullptr, "no pixels after a decode");
    const QSize reduced((6 + jpeg.DecodedScale() - 1) / jpeg.DecodedScale(),
                        (10 + jpeg.DecodedScale() - 1) / jpeg.DecodedScale());
    check(raster->size() == orbelin::orientation::UprightSize(reduced, o),
          "the pixels are not turned as the size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    orbelin::screen::SetBitsPerPixel(choice & 0x40 ? 8 : 24); // 8: quantised, one byte a pixel
    if (choice & 0x80)
        loadJpeg(data + 1, size - 1, choice);
    else
        readBlock(data + 1, size - 1);
    return 0;
}
