// A bitmap in a real picture view: fitted, it is decoded straight to the size drawn and never
// held whole; drawn at its size afterwards, or printed larger, it shows the full picture.
#include "core/main_thread.h"
#include "graphics/area_shrink.h"
#include "graphics/bmp_recipes.h"
#include "graphics/raster_image.h"
#include "widgets/picture_view.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbelin {
namespace {

using test::BmpRecipe;

// The largest difference of any channel, premultiplied; -1 when the sizes differ.
int LargestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage ca = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage cb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((ca.pixel(x, y) >> shift) & 0xFF) -
                                               int((cb.pixel(x, y) >> shift) & 0xFF)));
    return most;
}

// Paints the view as the screen would, then again once the decode the paint started has
// ended on the pool: what the user sees a moment later.
QImage GrabDecoded(PictureView& view) {
    view.grab();
    const Graphic* g = view.picture().graphic();
    mainthread::WaitUntil([&] { return !g || !g->Decoding(); });
    return view.grab().toImage();
}

TEST(BmpInPictureView, FittedThenFullThenPrinted) {
    RegisterBuiltinFormats();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        BmpRecipe recipe;
    };
    const Case cases[] = {
        {"24-bit", {.width = 61, .height = 47, .bits = 24}},
        {"8-bit RLE", {.width = 61, .height = 47, .bits = 8, .coding = test::kRle8}},
        {"4-bit top-down, short table",
         {.width = 61, .height = 47, .bits = 4, .topDown = true, .colours = 5}},
        {"32-bit with alpha",
         {.width = 61,
          .height = 47,
          .bits = 32,
          .coding = test::kBitfields,
          .headerSize = 124,
          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("picture.bmp");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(test::MakeBmp(c.recipe));
        }
        BmpGraphic reference;
        reference.LoadFromFile(path);
        const QImage full = *reference.Raster();
        ASSERT_EQ(full.size(), QSize(61, 47));

        PictureView view;
        view.setStretch(true);
        view.loadFromFile(path);
        const Graphic* g = view.picture().graphic();
        ASSERT_NE(g, nullptr);

        // Fitted: the raster is the size drawn and what the view shows, 1:1.
        view.resize(20, 15);
        const QImage fitted = GrabDecoded(view);
        ASSERT_NE(g->Raster(), nullptr);
        EXPECT_EQ(g->Raster()->size(), QSize(20, 15));
        EXPECT_LE(LargestDifference(*g->Raster(), shrinkByArea(full, QSize(20, 15))), 1);
        if (!full.hasAlphaChannel()) {
            EXPECT_EQ(LargestDifference(fitted, *g->Raster()), 0);
        }

        // Printed larger than the fitted raster: the full picture, scaled.
        QImage printed(122, 94, QImage::Format_ARGB32_Premultiplied);
        QImage wanted = printed;
        printed.fill(Qt::transparent);
        wanted.fill(Qt::transparent);
        {
            QPainter painter(&printed);
            view.picture().graphic()->Draw(painter, printed.rect());
            QPainter direct(&wanted);
            direct.drawImage(QRectF(wanted.rect()), full);
        }
        EXPECT_EQ(LargestDifference(printed, wanted), 0);
        EXPECT_EQ(g->Raster()->size(), QSize(20, 15));

        // At its own size: the full picture.
        view.setStretch(false);
        view.resize(61, 47);
        const QImage natural = GrabDecoded(view);
        ASSERT_NE(g->Raster(), nullptr);
        EXPECT_EQ(LargestDifference(*g->Raster(), full), 0);
        if (!full.hasAlphaChannel()) {
            EXPECT_EQ(LargestDifference(natural, full), 0);
        }

        // Fitted again, to another size, from the full picture it now holds.
        view.setStretch(true);
        view.resize(30, 47);
        GrabDecoded(view);
        EXPECT_EQ(g->Raster()->size(), QSize(30, 47));
        EXPECT_LE(LargestDifference(*g->Raster(), shrinkByArea(full, QSize(30, 47))), 1);
    }
}

} // namespace
} // namespace orbelin
