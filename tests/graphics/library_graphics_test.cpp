// The formats libraries read for us: each decodes on a worker, shows upright, refuses what
// is too large before allocating, and fails on bad data with a PictureError, never worse.
#include "core/main_thread.h"
#include "graphics/library_graphics.h"
#include "graphics_support.h"
#include "layered_avif.h"
#include "support/format_recipes.h"
#include "support/oriented_pictures.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

using namespace orbelin;
using namespace orbelin::testing;

// libx265, which libheif encodes HEIC with, leaks a block per encoder it makes.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook itself when it is linked in. The pattern hides a leak whenever
    // that library appears in its allocation stack, so other leaks passing through it go
    // unreported too.
    return "leak:libx265.so\n";
}

namespace {

// One row for each format under test. The good decode and the broken files both loop over these
// rows, so a row added here is put through both.
struct Format {
    const char* ext;
    int tolerance; // per channel, for lossy coding
    std::function<QByteArray(const QImage&)> encode;
};

// Built on the first call and kept for the run. A tolerance of 0 asks for exact colours at the
// sampled points, while the AVIF and HEIC rows allow 24 steps for lossy coding.
const std::vector<Format>& formats() {
    static const std::vector<Format> list{
        {"png", 0, [](const QImage& p) { return qtEncoded(p, "png"); }},
        {"webp", 0, [](const QImage& p) { return qtEncoded(p, "webp"); }},
        {"tif", 0, [](const QImage& p) { return qtEncoded(p, "tiff"); }},
        {"tga", 0, [](const QImage& p) { return tgaEncoded(p); }},
        {"avif", 24, [](const QImage& p) { return heifEncoded(p, heif_compression_AV1); }},
        {"heic", 24, [](const QImage& p) { return heifEncoded(p, heif_compression_HEVC); }},
        {"jxl", 0, [](const QImage& p) { return jxlEncoded(p); }},
    };
    return list;
}

// Each channel is held to the tolerance by itself and alpha is not compared. With a tolerance of
// 24, 255 against 231 passes and 255 against 230 does not.
bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Gives each test the registered formats and a directory of its own, so a test needs only to write
// its bytes and load the path it gets back.
class LibraryGraphics : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        // The animation tests register the library formats once more after this, with the factory
        // of their scripted timers, and do so before they load anything.
        RegisterBuiltinFormats();
    }
    QString write(const QString& name, const QByteArray& bytes) {
        return orbelin::testing::writeFile(dir.path(), name, bytes);
    }
    // QTemporaryDir removes its directory when destroyed, so the files last for one test.
    QTemporaryDir dir;
};

// Follows one decode from start to end: loading gives the size but no raster, PrepareToDraw starts
// the work and returns while it is still running, and the pixels are read only after the log has
// seen the end.
TEST_F(LibraryGraphics, EachFormatDecodesOnAWorkerAndReportsStartAndEnd) {
    const QImage picture = quadrants(32, 16);
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.ext);
        PictureContainer container;
        container.LoadFromFile(write(QString("q.") + format.ext, format.encode(picture)));
        // Decoding state, orientation and frames are reached through BackgroundGraphic, so the
        // cast also checks that the format was given to a graphic of that kind.
        auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(32, 16));
        EXPECT_EQ(g->Raster(), nullptr) << "nothing is decoded at load";
        // Attached before the decode is started, or the first report could be missed.
        test::ProgressLog log;
        log.Attach(*g);
        g->PrepareToDraw(QSize(32, 16));
        EXPECT_TRUE(g->Decoding());
        ASSERT_TRUE(test::WaitForEnd(log));
        ASSERT_TRUE(g->Decoded());
        // Only a first and a last report are required; how many come between is left open.
        ASSERT_GE(log.reports.size(), 2u);
        EXPECT_EQ(log.reports.front().stage, ProgressStage::Starting);
        EXPECT_EQ(log.reports.back().percent, 100);
        const QImage* raster = g->Raster();
        ASSERT_NE(raster, nullptr);
        ASSERT_EQ(raster->size(), QSize(32, 16));
        // One point in each quarter of the picture, clear of the middle lines, where lossy coding
        // could mix neighbouring colours.
        for (QPoint p : {QPoint(4, 4), QPoint(28, 4), QPoint(4, 12), QPoint(28, 12)})
            EXPECT_TRUE(near(raster->pixelColor(p), picture.pixelColor(p), format.tolerance))
                << "at " << p.x() << "," << p.y() << ": "
                << qPrintable(raster->pixelColor(p).name());
    }
}

// The PNG with a chunk added after its IHDR, as browsers read an eXIf chunk: before the
// pixels.
QByteArray withPngChunk(const QByteArray& png, const char* kind, const QByteArray& body) {
    QByteArray chunk;
    // PNG stores numbers with the high byte first, and this length counts the body alone, without
    // the kind or the CRC.
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((body.size() >> shift) & 0xFF);
    const QByteArray typed = QByteArray(kind, 4) + body;
    chunk += typed;
    // A chunk's CRC covers its kind and body but not its length, which is why those two are joined
    // first.
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((crc >> shift) & 0xFF);
    // IHDR has a fixed size: 4 bytes of length, 4 of type, 13 of data and 4 of CRC make 25. The
    // new chunk therefore goes in at byte 33.
    constexpr int kAfterHeader = 8 + 25; // signature, IHDR
    return png.left(kAfterHeader) + chunk + png.mid(kAfterHeader);
}

TEST_F(LibraryGraphics, StoredOrientationShowsUprightAndIsReported) {
    // Upright 2 x 3 with four distinct corners; stored turned a quarter anticlockwise, with
    // orientation 6 saying to turn it back clockwise.
    QImage upright(2, 3, QImage::Format_RGB888);
    upright.fill(Qt::gray);
    upright.setPixelColor(0, 0, Qt::red);
    upright.setPixelColor(1, 0, Qt::green);
    upright.setPixelColor(0, 2, Qt::blue);
    upright.setPixelColor(1, 2, Qt::yellow);
    // Qt's positive angles turn clockwise on screen, so -90 gives a 3 x 2 picture with red at the
    // lower left and green at the upper left.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    // The PNG case drops the first six bytes of the block, the Exif identifier that a JPEG segment
    // needs, because an eXIf chunk starts directly at the TIFF header.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"turned.tif", qtEncoded(stored, "tiff", QImageIOHandler::TransformationRotate90)},
        {"turned.jxl", jxlEncoded(stored, 6)},
        {"turned.png", withPngChunk(qtEncoded(stored, "png"), "eXIf", exifOrientation(6).mid(6))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureContainer container;
        container.LoadFromFile(write(c.name, c.bytes));
        auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Orientation(), 6);
        // The size is already the upright one after loading, before any pixel is decoded; layout
        // may rely on it.
        EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(2, 3));
        g->DecodeNow();
        ASSERT_NE(g->Raster(), nullptr);
        // Converted to the source's format so that only pixel values are compared, not the way
        // they are laid out.
        EXPECT_EQ(
            test::FirstDifference(g->Raster()->convertToFormat(QImage::Format_RGB888), upright),
            "");
    }
}

// Two ways to fail are accepted: the load throws and the container stays empty, or the load
// succeeds and the decode throws. A damaged file that still decodes passes as well, since a
// decoder may not need the last byte. An exception of another type escapes both handlers and fails
// the test.
TEST_F(LibraryGraphics, BrokenFilesFailWithAPictureErrorAndLeaveNothingBehind) {
    const QImage picture = quadrants(32, 16);
    for (const Format& format : formats()) {
        const QByteArray good = format.encode(picture);
        // Cut at several places, then bytes flipped in the middle: an error at load or at the
        // decode, never a crash (the sanitizers watch).
        std::vector<QByteArray> broken{QByteArray(), good.left(8), good.left(good.size() / 2),
                                       good.left(good.size() - 1)};
        // The first third is left whole so that the damage can get past the header and reach the
        // decoder. In a file of 300 bytes, bytes 100, 107, 114 and so on are inverted.
        QByteArray flipped = good;
        for (qsizetype i = flipped.size() / 3; i < flipped.size(); i += 7)
            flipped[i] = char(~flipped[i]);
        broken.push_back(flipped);
        for (std::size_t i = 0; i < broken.size(); ++i) {
            SCOPED_TRACE(std::string(format.ext) + " case " + std::to_string(i));
            PictureContainer container;
            try {
                container.LoadFromFile(write(QString("bad.") + format.ext, broken[i]));
                auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
                ASSERT_NE(g, nullptr);
                try {
                    g->DecodeNow();
                } catch (const PictureError&) {
                    // The failure must be recorded on the graphic, not just thrown, and no partly
                    // filled raster may remain to be drawn.
                    EXPECT_TRUE(g->Failed());
                    EXPECT_EQ(g->Raster(), nullptr);
                }
            } catch (const PictureError&) {
                // A container whose load failed must not offer a half-made graphic.
                EXPECT_EQ(container.graphic(), nullptr);
            }
        }
    }
}

TEST_F(LibraryGraphics, APictureBeyondTheLimitIsRefusedAtItsHeader) {
    // A PNG whose header says 20000 x 20000 and holds no pixels at all.
    QByteArray png = qtEncoded(quadrants(2, 2), "png");
    // Overwrites four bytes in place, high byte first: 20000 is 0x4E20, so it is written as 00 00
    // 4E 20.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    // The width starts at byte 16, after the 8-byte signature and the chunk's 4-byte length and
    // 4-byte type; the height follows at 20.
    put32(16, 20000);
    put32(20, 20000);
    // The header chunk's CRC, over its type and data.
    quint32 crc = 0xFFFFFFFF;
    // Bytes 12 to 28 are the 4 bytes of type and 13 of data; the CRC itself begins at 29.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        // One round for each bit. The term 0 - (crc & 1) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    // PNG stores the final value inverted. With a wrong CRC the file could be turned down as
    // damaged, and the size limit would go untested.
    put32(29, ~crc);
    PictureContainer container;
    try {
        container.LoadFromFile(write("huge.png", png));
        FAIL() << "loaded";
    } catch (const PictureError& e) {
        // The exact text shows that the size was the reason for the refusal, not the pixel data
        // that does not match the header.
        EXPECT_STREQ(e.what(), "Picture too large (20000 x 20000 pixels)");
    }
}

TEST_F(LibraryGraphics, AnimatedWebpPlaysItsFramesByItsDelaysAndLoops) {
    // Declared before the container, so it is destroyed after the graphic that uses its timers.
    // The factory must be registered before the load to take effect on this picture.
    ScriptedFrameTimers timers;
    RegisterLibraryFormats(timers.factory());
    const std::vector<QImage> frames{quadrants(8, 8).mirrored(false, false),
                                     QImage(8, 8, QImage::Format_RGB32),
                                     quadrants(8, 8).mirrored(true, true)};
    const_cast<QImage&>(frames[1]).fill(Qt::magenta);
    PictureContainer container;
    // Played twice, 0 ms a frame: GIF's rule makes that 100 ms.
    container.LoadFromFile(write("anim.webp", animatedWebp(frames, 0, 2)));
    auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
    ASSERT_NE(g, nullptr);
    g->DecodeNow();
    ASSERT_EQ(g->FrameCount(), 3);
    std::vector<int> shown{g->FrameIndex()};
    // Time passes only when Fire is called, and the loop ends once no timer is left to fire. An
    // animation that ignored its loop count would never leave it.
    while (timers.Fire())
        shown.push_back(g->FrameIndex());
    // The first entry is the frame on view after the decode, and each timer adds one. The sixth
    // timer runs out the last frame's time, finds both rounds played and leaves frame 2 on view,
    // so seven entries go with six delays.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 2}));
    EXPECT_EQ(timers.delays(), std::vector<int>(6, 100));
    EXPECT_EQ(g->Raster()->pixelColor(0, 0), frames[2].pixelColor(0, 0)) << "stops on the last";
    // A short delay that is not zero is raised to 40 ms, and a longer one such as 250 passes
    // unchanged.
    EXPECT_EQ(AnimationDelayMs(10), 40);
    EXPECT_EQ(AnimationDelayMs(250), 250);
}

TEST_F(LibraryGraphics, AnAnimationStopsWhenItsPictureIsReplaced) {
    ScriptedFrameTimers timers;
    RegisterLibraryFormats(timers.factory());
    std::vector<QImage> frames(3, quadrants(8, 8));
    PictureContainer container;
    // A loop count of 0 means endless in WebP, so the timer would still be pending if the picture
    // were not replaced.
    container.LoadFromFile(write("forever.webp", animatedWebp(frames, 50, 0)));
    dynamic_cast<BackgroundGraphic*>(container.graphic())->DecodeNow();
    // One step is played first, to show that the animation was really running.
    ASSERT_TRUE(timers.Fire());
    ASSERT_TRUE(timers.pending());
    container.LoadFromFile(write("still.png", qtEncoded(quadrants(8, 8), "png")));
    // A timer left over here could fire for a graphic that its container no longer shows.
    EXPECT_FALSE(timers.pending());
}

// An animation longer than an animation is held plays as it decodes: one frame held, the
// next decoded on the pool while the one shown is on view, each shown in its turn; after the
// last a WebP played once stops, an AVIF sequence (no loop count) starts again.
TEST_F(LibraryGraphics, ALongAnimationPlaysAsItDecodes) {
    ScriptedFrameTimers timers;
    RegisterLibraryFormats(timers.factory());
    // Neighbouring frames differ in colour, so a frame shown twice or skipped is seen in the
    // pixels as well as in the index.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    // Two frames over the limit for holding an animation whole, which forces it to be decoded
    // while it plays.
    std::vector<QImage> frames(std::size_t(kMaxHeldFrames) + 2, QImage(8, 8, QImage::Format_RGB32));
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i].fill(colours[i % 3]);
    const struct {
        const char* name;
        QByteArray bytes;
        // Whether the first frame follows the last.
        bool again;
    } cases[] = {
        {"long.webp", animatedWebp(frames, 50, 1), false},
        {"long.avif", avifencEncoded(frames, {"--keyframe", "1"}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureContainer container;
        container.LoadFromFile(write(c.name, c.bytes));
        auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
        ASSERT_NE(g, nullptr);
        g->DecodeNow();
        // The count covers the whole animation even though a single frame is held at a time.
        EXPECT_EQ(g->FrameCount(), int(frames.size()));
        EXPECT_EQ(g->Note(), QString());
        int shown = 0;
        int steps = 0;
        for (;;) {
            ASSERT_EQ(g->FrameIndex(), shown);
            ASSERT_EQ(g->Frames().frames.size(), 1u) << "at frame " << shown;
            // The colours are flat, so 8 steps are enough to absorb lossy coding and still tell
            // red, green and blue apart.
            ASSERT_TRUE(near(g->Raster()->pixelColor(4, 4), colours[shown % 3], 8))
                << "at frame " << shown;
            // The step limit is what ends the endless AVIF, after it has come back to frame 0. The
            // break stands below the checks so that this last frame is checked too.
            if (steps == int(frames.size()) || !timers.Fire()) break;
            ++steps;
            // The frame due shows once the pool has decoded it; after the last, nothing comes.
            mainthread::WaitUntil([&] { return g->FrameIndex() != shown || !g->Streaming(); });
            // With n frames the WebP changes frame n - 1 times, then fires a last timer that
            // changes nothing. That timer is already counted, so both files end at n steps.
            if (g->FrameIndex() == shown) break;
            shown = g->FrameIndex();
        }
        EXPECT_EQ(steps, int(frames.size())) << "every frame shown, in order";
        EXPECT_EQ(shown, c.again ? 0 : int(frames.size()) - 1);
        EXPECT_EQ(timers.pending(), c.again) << "a WebP played once stops on its last frame";
    }
}

// A one-row PNG written by libpng: samples (1 or 3 a pixel, at depth) and a tRNS key.
QByteArray keyedPng(int colourType, int depth, const std::vector<int>& samples,
                    const std::vector<int>& key) {
    // The row is one pixel high and its width follows from the samples, so RGB needs three of them
    // for each pixel.
    const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    const int width = int(samples.size()) / channels;
    // Rounded up to whole bytes: three 2-bit samples need 6 bits and get one byte, six 16-bit
    // samples get 12.
    std::vector<png_byte> row((samples.size() * std::size_t(depth) + 7) / 8);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (depth == 16) {
            row[2 * i] = png_byte(samples[i] >> 8);
            row[2 * i + 1] = png_byte(samples[i] & 0xFF);
        } else { // packed from the high bits of each byte
            const std::size_t bit = i * std::size_t(depth);
            // The row starts zeroed, so each sample can be or-ed into place. The 2-bit samples 1,
            // 2, 3 are shifted by 6, 4 and 2 and give 0x6C; an 8-bit sample has a shift of 0 and
            // fills its byte.
            row[bit / 8] |= png_byte(samples[i] << (8 - depth - bit % 8));
        }
    }
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // The I/O pointer is the local byte array handed over just above, which collects the
            // file as libpng produces it.
            static_cast<QByteArray*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<char*>(data), qsizetype(n));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), 1, depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 transparent{};
    // Both gray and red take the first key value; libpng writes gray for a grey picture and red,
    // green and blue for an RGB one.
    transparent.gray = png_uint_16(key[0]);
    transparent.red = png_uint_16(key[0]);
    if (channels == 3) {
        transparent.green = png_uint_16(key[1]);
        transparent.blue = png_uint_16(key[2]);
    }
    // The alpha list is for palette pictures, so it is left null and the key goes in the last
    // argument. This must come before png_write_info, which writes the tRNS chunk ahead of the
    // pixels.
    png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A pixel is transparent when its samples equal the key at the file's depth: a 16-bit
// neighbour one step off the key stays opaque, though both read alike at 8 bits.
TEST_F(LibraryGraphics, PngTransparentColourIsMatchedAtTheFilesDepth) {
    // In the first case 0x1234 and 0x1235 both shorten to 0x12, and in the 16-bit grey one 0xFFFF
    // and 0xFFFE both shorten to 0xFF. Matching after the reduction to 8 bits would clear both
    // pixels instead of one.
    struct Case {
        const char* name;
        QByteArray png;
        // Expected alpha from left to right; the number of entries is also the width expected.
        std::vector<int> alphas;
    } cases[] = {
        {"rgb16.png",
         keyedPng(PNG_COLOR_TYPE_RGB, 16, {0x1234, 0x5678, 0x9ABC, 0x1235, 0x5678, 0x9ABC},
                  {0x1234, 0x5678, 0x9ABC}),
         {0, 255}},
        {"rgb8.png",
         keyedPng(PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 10, 20, 31}, {10, 20, 30}),
         {0, 255}},
        {"grey16.png", keyedPng(PNG_COLOR_TYPE_GRAY, 16, {0xFFFF, 0xFFFE}, {0xFFFE}), {255, 0}},
        {"grey2.png", keyedPng(PNG_COLOR_TYPE_GRAY, 2, {1, 2, 3}, {2}), {255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureContainer container;
        container.LoadFromFile(write(c.name, c.png));
        auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
        ASSERT_NE(g, nullptr);
        g->DecodeNow();
        const QImage* raster = g->Raster();
        ASSERT_NE(raster, nullptr);
        ASSERT_EQ(raster->width(), int(c.alphas.size()));
        for (int x = 0; x < raster->width(); ++x)
            EXPECT_EQ(raster->pixelColor(x, 0).alpha(), c.alphas[std::size_t(x)]) << "at " << x;
    }
}

TEST_F(LibraryGraphics, AnimatedAvifPlaysByItsFrameDurationsForever) {
    ScriptedFrameTimers timers;
    RegisterLibraryFormats(timers.factory());
    std::vector<QImage> frames(3, QImage(16, 8, QImage::Format_RGB32));
    frames[0].fill(Qt::red);
    frames[1].fill(Qt::green);
    frames[2].fill(Qt::blue);
    // Durations in hundredths of a second: 200, 500 and 30 ms, which shows as 40.
    const QByteArray avif = avifencEncoded(frames, {"--timescale", "100"}, {20, 50, 3});
    PictureContainer container;
    container.LoadFromFile(write("anim.avif", avif));
    auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(16, 8));
    g->DecodeNow();
    ASSERT_EQ(g->FrameCount(), 3);
    // The frames keep the durations as the file gives them; the 30 ms is raised to 40 only when a
    // timer is set for it.
    EXPECT_EQ(g->Frames().delaysMs, (std::vector<int>{200, 500, 30}));
    std::vector<QColor> shown{g->Raster()->pixelColor(8, 4)};
    // Limited to six steps, two full rounds, because the sequence never ends by itself.
    for (int i = 0; i < 6 && timers.Fire(); ++i)
        shown.push_back(g->Raster()->pixelColor(8, 4));
    ASSERT_EQ(shown.size(), 7u) << "a sequence gives no loop count: it plays on";
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(near(shown[i], frames[i % 3].pixelColor(0, 0), 8))
            << "step " << i << ": " << qPrintable(shown[i].name());
    // Seven delays for six fired timers: the first is set when playing starts and one more after
    // each step, so the last is still waiting.
    EXPECT_EQ(timers.delays(), (std::vector<int>{200, 500, 40, 200, 500, 40, 200}));
    EXPECT_TRUE(timers.pending());
}

// Colours stored multiplied by their alpha are divided out: the same picture stored either
// way shows alike, and like its source where it is not nearly transparent.
TEST_F(LibraryGraphics, PremultipliedAvifShowsAsTheStraightOne) {
    QImage source(16, 8, QImage::Format_RGBA8888);
    // Alpha runs from 15 in the first column to 255 in the last. It is never 0, since a fully
    // transparent pixel keeps no colour to recover and the tolerance below divides by it.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            source.setPixelColor(x, y, QColor(200, 100, 50, 15 + x * 16));
    QImage shown[2];
    int i = 0;
    for (const QStringList& options :
         {QStringList{"--lossless"}, QStringList{"--lossless", "--premultiply"}}) {
        PictureContainer container;
        container.LoadFromFile(
            write(QString("alpha%1.avif").arg(i), avifencEncoded({source}, options)));
        auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
        ASSERT_NE(g, nullptr);
        g->DecodeNow();
        ASSERT_NE(g->Raster(), nullptr);
        // The index follows the order of the option lists, so 0 holds the straight file and 1 the
        // premultiplied one.
        shown[i++] = g->Raster()->convertToFormat(QImage::Format_RGBA8888);
    }
    for (int x = 0; x < 16; ++x) {
        SCOPED_TRACE(x);
        const QColor straight = shown[0].pixelColor(x, 4), divided = shown[1].pixelColor(x, 4);
        EXPECT_EQ(straight.alpha(), source.pixelColor(x, 4).alpha());
        EXPECT_EQ(divided.alpha(), straight.alpha());
        // Premultiplied 8-bit colours keep alpha / 255 of their precision.
        const int tolerance = 255 / divided.alpha() + 1;
        EXPECT_TRUE(near(straight, source.pixelColor(x, 4), 1)) << qPrintable(straight.name());
        // The allowance shrinks as alpha grows: 255 / 15 + 1 = 18 in the first column, 255 / 255 +
        // 1 = 2 in the last.
        EXPECT_TRUE(near(divided, straight, tolerance)) << qPrintable(divided.name());
    }
}

// Two spatial layers of one picture, the operating point chosen by a1op: the picture shows
// whole, as libavif's avifdec shows it.
TEST_F(LibraryGraphics, ALayeredAvifShowsAsAvifdecShowsIt) {
    // Checks four pixels wide with strong contrast give the coarsely coded first layer detail to
    // lose, so showing that layer alone should not match the reference.
    QImage checks(64, 32, QImage::Format_Grayscale8);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            checks.scanLine(y)[x] = (x / 4 + y / 4) % 2 ? 40 : 220;
    const QString path = write("layered.avif", layeredAvif(checks));
    QProcess avifdec;
    // The reference is made by a separate program that must be on the path; if it is absent the
    // test fails rather than being skipped. Eight bits suit the RGB888 comparison below.
    avifdec.start("avifdec", {"--depth", "8", path, dir.filePath("reference.png")});
    ASSERT_TRUE(avifdec.waitForFinished(60000) && avifdec.exitCode() == 0)
        << "avifdec (scripts/deps.sh installs it): " << qPrintable(avifdec.errorString());
    const QImage reference(dir.filePath("reference.png"));
    ASSERT_EQ(reference.size(), QSize(64, 32));
    PictureContainer container;
    container.LoadFromFile(path);
    auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
    ASSERT_NE(g, nullptr);
    g->DecodeNow();
    ASSERT_NE(g->Raster(), nullptr);
    // No tolerance is given: both sides decode the same file, so the pixels must agree exactly.
    EXPECT_EQ(test::FirstDifference(g->Raster()->convertToFormat(QImage::Format_RGB888),
                                    reference.convertToFormat(QImage::Format_RGB888)),
              "");
}

TEST_F(LibraryGraphics, SvgIsDrawnAtTheSizeItIsDrawnAt) {
    PictureContainer container;
    container.LoadFromFile(write("disc.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                                             "height='10'><rect x='5' y='0' width='5' height='10' "
                                             "fill='#ff0000'/></svg>"));
    // The base type is enough here, as the test only loads, decodes and draws.
    Graphic* g = container.graphic();
    EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(10, 10));
    EXPECT_EQ(g->Raster(), nullptr) << "no pixels to scale";
    // Drawn ten times larger, the edge stays one pixel sharp.
    QImage canvas(100, 100, QImage::Format_RGB32);
    // The drawing covers only its right half, so the white of the canvas must show through on the
    // left.
    canvas.fill(Qt::white);
    g->DecodeNow(canvas.size());
    QPainter painter(&canvas);
    g->Draw(painter, canvas.rect());
    painter.end();
    // The rectangle begins at 5 of 10 units, which is pixel 50 of 100. Column 49 must be pure
    // white and column 50 pure red; a 10 x 10 raster smoothly enlarged would blend the two.
    EXPECT_EQ(canvas.pixelColor(49, 50), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::red));
    // Markup that begins as SVG but is cut off counts as a bad picture, while text that is no SVG
    // at all is reported as the wrong format.
    EXPECT_THROW(container.LoadFromFile(write("bad.svg", "<svg><rect")), PictureError);
    EXPECT_THROW(container.LoadFromFile(write("text.svg", "plain words")), WrongFormatError);
}

} // namespace
