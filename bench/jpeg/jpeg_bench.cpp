// bench_jpeg [FILE.jpg] [RUNS]
// Decodes one JPEG from memory through the viewer's JPEG graphic (load, first Draw, wait
// until every row is decoded) and through libjpeg-turbo's own API with the same settings,
// alternating, and prints the best time of each and their ratio.
// Default input: bench/inputs/jpeg-baseline-6000x4000.jpg from bench/make-inputs.sh.
#include "core/screen.h"
#include "graphics/jpeg_image.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// pub has to stay the first member: libjpeg hands back only a pointer to the jpeg_error_mgr, and
// fail casts that address to Failure to reach jump.
struct Failure {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
// libjpeg requires error_exit not to return. This one jumps back to the setjmp in peerDecode with
// the value 1, where the default handler would end the whole process.
void fail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1);
}

// libjpeg-turbo alone: the same bytes, accurate integer transform, block smoothing, RGB rows
// into a buffer of the picture's size.
bool peerDecode(const QByteArray& bytes, unsigned char* pixels, std::size_t stride) {
    jpeg_decompress_struct cinfo;
    Failure err;
    JSAMPROW rows[16];
    // jpeg_std_error fills in every handler of pub, so error_exit is replaced after it; the other
    // way round the replacement would be overwritten.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = fail;
    // The direct call returns 0 and decoding goes on below. A later libjpeg error comes back here
    // with 1, and the decompressor is released before reporting failure.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The source manager reads straight from bytes without copying, so the array has to outlive
    // the decode.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header sets the defaults for these fields and jpeg_start_decompress acts on them,
    // so the settings belong between the two calls.
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_block_smoothing = TRUE;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        // The last batch takes what is left: a height of 100 gives six batches of 16 and one of 4.
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = pixels + (first + i) * stride;
        // libjpeg may deliver fewer than n rows. The loop goes by output_scanline, not by n, so
        // the next batch starts at the first row still undecoded.
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

double timePeer(const QByteArray& bytes, int width, int height) {
    const auto start = Clock::now();
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15, rounded up to 16, while
    // 6000 gives 18000, already a multiple.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    // Allocation and release both fall inside the timed span, as the viewer's own buffers do in
    // timeViewer.
    auto* pixels = static_cast<unsigned char*>(std::malloc(stride * std::size_t(height)));
    const bool ok = pixels && peerDecode(bytes, pixels, stride);
    std::free(pixels);
    const double ms = msSince(start);
    if (!ok) std::fprintf(stderr, "libjpeg failed\n");
    return ms;
}

// The inner block ends before the clock is read, so destroying the painter, the canvas and the
// graphic counts towards the time.
double timeViewer(const QByteArray& bytes) {
    const auto start = Clock::now();
    {
        orbelin::JpegGraphic jpeg;
        jpeg.LoadFromData(bytes);
        QImage canvas(64, 64, QImage::Format_RGB32);
        QPainter painter(&canvas);
        jpeg.Draw(painter, canvas.rect()); // starts the decode, as a paint event does
        jpeg.DecodeNow();                  // waits for it, serving the main-thread queue
        if (!jpeg.Decoded()) std::fprintf(stderr, "viewer decode failed\n");
    }
    return msSince(start);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    orbelin::screen::SetBitsPerPixel(24);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QStringLiteral(ORBELIN_SOURCE_DIR "/bench/inputs/jpeg-baseline-6000x4000.jpg");
    // atoi gives 0 for text that is no number, and max turns that into one run; front() below
    // needs at least one entry.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s (make it with bench/make-inputs.sh)\n",
                     qPrintable(path));
        return 2;
    }
    const QByteArray bytes = f.readAll();
    // Loaded once outside the timing, only to learn the dimensions from which timePeer sizes its
    // buffer.
    orbelin::JpegGraphic probe;
    probe.LoadFromData(bytes);
    const int width = probe.Width(), height = probe.Height();

    std::vector<double> viewer, peer;
    timeViewer(bytes); // warm-up: plugins, page cache, allocator
    timePeer(bytes, width, height);
    // Taking turns spreads slow changes in machine load over both decoders instead of charging
    // them to one.
    for (int i = 0; i < runs; ++i) {
        viewer.push_back(timeViewer(bytes));
        peer.push_back(timePeer(bytes, width, height));
    }
    // After sorting, the front is the best time and index size / 2 the median: index 3 of 7 runs,
    // or the upper of the two middle values when the count is even.
    std::sort(viewer.begin(), viewer.end());
    std::sort(peer.begin(), peer.end());
    const double v = viewer.front(), p = peer.front();
    const double vm = viewer[viewer.size() / 2], pm = peer[peer.size() / 2];
    std::printf("%s: %dx%d (%.1f MP), %lld bytes, %d runs each\n", qPrintable(path), width, height,
                width * double(height) / 1e6, static_cast<long long>(bytes.size()), runs);
    std::printf("libjpeg-turbo alone   best %8.1f ms   median %8.1f ms\n", p, pm);
    std::printf("JpegGraphic            best %8.1f ms   median %8.1f ms\n", v, vm);
    // Below 1 the viewer is faster; 60 ms against 50 ms prints 1.200. Best is divided by best and
    // median by median, not run by run.
    std::printf("ratio viewer/libjpeg  best %.3f        median %.3f\n", v / p, vm / pm);
    return 0;
}
