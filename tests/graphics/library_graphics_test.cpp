// The formats libraries read for us: each decodes on a worker, shows upright, refuses what
// is too large before allocating, and fails on bad data with a PictureError, never worse.
#include "graphics/library_graphics.h"
#include "graphics_support.h"
#include "support/format_recipes.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbelin;
using namespace orbelin::testing;

// libx265, which libheif encodes HEIC with, leaks a block per encoder it makes.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}

namespace {

struct Format {
    const char* ext;
    int tolerance; // per channel, for lossy coding
    std::function<QByteArray(const QImage&)> encode;
};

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

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class LibraryGraphics : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        RegisterBuiltinFormats();
    }
    QString write(const QString& name, const QByteArray& bytes) {
        return orbelin::testing::writeFile(dir.path(), name, bytes);
    }
    QTemporaryDir dir;
};

TEST_F(LibraryGraphics, EachFormatDecodesOnAWorkerAndReportsStartAndEnd) {
    const QImage picture = quadrants(32, 16);
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.ext);
        PictureContainer container;
        container.LoadFromFile(write(QString("q.") + format.ext, format.encode(picture)));
        auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(32, 16));
        EXPECT_EQ(g->Raster(), nullptr) << "nothing is decoded at load";
        test::ProgressLog log;
        log.Attach(*g);
        g->PrepareToDraw(QSize(32, 16));
        EXPECT_TRUE(g->Decoding());
        ASSERT_TRUE(test::WaitForEnd(log));
        ASSERT_TRUE(g->Decoded());
        ASSERT_GE(log.reports.size(), 2u);
        EXPECT_EQ(log.reports.front().stage, ProgressStage::Starting);
        EXPECT_EQ(log.reports.back().percent, 100);
        const QImage* raster = g->Raster();
        ASSERT_NE(raster, nullptr);
        ASSERT_EQ(raster->size(), QSize(32, 16));
        for (QPoint p : {QPoint(4, 4), QPoint(28, 4), QPoint(4, 12), QPoint(28, 12)})
            EXPECT_TRUE(near(raster->pixelColor(p), picture.pixelColor(p), format.tolerance))
                << "at " << p.x() << "," << p.y() << ": "
                << qPrintable(raster->pixelColor(p).name());
    }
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
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"turned.tif", qtEncoded(stored, "tiff", QImageIOHandler::TransformationRotate90)},
        {"turned.jxl", jxlEncoded(stored, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureContainer container;
        container.LoadFromFile(write(c.name, c.bytes));
        auto* g = dynamic_cast<BackgroundGraphic*>(container.graphic());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Orientation(), 6);
        EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(2, 3));
        g->DecodeNow();
        ASSERT_NE(g->Raster(), nullptr);
        EXPECT_EQ(
            test::FirstDifference(g->Raster()->convertToFormat(QImage::Format_RGB888), upright),
            "");
    }
}

TEST_F(LibraryGraphics, BrokenFilesFailWithAPictureErrorAndLeaveNothingBehind) {
    const QImage picture = quadrants(32, 16);
    for (const Format& format : formats()) {
        const QByteArray good = format.encode(picture);
        // Cut at several places, then bytes flipped in the middle: an error at load or at the
        // decode, never a crash (the sanitizers watch).
        std::vector<QByteArray> broken{QByteArray(), good.left(8), good.left(good.size() / 2),
                                       good.left(good.size() - 1)};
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
                    EXPECT_TRUE(g->Failed());
                    EXPECT_EQ(g->Raster(), nullptr);
                }
            } catch (const PictureError&) {
                EXPECT_EQ(container.graphic(), nullptr);
            }
        }
    }
}

TEST_F(LibraryGraphics, APictureBeyondTheLimitIsRefusedAtItsHeader) {
    // A PNG whose header says 20000 x 20000 and holds no pixels at all.
    QByteArray png = qtEncoded(quadrants(2, 2), "png");
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    put32(16, 20000);
    put32(20, 20000);
    // The header chunk's CRC, over its type and data.
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    put32(29, ~crc);
    PictureContainer container;
    try {
        container.LoadFromFile(write("huge.png", png));
        FAIL() << "loaded";
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), "Picture too large (20000 x 20000 pixels)");
    }
}

TEST_F(LibraryGraphics, AnimatedWebpPlaysItsFramesByItsDelaysAndLoops) {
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
    while (timers.Fire())
        shown.push_back(g->FrameIndex());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 2}));
    EXPECT_EQ(timers.delays(), std::vector<int>(6, 100));
    EXPECT_EQ(g->Raster()->pixelColor(0, 0), frames[2].pixelColor(0, 0)) << "stops on the last";
    EXPECT_EQ(AnimationDelayMs(10), 40);
    EXPECT_EQ(AnimationDelayMs(250), 250);
}

TEST_F(LibraryGraphics, AnAnimationStopsWhenItsPictureIsReplaced) {
    ScriptedFrameTimers timers;
    RegisterLibraryFormats(timers.factory());
    std::vector<QImage> frames(3, quadrants(8, 8));
    PictureContainer container;
    container.LoadFromFile(write("forever.webp", animatedWebp(frames, 50, 0)));
    dynamic_cast<BackgroundGraphic*>(container.graphic())->DecodeNow();
    ASSERT_TRUE(timers.Fire());
    ASSERT_TRUE(timers.pending());
    container.LoadFromFile(write("still.png", qtEncoded(quadrants(8, 8), "png")));
    EXPECT_FALSE(timers.pending());
}

TEST_F(LibraryGraphics, SvgIsDrawnAtTheSizeItIsDrawnAt) {
    PictureContainer container;
    container.LoadFromFile(write("disc.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                                             "height='10'><rect x='5' y='0' width='5' height='10' "
                                             "fill='#ff0000'/></svg>"));
    Graphic* g = container.graphic();
    EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(10, 10));
    EXPECT_EQ(g->Raster(), nullptr) << "no pixels to scale";
    // Drawn ten times larger, the edge stays one pixel sharp.
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    g->Draw(painter, canvas.rect());
    painter.end();
    EXPECT_EQ(canvas.pixelColor(49, 50), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_THROW(container.LoadFromFile(write("bad.svg", "<svg><rect")), PictureError);
    EXPECT_THROW(container.LoadFromFile(write("text.svg", "plain words")), WrongFormatError);
}

} // namespace
