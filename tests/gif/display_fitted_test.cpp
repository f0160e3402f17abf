// GIF pictures drawn fitted, at full size and enlarged, through a real picture view: a fitted
// picture is its frame shrunk by area, made from the 8-bit pixels without a full-size 32-bit
// copy; at full size every pixel is the frame's own, also where a scroll area shows only part
// of a large frame; a fitted animation shows its composed bitmap shrunk.
#include "display_fixtures.h"

#include "graphics/area_shrink.h"
#include "widgets/picture_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// A table of 256 unrelated colours and a frame of random indices: every pixel differs from
// its neighbours, so a misplaced or mis-sampled pixel shows.
GifRecipe NoisyPicture(int width, int height, int transparent = -1) {
    QRandomGenerator random(7);
    GifRecipe r{width, height, {}, 0, {}};
    for (int i = 0; i < 256; ++i) {
        const quint32 v = random.generate();
        r.global.push_back(Rgb{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)});
    }
    FrameRecipe f = Solid(0, 0, width, height, 0);
    for (std::uint8_t& p : f.pixels)
        p = std::uint8_t(random.bounded(256));
    f.transparent = transparent;
    r.frames.push_back(f);
    return r;
}

// The frame as the file says it looks, made here from the recipe; transparent pixels are
// transparent.
QImage Expected(const FrameRecipe& f, const std::vector<Rgb>& table) {
    QImage out(f.width, f.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const int i = f.pixels[std::size_t(y) * f.width + x];
            const Rgb c = table[std::size_t(i)];
            out.setPixel(x, y, i == f.transparent ? 0 : qRgb(c.r, c.g, c.b));
        }
    return out;
}

// The largest difference of a colour channel.
int Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    const QImage pa = a.convertToFormat(QImage::Format_RGB32);
    const QImage pb = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y), q = pb.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

class FittedGif : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        RegisterGIFFormat({.paletteScreen = false, .clock = &clock});
    }
    void TearDown() override {
        view.reset();
        RegisterGIFFormat();
    }

    QString Write(const QString& name, const GifRecipe& recipe) {
        const std::vector<std::uint8_t> bytes = MakeGif(recipe);
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return f.fileName();
    }

    // A picture view showing the file, fitted to size (stretched) or at its own size.
    PictureView& Show(const QString& file, QSize fitted) {
        view = std::make_unique<PictureView>();
        view->loadFromFile(file);
        if (fitted.isValid()) {
            view->setStretch(true);
            view->resize(fitted);
        }
        return *view;
    }

    GifGraphic& Gif() { return dynamic_cast<GifGraphic&>(*view->picture().graphic()); }

    // What the first frame holds: its bitmap stays the frame's own 8-bit pixels and no
    // full-size 32-bit copy exists.
    void ExpectNoFullSizeCopy(const char* name) {
        GifFrame& frame = *Gif().FrameList[0];
        const GifFrameCache& cache = FrameCache(frame);
        ASSERT_TRUE(cache.FrameBitmap) << name;
        EXPECT_EQ(cache.FrameBitmap->format(), QImage::Format_Indexed8) << name;
        EXPECT_EQ(cache.FrameBitmap->constBits(), frame.PixelData.get()) << name;
        EXPECT_TRUE(cache.Opaque.isNull()) << name;
        EXPECT_TRUE(cache.Masked.isNull()) << name;
        EXPECT_EQ(ImageCache(Gif()).ComposedBitmap, nullptr) << name;
    }

    QTemporaryDir dir;
    ScriptedClock clock;
    std::unique_ptr<PictureView> view;
};

} // namespace

// Fitted, the view shows the frame shrunk by area, whatever the ratio, and holds the shrunk
// copy of the drawn size and nothing of full size in 32 bits; zoomed to full size after that,
// it shows every pixel of the frame exactly; fitted again, it holds no full-size copy again.
TEST_F(FittedGif, FittedIsTheShrunkFrameAndFullSizeIsExact) {
    struct Case {
        const char* name;
        QSize picture, fitted;
    };
    for (const Case& c :
         {Case{"a third", {300, 240}, {100, 80}}, Case{"uneven ratio", {301, 203}, {97, 71}},
          Case{"one side only", {300, 200}, {300, 120}},
          Case{"large, above the cached copy size", {1100, 1000}, {330, 300}}}) {
        const GifRecipe recipe = NoisyPicture(c.picture.width(), c.picture.height());
        const QImage full = Expected(recipe.frames[0], recipe.global);
        PictureView& v = Show(Write("fitted.gif", recipe), c.fitted);

        const QImage fitted = v.grab().toImage();
        const QImage want = shrinkByArea(full.convertToFormat(QImage::Format_RGB32), c.fitted);
        EXPECT_LE(Difference(fitted, want), 1) << c.name;
        ExpectNoFullSizeCopy(c.name);
        EXPECT_EQ(FrameCache(*Gif().FrameList[0]).Shrunk.size(), c.fitted) << c.name;

        v.setStretch(false);
        v.resize(c.picture);
        const QImage natural = v.grab().toImage();
        EXPECT_EQ(Difference(natural, full), 0) << c.name;
        if (std::int64_t(c.picture.width()) * c.picture.height() > CachedCopyPixels)
            ExpectNoFullSizeCopy(c.name);

        // Fitted again, the view lets go of what only full size needed.
        v.setStretch(true);
        v.resize(c.fitted);
        EXPECT_LE(Difference(v.grab().toImage(), want), 1) << c.name;
        ExpectNoFullSizeCopy(c.name);
    }
}

// Transparent pixels lend no colour when shrunk, and let the canvas show at full size and
// enlarged, on the plain bitmap (the frame's own indices) and on the dithered one (a copy in
// the 216-colour cube, its mask from the file's indices).
TEST_F(FittedGif, TransparentPixelsShrinkAndStretchOverTheCanvas) {
    const QRgb backdrop = qRgb(10, 200, 30);
    struct Case {
        const char* name;
        QSize picture, drawn;
        bool dithered;
    };
    for (const Case& c : {Case{"shrunk", {300, 200}, {110, 70}, false},
                          Case{"shrunk, dithered", {300, 200}, {110, 70}, true},
                          Case{"full size, large", {1100, 1000}, {1100, 1000}, false},
                          Case{"full size, large, dithered", {1100, 1000}, {1100, 1000}, true},
                          Case{"enlarged, large", {1100, 1000}, {2310, 2000}, false},
                          Case{"enlarged", {30, 20}, {70, 50}, false}}) {
        const GifRecipe recipe = NoisyPicture(c.picture.width(), c.picture.height(), 3);
        auto image = LoadGif(recipe, {.paletteScreen = c.dithered, .clock = &clock});
        QImage canvas(c.drawn, QImage::Format_RGB32);
        canvas.fill(backdrop);
        {
            QPainter p(&canvas);
            image->Draw(p, canvas.rect());
        }
        // The reference: the frame's bitmap (dithered or not) with its mask as alpha,
        // shrunk by area, or stretched pixel by pixel by the platform.
        GifFrame& frame = *image->FrameList[0];
        QImage source = GetFrameBitmap(frame)->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const GifMask* mask = TransparencyMask(frame);
        ASSERT_NE(mask, nullptr) << c.name;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                if (mask->Transparent(x, y)) source.setPixel(x, y, 0);
        QImage want(c.drawn, QImage::Format_RGB32);
        want.fill(backdrop);
        {
            QPainter p(&want);
            if (c.drawn.width() < c.picture.width())
                p.drawImage(0, 0, shrinkByArea(source, c.drawn));
            else
                p.drawImage(want.rect(), source);
        }
        EXPECT_LE(Difference(canvas, want), c.drawn.width() < c.picture.width() ? 1 : 0) << c.name;
    }
}

// In a scroll area only part of a large picture is painted: the part shown is the frame's.
TEST_F(FittedGif, ScrolledFullSizePictureShowsItsOwnPixels) {
    const GifRecipe recipe = NoisyPicture(1100, 1000);
    const QImage full = Expected(recipe.frames[0], recipe.global);
    QScrollArea area;
    area.resize(400, 300);
    auto* shown = new PictureView;
    shown->loadFromFile(Write("large.gif", recipe));
    area.setWidget(shown);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    for (const QPoint scroll : {QPoint(0, 0), QPoint(555, 421), QPoint(5000, 5000)}) {
        area.horizontalScrollBar()->setValue(scroll.x());
        area.verticalScrollBar()->setValue(scroll.y());
        area.repaint();
        QApplication::processEvents();
        // What the window's backing store holds, as the screen shows it.
        const QWidget* port = area.viewport();
        const QPoint at = port->mapTo(&area, QPoint(0, 0));
        const QImage screen =
            area.screen()
                ->grabWindow(area.winId(), at.x(), at.y(), port->width(), port->height())
                .toImage();
        const QPoint origin = -shown->pos();
        EXPECT_EQ(Difference(screen, full.copy(QRect(origin, port->size()))), 0)
            << "scrolled to " << origin.x() << ", " << origin.y();
    }
    const GifFrameCache& cache =
        FrameCache(*dynamic_cast<GifGraphic&>(*shown->picture().graphic()).FrameList[0]);
    EXPECT_TRUE(cache.Opaque.isNull());
}

// A fitted animation shows its composed bitmap shrunk by area, frame after frame.
TEST_F(FittedGif, FittedAnimationShowsTheComposedBitmapShrunk) {
    GifRecipe recipe = NoisyPicture(300, 200);
    FrameRecipe second = recipe.frames[0];
    for (std::uint8_t& p : second.pixels)
        p = std::uint8_t(255 - p);
    recipe.frames[0].delay = second.delay = 5;
    recipe.frames.push_back(second);
    PictureView& v = Show(Write("moving.gif", recipe), QSize(120, 80));
    std::vector<int> painted;
    ImageCache(Gif()).PaintCallbacks.OnFramePaint = [&](GifPainter* p) {
        painted.push_back(p->FrameIndex);
    };
    QImage shot = v.grab().toImage();
    ASSERT_FALSE(painted.empty());
    QImage want = shrinkByArea(Expected(recipe.frames[0], recipe.global), QSize(120, 80));
    EXPECT_LE(Difference(shot, want), 1);
    // The painter thread goes on to the second frame and ends there (the file does not
    // loop); the next paint shows that frame shrunk.
    const GifImageCache& cache = ImageCache(Gif());
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.ActivePainter == nullptr; }, 60000));
    ASSERT_EQ(painted, (std::vector<int>{0, 1}));
    shot = v.grab().toImage();
    want = shrinkByArea(Expected(recipe.frames[1], recipe.global), QSize(120, 80));
    EXPECT_LE(Difference(shot, want), 1);
    ASSERT_TRUE(cache.ComposedBitmap);
    EXPECT_EQ(cache.ShrunkComposed.size(), QSize(120, 80));
}
