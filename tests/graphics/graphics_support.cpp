/*
 * Makes test pictures in memory, turns them into JPEG bytes and back through libjpeg, and compares
 * pictures pixel by pixel. Both directions share one error scheme: a fatal libjpeg error jumps
 * back into the function that set up the codec, which destroys it and returns false, so a caller
 * gets an empty array or a null image. ProgressLog collects what a graphic reports, and WaitForEnd
 * runs the event loop until the last report collected is an ending one. A log therefore has to be
 * attached before the decode it is to follow.
 */
#include "graphics/graphics_support.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace orbelin::test {

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    // QGuiApplication keeps references to argc and argv for its whole life, so both have to be
    // static.
    static int argc = 1;
    static char name[] = "graphics_test";
    static char* argv[] = {name, nullptr};
    // The platform plugin is chosen while the application object is constructed, so the variable
    // must be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv); // lives to the end of the process
}

QImage MakePicture(int width, int height, bool grey) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Red rises from left to right and green from top to bottom: at width 16, x = 15 gives
            // 15 * 255 / 15 = 255. The max keeps a side of one pixel from dividing by zero.
            int r = (x * 255) / std::max(1, width - 1);
            int g = (y * 255) / std::max(1, height - 1);
            int b = int(127.5 + 127.5 * std::sin((x + 2 * y) * 0.05));
            // Cells are 37 x 23 pixels, and the top left one (0 + 0) is a block, so a 16 x 16
            // picture is a flat 250 throughout.
            if ((x / 37 + y / 23) % 7 == 0) r = g = b = 250; // hard-edged blocks
            row[3 * x] = uchar(r);
            row[3 * x + 1] = uchar(g);
            row[3 * x + 2] = uchar(b);
        }
    }
    return grey ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

namespace {
// pub has to stay the first member: fail casts libjpeg's pointer to it back to the whole Failure.
struct Failure {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
// libjpeg does not allow error_exit to return, so control leaves through the jump and setjmp
// yields 1 in encode or decode.
void fail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1);
}
void quiet(j_common_ptr) {}

// Rows are handed over as they are stored, so the picture must already have 4, 1 or 3 bytes a
// pixel to match the component count. libjpeg allocates the buffer behind out, and the caller
// frees it after success and failure alike.
bool encode(const QImage& picture, const JpegRecipe& recipe, bool cmyk, unsigned char** out,
            unsigned long* size) {
    jpeg_compress_struct cinfo;
    Failure err;
    cinfo.err = jpeg_std_error(&err.pub);
    // Set after jpeg_std_error, which fills in all the handlers and would overwrite these.
    err.pub.error_exit = fail;
    err.pub.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = cmyk ? 4 : recipe.grey ? 1 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : recipe.grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so the input is described first; quality and
    // progression then change what the defaults set up.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, recipe.quality, TRUE);
    if (recipe.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool decode(const QByteArray& jpeg, QImage& out) {
    jpeg_decompress_struct cinfo;
    Failure err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = fail;
    err.pub.output_message = quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output size is known only once jpeg_start_decompress has run.
    out = QImage(int(cinfo.output_width), int(cinfo.output_height),
                 grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}
} // namespace

QByteArray EncodeJpeg(const QImage& picture, const JpegRecipe& recipe) {
    const QImage input =
        picture.convertToFormat(recipe.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    QByteArray bytes;
    if (encode(input, recipe, false, &out, &size))
        bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    // jpeg_mem_dest allocates with malloc, which calls for free; a null pointer is allowed there.
    std::free(out);
    return bytes;
}

QByteArray EncodeCmykJpeg(const QImage& cmyk) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    QByteArray bytes;
    if (encode(cmyk, JpegRecipe{}, true, &out, &size))
        bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

QImage ReferenceDecode(const QByteArray& jpeg) {
    QImage out;
    // After a failure out may hold some of the rows, so a null image is returned in its place.
    return decode(jpeg, out) ? out : QImage();
}

void ProgressLog::Attach(Graphic& graphic) {
    // Both handlers capture this, so the log must stay in place while the graphic can still
    // report.
    graphic.OnProgress = [this](const void*, ProgressStage stage, std::uint8_t percent, bool redraw,
                                const ProgressRect& r, const std::string&) {
        reports.push_back({stage, percent, redraw, r});
    };
    graphic.OnError = [this](const PictureError& e) { errors.push_back(e.what()); };
}

bool ProgressLog::Ended() const {
    // Only the last report counts: once a second decode has reported its start, this is false
    // again.
    return !reports.empty() && reports.back().stage == ProgressStage::Ending;
}

bool WaitForEnd(const ProgressLog& log) {
    const bool ended = QTest::qWaitFor([&] { return log.Ended(); }, 60000);
    EXPECT_TRUE(ended) << "the decode did not end within a minute";
    return ended;
}

std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ: " + std::to_string(a.width()) + "x" + std::to_string(a.height()) +
               " and " + std::to_string(b.width()) + "x" + std::to_string(b.height());
    // Converting both sides lets a grey or indexed picture be compared by the colours it shows; a
    // is the picture under test and b the expected one.
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x) {
            const QRgb pa = ca.pixel(x, y), pb = cb.pixel(x, y);
            if (pa != pb) {
                char text[160];
                std::snprintf(text, sizeof text, "pixel (%d,%d): got #%06x, wanted #%06x", x, y,
                              pa & 0xffffffu, pb & 0xffffffu);
                return text;
            }
        }
    return {};
}

double MeanDifference(const QImage& a, const QImage& b) {
    const QImage ca = a.convertToFormat(QImage::Format_RGB888);
    const QImage cb = b.convertToFormat(QImage::Format_RGB888);
    // A value this large fails any upper limit a test sets, so a wrong size cannot pass for a
    // close match.
    if (ca.size() != cb.size() || ca.isNull()) return 1e9;
    double sum = 0;
    for (int y = 0; y < ca.height(); ++y) {
        const uchar* ra = ca.constScanLine(y);
        const uchar* rb = cb.constScanLine(y);
        for (int i = 0; i < 3 * ca.width(); ++i)
            sum += std::abs(int(ra[i]) - int(rb[i]));
    }
    return sum / (3.0 * ca.width() * ca.height());
}

const char* StageName(ProgressStage stage) {
    switch (stage) {
    case ProgressStage::Starting:
        return "starting";
    case ProgressStage::Running:
        return "running";
    case ProgressStage::Ending:
        return "ending";
    }
    return "?";
}

} // namespace orbelin::test
