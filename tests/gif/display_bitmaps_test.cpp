// Frame bitmaps, palettes, dithering, masks and frame drawing.
#include "display_fixtures.h"

#include "core/main_thread.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// Builds small GIFs from recipes, loads them and checks each step from colour table to painted
// pixel. GetFrameBitmap makes an indexed bitmap, either with the stored indices or dithered to the
// 216-colour cube, and the transparency mask goes with it. DrawFrame and Draw then scale the
// result onto a canvas. Bitmaps, palettes and masks are cached per frame, so several tests call
// the same function twice and compare pointers or count progress reports. Expected values are
// worked out by hand, except for one dithering test that compares with ReferenceDither.
std::vector<std::uint8_t> Row(const QImage& bitmap, int y) {
    const std::uint8_t* p = bitmap.constScanLine(y);
    return {p, p + bitmap.width()};
}

struct ProgressLog {
    std::vector<std::pair<ProgressStage, int>> reports;
    // The handler keeps a pointer to this log, so the log must neither move nor go away while the
    // image can still report progress.
    void Attach(GifGraphic& image) {
        image.OnProgress = [this](const void*, ProgressStage stage, std::uint8_t percent, bool,
                                  const ProgressRect&, const std::string& msg) {
            // Progress with another message is left out, so that only the building of bitmaps is
            // recorded.
            if (msg == gifmsg::Rendering) reports.emplace_back(stage, percent);
        };
    }
};

} // namespace

TEST(GifPalettes, CubeHas216EntriesOf51Steps) {
    const PaletteHandle cube = MakeCubePalette();
    ASSERT_EQ(cube->size(), 216);
    EXPECT_EQ(cube->at(0), qRgb(0, 0, 0));
    EXPECT_EQ(cube->at(180), qRgb(255, 0, 0));
    // An entry's index is 36 times the red step plus 6 times the green step plus the blue step.
    // Steps 1, 2 and 3 give 36 + 12 + 3 = 51, and each step is worth 51, hence (51, 102, 153).
    // Pure red is 36 * 5 = 180.
    EXPECT_EQ(cube->at(36 * 1 + 6 * 2 + 3), qRgb(51, 102, 153));
    EXPECT_EQ(cube->at(215), qRgb(255, 255, 255));
    EXPECT_NE(MakeCubePalette(), cube) << "each call makes a new palette";
}

TEST(GifPalettes, DitheringFollowsFlagsAndScreen) {
    // The default flags give either answer, depending on the screen. dfDither alone dithers on a
    // true-colour screen too, while dfDitherOnPaletteScreen alone does not dither even on a
    // palette screen.
    struct Case {
        std::uint16_t flags;
        bool paletteScreen, dithering;
    } cases[] = {
        {GIFDefaultDrawOptions, false, false},
        {GIFDefaultDrawOptions, true, true},
        {dfDither, false, true},
        {dfDitherOnPaletteScreen, true, false},
        {0, true, false},
    };
    GifImage image;
    for (const Case& c : cases) {
        // Screen and flags change on one image between the cases, so the answer has to come from
        // their present values and not from an earlier call.
        DisplayContext(image).paletteScreen = c.paletteScreen;
        image.DrawFlags = c.flags;
        EXPECT_EQ(IsDithering(image), c.dithering)
            << "flags " << c.flags << " palette screen " << c.paletteScreen;
    }
}

TEST(GifPalettes, TrueColourScreenKeepsLocalTableAndIndices) {
    // The global table has two colours and the frame uses index 2, so the right result can come
    // only from the local table.
    GifRecipe r{3, 1, {{1, 1, 1}, {2, 2, 2}}, 0, {}};
    FrameRecipe f = Solid(0, 0, 3, 1, 0);
    f.pixels = {2, 0, 1};
    f.local = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}};
    r.frames.push_back(f);
    auto image = LoadGif(r);
    GifFrame& frame = *image->FrameList[0];
    const PaletteHandle palette = GetFramePalette(frame);
    ASSERT_TRUE(palette);
    // Only the first three entries are compared: a GIF colour table holds a power of two entries,
    // so a table of three colours is stored with four.
    EXPECT_EQ(palette->mid(0, 3),
              (GifPaletteEntries{qRgb(10, 0, 0), qRgb(0, 20, 0), qRgb(0, 0, 30)}));
    const QImage* bitmap = GetFrameBitmap(frame);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->format(), QImage::Format_Indexed8);
    EXPECT_EQ(Row(*bitmap, 0), (std::vector<std::uint8_t>{2, 0, 1}));
    EXPECT_EQ(bitmap->color(2), qRgb(0, 0, 30));
    EXPECT_EQ(GetFramePalette(frame), FrameCache(frame).BitmapPalette) << "the bitmap's own copy";
    EXPECT_NE(FrameCache(frame).BitmapPalette, palette);
}

TEST(GifPalettes, MissingTablesFailOnPaletteAndDraw) {
    // The file has neither a global nor a local table. It still loads; the failure comes when a
    // palette is first needed.
    GifRecipe r{2, 2, {}, 0, {Solid(0, 0, 2, 2, 1)}};
    auto image = LoadGif(r);
    try {
        GetPalette(*image);
        FAIL() << "no exception";
    } catch (const GifError& e) {
        EXPECT_STREQ(e.what(), "No global or local color table defined");
    }
    EXPECT_FALSE(image->PaletteBusy) << "the guard is cleared however the call ends";

    std::vector<std::string> errors;
    image->OnError = [&](const PictureError& e) { errors.emplace_back(e.what()); };
    QImage canvas(2, 2, QImage::Format_RGB32);
    {
        // The painter's scope closes before Drain, which runs what the draws left for the main
        // thread. Both draws meet the same missing table, yet one message must come out.
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
        image->Draw(p, canvas.rect());
    }
    mainthread::Drain();
    EXPECT_EQ(errors, std::vector<std::string>{"No global or local color table defined"})
        << "reported once, after the paint";
}

TEST(GifDither, PureColoursMapToTheirCubeEntries) {
    GifRecipe r{3, 1, {{255, 0, 0}, {0, 0, 0}, {255, 255, 255}}, 0, {}};
    FrameRecipe f = Solid(0, 0, 3, 1, 0);
    // Each channel of these colours is 0 or 255, both exact cube steps, so no error is left to
    // spread and every pixel maps on its own: red to 180, black to 0, white to 215.
    f.pixels = {0, 1, 2};
    r.frames.push_back(f);
    auto image = LoadGif(r, {.paletteScreen = true});
    const QImage* bitmap = GetFrameBitmap(*image->FrameList[0]);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Row(*bitmap, 0), (std::vector<std::uint8_t>{180, 0, 215}));
    EXPECT_EQ(GetFramePalette(*image->FrameList[0])->size(), 216);
}

TEST(GifDither, TransparentPixelTakesItsOwnColourAndSpreadsNoError) {
    // (25,25,25) leaves error 25 x 1024 of which 7/16 would lift the transparent (20,20,20)
    // to cube step 1; had the transparent pixel spread its own error 20 x 1024, the last
    // (25,25,25) would round up to step 1 as well.
    GifRecipe r{3, 1, {{25, 25, 25}, {20, 20, 20}}, 0, {}};
    FrameRecipe f = Solid(0, 0, 3, 1, 0);
    f.pixels = {0, 1, 0};
    f.transparent = 1;
    r.frames.push_back(f);
    auto image = LoadGif(r, {.paletteScreen = true});
    GifFrame& frame = *image->FrameList[0];
    const QImage* bitmap = GetFrameBitmap(frame);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(Row(*bitmap, 0), (std::vector<std::uint8_t>{0, 0, 0}));
    ASSERT_TRUE(TransparencyMask(frame));
    // Mask bits run from the high bit down: pixel 0 is 0x80 and pixel 1, the transparent one, is
    // 0x40.
    EXPECT_EQ(TransparencyMask(frame)->Bits[0], 0x40);
}

TEST(GifDither, MatchesPlainSerpentineDiffusion) {
    // A frame beyond the logical screen is dithered as a whole in the rows that reach the
    // screen (errors come in from its right edge in every backward row); rows below are black.
    struct Case {
        const char* name;
        int screenWidth, screenHeight, left, top;
        int transparent;
    };
    const Case cases[] = {
        {"on the screen", 37, 9, 0, 0, -1},
        {"with a transparent index", 37, 9, 0, 0, 5},
        {"past the right edge", 20, 9, 0, 0, -1},
        {"past the right and bottom edges", 30, 6, 4, 1, 5},
        {"left of the screen", 3, 9, 4, 0, -1},
    };
    // The frame is the same size in every case; only the screen, the frame's place and the
    // transparent index vary.
    const int w = 37, h = 9;
    for (const Case& c : cases) {
        std::mt19937 random(7); // fixed seed: the same frame every run
        std::vector<Rgb> colors(64);
        // Braced initialisers are evaluated left to right, so the three random values of a colour
        // are drawn in the same order with every compiler.
        for (Rgb& colour : colors)
            colour = {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())};
        FrameRecipe f = Solid(c.left, c.top, w, h, 0);
        // The remainder keeps every index inside the table of 64 colours.
        for (std::uint8_t& p : f.pixels)
            p = std::uint8_t(random() % 64);
        f.transparent = c.transparent;
        GifRecipe r{c.screenWidth, c.screenHeight, colors, 0, {f}};
        auto image = LoadGif(r, {.paletteScreen = true});
        const QImage* bitmap = GetFrameBitmap(*image->FrameList[0]);
        ASSERT_TRUE(bitmap) << c.name;
        const std::vector<std::uint8_t> want =
            ReferenceDither(colors, f.pixels, w, h, c.transparent);
        // Rows that reach the screen: with screen height 6 and top 1, 5 of the 9 rows are dithered
        // and the other 4 hold index 0. In the last case left 4 is not below the width 3, so no
        // row is dithered.
        const int shownRows =
            c.left >= c.screenWidth ? 0 : std::clamp(c.screenHeight - c.top, 0, h);
        // The whole width is compared, including columns past the screen's right edge, because
        // their errors flow back into visible pixels.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(bitmap->pixelIndex(x, y),
                          y < shownRows ? want[std::size_t(y) * w + x] : 0)
                    << c.name << ": pixel " << x << "," << y;
    }
}

TEST(GifMask, RowsArePaddedToWordsInBothBuilders) {
    // The mask is made on different paths with and without dithering, and both have to give the
    // same bytes.
    for (bool dither : {false, true}) {
        // 3 x 2, transparent index 1 at (2, 0) and (0, 1)
        FrameRecipe f = Solid(0, 0, 3, 2, 0);
        f.pixels = {0, 0, 1, 1, 0, 0};
        f.transparent = 1;
        GifRecipe r{3, 2, {{0, 0, 0}, {9, 9, 9}}, 0, {f}};
        auto image = LoadGif(r, {.paletteScreen = dither});
        GifFrame& frame = *image->FrameList[0];
        ASSERT_TRUE(HasMask(frame)) << "dither " << dither;
        const GifMask& mask = *TransparencyMask(frame);
        // Three pixels need one byte, which is padded to two. Row 0 has x = 2 transparent, giving
        // 0x20 0x00, and row 1 has x = 0, giving 0x80 0x00.
        EXPECT_EQ(mask.RowBytes, 2);
        EXPECT_EQ(mask.Bits, (std::vector<std::uint8_t>{0x20, 0x00, 0x80, 0x00}))
            << "dither " << dither;
        EXPECT_FALSE(frame.MaskOutdated);
    }
}

TEST(GifMask, UnusedTransparentIndexGivesNoMaskAndDrawsOpaque) {
    FrameRecipe f = Solid(0, 0, 2, 1, 0);
    // Index 1 is declared transparent but every pixel is 0, so there is nothing to mask.
    f.transparent = 1;
    GifRecipe r{2, 1, {{200, 0, 0}, {0, 0, 0}}, 0, {f}};
    auto image = LoadGif(r);
    GifFrame& frame = *image->FrameList[0];
    EXPECT_FALSE(HasMask(frame));
    QImage canvas(2, 1, QImage::Format_RGB32);
    canvas.fill(Qt::blue);
    QPainter p(&canvas);
    // Transparent drawing is asked for, yet the blue canvas must be covered completely.
    DrawFrame(frame, p, ProgressRect{0, 0, 2, 1}, true);
    p.end();
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(200, 0, 0));
}

TEST(GifFrameBitmap, ProgressEvery32RowsAndNotAgainWhenCached) {
    GifRecipe r{2, 70, {{0, 0, 0}, {1, 1, 1}}, 0, {Solid(0, 0, 2, 70, 1)}};
    auto image = LoadGif(r);
    ProgressLog log;
    log.Attach(*image);
    GifFrame& frame = *image->FrameList[0];
    const QImage* first = GetFrameBitmap(frame);
    using S = ProgressStage;
    // Running reports come at rows 0, 32 and 64 of 70, with the percentage cut down to a whole
    // number: 3200 / 70 gives 45 and 6400 / 70 gives 91.
    EXPECT_EQ(log.reports, (std::vector<std::pair<S, int>>{{S::Starting, 0},
                                                           {S::Running, 0},
                                                           {S::Running, 45},
                                                           {S::Running, 91},
                                                           {S::Ending, 100}}));
    log.reports.clear();
    // The same pointer and an empty log together show that the second call neither rebuilt the
    // bitmap nor reported anything.
    EXPECT_EQ(GetFrameBitmap(frame), first);
    EXPECT_TRUE(log.reports.empty());
}

TEST(GifFrameBitmap, EmptyFrameHasNoBitmapAndNoProgress) {
    GifGraphic image;
    image.HeaderItem.SetWidth(4);
    image.HeaderItem.SetHeight(4);
    // The frame is added by hand and never given pixels. The image itself has a size, so the
    // missing bitmap is due to the frame alone.
    image.FrameList.Add(std::make_unique<GifFrame>(&image));
    ProgressLog log;
    log.Attach(image);
    EXPECT_EQ(GetFrameBitmap(*image.FrameList[0]), nullptr);
    EXPECT_TRUE(log.reports.empty());
}

TEST(GifFrameBitmap, CancelledBuildLeavesNoBitmapAndBuildsAgain) {
    GifRecipe r{2, 2, {{0, 0, 0}, {1, 1, 1}}, 0, {Solid(0, 0, 2, 2, 1)}};
    auto image = LoadGif(r);
    bool cancel = true;
    image->OnProgress = [&](const void*, ProgressStage stage, std::uint8_t, bool,
                            const ProgressRect&, const std::string&) {
        // The exception stands for a user's cancel. GetFrameBitmap turns it into a null result
        // instead of passing it on, and must not keep the half-built bitmap, or the second call
        // could not start afresh.
        if (cancel && stage == ProgressStage::Running) throw DrawingAborted();
    };
    GifFrame& frame = *image->FrameList[0];
    EXPECT_EQ(GetFrameBitmap(frame), nullptr);
    cancel = false;
    EXPECT_NE(GetFrameBitmap(frame), nullptr);
}

// An animation's frame copies stay within its limit: frames earlier in the list give theirs
// up (32-bit copies before bitmaps), the frame being drawn keeps its own even alone over the
// limit, and a frame built again draws as before. Within the limit every frame is built once.
TEST(GifFrameCaches, AnimationKeepsItsCopiesWithinTheLimit) {
    const std::vector<Rgb> colours{{0, 0, 0}, {250, 0, 0}, {0, 250, 0}, {0, 0, 250}};
    GifRecipe r{8, 4, colours, 0, {}};
    for (int i = 0; i < 10; ++i) {
        // Fills cycle through indices 1, 2 and 3, which leaves index 0 to the top-left pixel
        // alone. That pixel can then be transparent without changing the rest of the frame.
        FrameRecipe f = Solid(0, 0, 8, 4, std::uint8_t(i % 3 + 1));
        f.pixels[0] = 0;              // the top-left pixel: index 0,
        if (i % 2) f.transparent = 0; // transparent in the odd frames (their masked copies)
        r.frames.push_back(f);
    }
    struct Case {
        const char* name;
        int frames; // the limit in frame copies; 0: the default limit
        int builds; // frame builds: the first drawing of frame 0, then two passes
    };
    // With room for three frames' copies, the 32-bit copies go and every frame bitmap stays;
    // with room for none, the second pass builds every bitmap again.
    for (const Case c :
         {Case{"default", 0, 10}, Case{"three frames", 3, 10}, Case{"none", -1, 20}}) {
        auto image = LoadGif(r);
        int builds = 0;
        image->OnProgress = [&](const void*, ProgressStage stage, std::uint8_t, bool,
                                const ProgressRect&, const std::string& msg) {
            // One Starting report is sent for each bitmap built, so this counts real builds and
            // not cache hits.
            if (msg == gifmsg::Rendering && stage == ProgressStage::Starting) ++builds;
        };
        GifImageCache& cache = ImageCache(*image);
        QImage canvas(8, 4, QImage::Format_RGB32);
        auto draw = [&](int i) {
            // White is in none of the frames, so a white pixel afterwards means that the frame
            // left it alone.
            canvas.fill(Qt::white);
            QPainter p(&canvas);
            DrawFrame(*image->FrameList[i], p, ToProgressRect(canvas.rect()), true);
        };
        draw(0);
        // Frame 0 is first drawn under the default limit to measure its copies, so that the limit
        // can be set as a multiple of that size whatever the bitmaps take in memory.
        const std::size_t one = FrameCacheBytes(*image->FrameList[0]);
        ASSERT_GT(one, 0u) << c.name;
        if (c.frames > 0) cache.FrameCacheLimit = std::size_t(c.frames) * one;
        // One byte is less than any frame's bitmap takes, so only the frame being drawn can keep
        // its copies.
        if (c.frames < 0) cache.FrameCacheLimit = 1;
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 10; ++i) {
                draw(i);
                std::size_t total = 0;
                for (const auto& frame : image->FrameList.ItemList)
                    total += FrameCacheBytes(*frame);
                const std::size_t own = FrameCacheBytes(*image->FrameList[i]);
                EXPECT_GT(own, 0u) << c.name << " frame " << i;
                // The larger of the two is the bound because the frame just drawn may exceed the
                // limit by itself; in that case the others must hold nothing.
                EXPECT_LE(total, std::max(cache.FrameCacheLimit, own)) << c.name << " frame " << i;
                const Rgb want = colours[std::size_t(i % 3 + 1)];
                EXPECT_EQ(canvas.pixel(1, 0), qRgb(want.r, want.g, want.b))
                    << c.name << " frame " << i;
                EXPECT_EQ(canvas.pixel(0, 0), i % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                    << c.name << " frame " << i;
            }
        }
        // Frame 0 is still cached when the first pass begins, so that pass builds 9 and the total
        // is 10. With no room to keep frames, the second pass builds all 10 again, making 20.
        EXPECT_EQ(builds, c.builds) << c.name;
    }
}

TEST(GifGeometry, MultiplyDivideRoundsToNearest) {
    // Halves round away from zero: 3 / 2 gives 2 and -3 / 2 gives -2. A zero divisor gives -1
    // instead of a division fault.
    struct Case {
        int a, b, c, want;
    } cases[] = {{10, 200, 100, 20},
                 {1, 3, 2, 2},
                 {1, 1, 3, 0},
                 {2, 1, 3, 1},
                 {-1, 3, 2, -2},
                 {5, 1, 0, -1},
                 {40000, 40000, 40000, 40000}};
    for (const Case& c : cases)
        EXPECT_EQ(multiplyDivide(c.a, c.b, c.c), c.want) << c.a << " * " << c.b << " / " << c.c;
}

TEST(GifGeometry, ScaledFrameRectScalesPlaceAndSize) {
    GifRecipe r{100, 100, {{0, 0, 0}}, 0, {Solid(10, 10, 30, 40, 0)}};
    auto image = LoadGif(r);
    // The target is twice the logical screen, so place 10 becomes 20 and size 30 x 40 becomes 60 x
    // 80. The rectangle holds edges, not sizes: right is 20 + 60 and bottom 20 + 80.
    const ProgressRect f = ScaledFrameRect(*image->FrameList[0], ProgressRect{0, 0, 200, 200});
    EXPECT_EQ(f, (ProgressRect{20, 20, 80, 100}));
    // A target of 50 x 50 halves everything, and its own corner is added after scaling: left 5 +
    // 5, top 7 + 5, then a size of 15 x 20.
    const ProgressRect g = ScaledFrameRect(*image->FrameList[0], ProgressRect{5, 7, 55, 57});
    EXPECT_EQ(g, (ProgressRect{10, 12, 25, 32}));
}

TEST(GifDraw, MaskedStretchKeepsDestinationWhereMaskIsSet) {
    QImage source(2, 1, QImage::Format_Indexed8);
    source.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0)});
    source.setPixel(0, 0, 0);
    source.setPixel(1, 0, 1);
    GifMask mask{2, 1, 2, {0x40, 0x00}}; // pixel 1 transparent
    // Scale 1 covers the unstretched copy. At scale 3 the mask has to grow with the picture, so
    // columns 0 to 2 turn red and 3 to 5 stay blue.
    for (int scale : {1, 3}) {
        QImage dest(2 * scale, scale, QImage::Format_RGB32);
        dest.fill(Qt::blue);
        QPainter p(&dest);
        MaskedStretchBlt(p, 0, 0, 2 * scale, scale, source, 0, 0, 2, 1, mask, 0, 0);
        p.end();
        for (int x = 0; x < 2 * scale; ++x)
            EXPECT_EQ(dest.pixel(x, scale - 1), x < scale ? qRgb(255, 0, 0) : qRgb(0, 0, 255))
                << "scale " << scale << " x " << x;
    }
}

TEST(GifDraw, DrawFrameTouchesOnlyTheFramesArea) {
    FrameRecipe f = Solid(1, 0, 2, 1, 1);
    f.pixels = {1, 2};
    f.transparent = 2;
    GifRecipe r{4, 1, {{0, 0, 0}, {0, 200, 0}, {9, 9, 9}}, 0, {f}};
    auto image = LoadGif(r);
    for (bool transparent : {true, false}) {
        QImage canvas(8, 2, QImage::Format_RGB32);
        canvas.fill(Qt::blue);
        QPainter p(&canvas);
        DrawFrame(*image->FrameList[0], p, ProgressRect{0, 0, 8, 2}, transparent);
        p.end();
        const QRgb blue = qRgb(0, 0, 255), green = qRgb(0, 200, 0);
        // When transparency is not asked for, the transparent index is painted with its table
        // colour.
        const QRgb under = transparent ? blue : qRgb(9, 9, 9);
        // Everything is doubled: the frame at column 1, two wide, covers columns 2 to 5. Its first
        // pixel fills 2 and 3, its transparent one 4 and 5, and the columns outside stay blue.
        const std::vector<QRgb> want{blue, blue, green, green, under, under, blue, blue};
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(canvas.pixel(x, 1), want[std::size_t(x)])
                << "transparent " << transparent << " x " << x;
    }
}

TEST(GifDraw, OneFrameImageDrawsDirectlyWithoutPainter) {
    GifRecipe r{2, 1, {{0, 0, 0}, {250, 0, 0}}, 0, {Solid(0, 0, 2, 1, 1)}};
    auto image = LoadGif(r);
    QImage canvas(4, 2, QImage::Format_RGB32);
    canvas.fill(Qt::blue);
    // The second round draws with the frame's bitmap already cached. Neither round may leave a
    // painter or a composed bitmap behind.
    for (int i = 0; i < 2; ++i) {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
    }
    EXPECT_EQ(canvas.pixel(3, 1), qRgb(250, 0, 0));
    EXPECT_EQ(ImageCache(*image).ActivePainter, nullptr);
    EXPECT_EQ(ImageCache(*image).ComposedBitmap, nullptr);
}

TEST(GifComposed, StartsFromFirstFrame) {
    // The second frame would paint the whole picture black, so red at column 1 shows that only
    // frame 0 has been composed.
    GifRecipe r{4, 1, {{0, 0, 0}, {250, 0, 0}}, 0, {Solid(1, 0, 2, 1, 1), Solid(0, 0, 4, 1, 0)}};
    auto image = LoadGif(r);
    const QImage* composed = GetComposedBitmap(*image);
    ASSERT_TRUE(composed);
    // The composed bitmap has the size of the logical screen, not that of the frame, which is only
    // 2 wide.
    EXPECT_EQ(composed->size(), QSize(4, 1));
    EXPECT_EQ(composed->pixel(1, 0), qRgb(250, 0, 0));
    EXPECT_EQ(GetComposedBitmap(*image), composed);
    DropComposedBitmap(*image);
    EXPECT_EQ(ImageCache(*image).ComposedBitmap, nullptr);
}
