// Composed animation frames of the corpus's GIFs against the frames their authors published.
// The published canvases start transparent; ours start with what lies under the picture, so
// we play onto a backdrop colour no file uses and expect it wherever the reference is
// transparent.
#include "display_fixtures.h"
#include "gif/gif_display.h"
#include "support/corpus.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace orbelin;

namespace {

// Plays GIFs from the corpus and compares the results pixel by pixel. Compose collects a copy of
// each composed frame, Difference describes the first mismatch as text, and ExpectFrames pairs
// frames with reference pictures by index. The last test leaves composing aside and checks the
// dithered bitmap of each single frame against ReferenceDither. The fixture's SetUp runs the
// corpus check before each test.
const QString kGifComposedCorpus = QString::fromStdString(orbelin::testfiles::CorpusDir() + "/gif");
const QRgb kBackdrop = qRgb(1, 2, 3);

std::vector<QImage> Compose(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty list, which fails the frame count checks wherever at least
    // one frame is expected.
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Without a palette screen the colours are not dithered, which an exact comparison with the
    // references needs.
    GifGraphic image({.paletteScreen = false});
    image.LoadFromData(f.readAll());
    std::vector<QImage> frames;
    // copy() makes a deep copy, so a stored frame cannot change if the next one is painted into
    // the same image.
    PlayComposed(image, kBackdrop,
                 [&](const QImage& composed, int, int) { frames.push_back(composed.copy()); });
    return frames;
}

// Empty when equal, else the first difference.
std::string Difference(const QImage& got, const QImage& wantIn) {
    const QImage want = wantIn.convertToFormat(QImage::Format_ARGB32);
    if (got.size() != want.size())
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb w = want.pixel(x, y);
            // Only a fully transparent reference pixel stands for the backdrop; any other is
            // compared as if opaque. Alpha is forced to 255 on both sides, so only the colours
            // count.
            const QRgb expected = qAlpha(w) == 0 ? kBackdrop : (w | 0xFF000000u);
            const QRgb g = got.pixel(x, y) | 0xFF000000u;
            if (g != expected) {
                char buf[160];
                std::snprintf(buf, sizeof buf, "pixel (%d, %d): got #%06x, want #%06x (alpha %d)",
                              x, y, g & 0xFFFFFF, expected & 0xFFFFFF, qAlpha(w));
                return buf;
            }
        }
    return {};
}

void ExpectFrames(const QString& gif, const QStringList& references) {
    const std::vector<QImage> frames = Compose(gif);
    // More frames than references are accepted: the references are matched against the first
    // frames, in order.
    ASSERT_GE(frames.size(), std::size_t(references.size())) << qPrintable(gif);
    for (int i = 0; i < references.size(); ++i) {
        const QImage want(references[i]);
        // A reference that cannot be loaded must stop the test here, or it would show up as a
        // misleading size difference.
        ASSERT_FALSE(want.isNull()) << qPrintable(references[i]);
        EXPECT_EQ(Difference(frames[std::size_t(i)], want), "")
            << qPrintable(QFileInfo(gif).fileName()) << " frame " << i;
    }
}

class GifComposedCorpus : public ::testing::Test {
protected:
    void SetUp() override { ORBELIN_SKIP_WITHOUT_CORPUS(); }
};

} // namespace

TEST_F(GifComposedCorpus, PeterdnSuiteFramesMatch) {
    const QString dir = kGifComposedCorpus + "/peterdn-gif-test-suite/gifs/";
    const QStringList gifs = QDir(dir).entryList({"*.gif"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(gifs.isEmpty());
    for (const QString& name : gifs) {
        const QString base = QFileInfo(name).completeBaseName();
        // References are either one picture named after the GIF or a series numbered from 0, read
        // up to the first missing number.
        QStringList references;
        if (QFile::exists(dir + "frames/" + base + ".png"))
            references << dir + "frames/" + base + ".png";
        for (int i = 0; QFile::exists(dir + "frames/" + base + "-" + QString::number(i) + ".png");
             ++i)
            references << dir + "frames/" + base + "-" + QString::number(i) + ".png";
        SCOPED_TRACE(qPrintable(name));
        ExpectFrames(dir + name, references);
    }
}

TEST_F(GifComposedCorpus, WuffsRedBlueFirstPassMatches) {
    QStringList references;
    // The frame number is padded with zeros to six digits, so i = 3 asks for
    // animated-red-blue.000003.nie.png.
    for (int i = 0; i < 4; ++i)
        references << kGifComposedCorpus +
                          QString("/_generated/wuffs/test/data/animated-red-blue.%1.nie.png")
                              .arg(i, 6, 10, QChar('0'));
    ExpectFrames(kGifComposedCorpus + "/wuffs/test/data/animated-red-blue.gif", references);
}

TEST_F(GifComposedCorpus, PillowDisposalCases) {
    const QString dir = kGifComposedCorpus + "/pillow/Tests/images/";
    // Disposal 3 on the first frame: the second frame shows over what lay under the picture.
    const std::vector<QImage> prev = Compose(dir + "dispose_prev_first_frame.gif");
    ASSERT_GE(prev.size(), 2u);
    EXPECT_EQ(Difference(prev[1], QImage(dir + "dispose_prev_first_frame_seeked.png")), "");

    // 3 x 1, transparent index 2, disposal 2 between frames.
    const std::vector<QImage> t = Compose(dir + "transparent_dispose.gif");
    // Exactly three frames, since each one is indexed below. The green ends of the second frame
    // are cleared by its disposal, so the backdrop is back on both sides of the blue in the third.
    ASSERT_EQ(t.size(), 3u);
    const QRgb blue = qRgb(0, 0, 255), green = qRgb(0, 255, 24);
    const std::vector<std::vector<QRgb>> want{
        {kBackdrop, blue, kBackdrop}, {green, blue, green}, {kBackdrop, blue, kBackdrop}};
    for (std::size_t f = 0; f < want.size(); ++f)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(t[f].pixel(x, 0) | 0xFF000000u, want[f][std::size_t(x)])
                << "frame " << f << " x " << x;
}

// On an 8-bit screen every frame of the suite is dithered as the plain serpentine diffusion of
// the whole frame dithers it, wherever the frame lies against the logical screen.
TEST_F(GifComposedCorpus, PeterdnSuiteDithersAsTheWholeFrame) {
    const QString dir = kGifComposedCorpus + "/peterdn-gif-test-suite/gifs/";
    const QStringList gifs = QDir(dir).entryList({"*.gif"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(gifs.isEmpty());
    for (const QString& name : gifs) {
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(name);
        GifGraphic image({.paletteScreen = true});
        image.LoadFromData(f.readAll());
        for (int i = 0; i < image.FrameList.Count(); ++i) {
            GifFrame& frame = *image.FrameList[i];
            // An empty frame has no pixels to copy or dither.
            if (frame.Empty()) continue;
            const int w = frame.FrameWidth(), h = frame.FrameHeight();
            const GifColorMap& map = frame.EffectiveColors();
            std::vector<orbelin::testing::Rgb> colours;
            // EntryCount limits the loop, so the reference sees the entries in use and not
            // whatever else the array has room for.
            for (int c = 0; c < map.EntryCount; ++c) {
                const GifColor& e = map.ColorEntries[std::size_t(c)];
                colours.push_back({e.Red, e.Green, e.Blue});
            }
            // An index counts as transparent only when the frame is flagged so and has a control
            // extension to read it from. Otherwise -1 is passed, which no pixel byte can equal.
            const int transparent = frame.HasTransparency && frame.ControlExtension
                                        ? frame.ControlExtension->TransparentIndex()
                                        : -1;
            const std::vector<std::uint8_t> pixels(frame.PixelData.get(),
                                                   frame.PixelData.get() + std::size_t(w) * h);
            const std::vector<std::uint8_t> want =
                orbelin::testing::ReferenceDither(colours, pixels, w, h, transparent);
            const QImage* bitmap = GetFrameBitmap(frame);
            ASSERT_TRUE(bitmap) << qPrintable(name) << " frame " << i;
            // A frame wholly beside the screen shows nothing and is not dithered at all.
            const int shownRows = frame.FrameLeft() >= image.GetWidth()
                                      ? 0
                                      : std::clamp(image.GetHeight() - frame.FrameTop(), 0, h);
            // Only those rows are compared, but over the frame's full width, including columns
            // beyond the screen.
            for (int y = 0; y < shownRows; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(bitmap->pixelIndex(x, y), want[std::size_t(y) * w + x])
                        << qPrintable(name) << " frame " << i << " pixel " << x << "," << y;
        }
    }
}
