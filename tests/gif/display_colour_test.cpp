// GIF pictures in the screen's colours: the ICCRGBG1012 profile put together from its
// sub-blocks, and the colour tables (global and local) converted through it, so every frame
// shows as lcms2 converts its colours, fitted and at full size. A GIF without a profile is sRGB:
// converted for a screen that is not, every byte as stored otherwise.
#include "display_fixtures.h"

#include "colour/colour_transform.h"
#include "gif/gif_builder.h"
#include "support/colour_profiles.h"

#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

const Rgb kColours[16] = {{255, 0, 0},    {0, 255, 0},     {0, 0, 255},     {200, 120, 40},
                          {30, 60, 90},   {128, 128, 128}, {255, 255, 255}, {0, 0, 0},
                          {250, 200, 10}, {10, 200, 250},  {180, 20, 160},  {90, 160, 60},
                          {60, 30, 20},   {240, 170, 150}, {20, 120, 120},  {220, 220, 120}};

// 64 x 64: sixteen flat patches of 16 x 16, index i in patch i.
FrameRecipe Patches(int first = 0) {
    FrameRecipe f = Solid(0, 0, 64, 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            f.pixels[std::size_t(y) * 64 + x] = std::uint8_t((first + (y / 16) * 4 + x / 16) % 16);
    return f;
}

GifRecipe Still() {
    GifRecipe r{64, 64, {}, 0, {}};
    r.global.assign(std::begin(kColours), std::end(kColours));
    r.frames.push_back(Patches());
    return r;
}

// The file with each profile in an ICCRGBG1012 extension of sub-blocks of blockSize bytes,
// before the first frame.
QByteArray WithProfiles(const GifRecipe& recipe, const std::vector<QByteArray>& profiles,
                        int blockSize = 255) {
    std::vector<std::uint8_t> bytes = MakeGif(recipe);
    GifBuilder extensions;
    for (const QByteArray& icc : profiles)
        extensions.Application("ICCRGBG1012", SubBlocks(Bytes(icc.begin(), icc.end()), blockSize));
    const std::size_t table =
        recipe.global.empty() ? 0 : 3 * (std::size_t(1) << TableBits(recipe.global.size()));
    bytes.insert(bytes.begin() + std::ptrdiff_t(13 + table), extensions.out.begin(),
                 extensions.out.end());
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray WithProfile(const GifRecipe& recipe, const QByteArray& icc, int blockSize = 255) {
    return WithProfiles(recipe, icc.isEmpty() ? std::vector<QByteArray>{} : std::vector{icc},
                        blockSize);
}

QImage Drawn(GifGraphic& gif, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    gif.Draw(painter, out.rect());
    return out;
}

// The picture drawn at size with colour management off, then for the screen's profile screen
// ("" for sRGB).
std::pair<QImage, QImage> OffAndOn(const QByteArray& file, QSize size, const QByteArray& screen) {
    colour::SetDisplay(false);
    GifGraphic off;
    off.LoadFromData(file);
    const QImage stored = Drawn(off, size);
    colour::SetDisplay(true, screen);
    GifGraphic on;
    on.LoadFromData(file);
    const QImage shown = Drawn(on, size);
    colour::SetDisplay(false);
    return {stored, shown};
}

// The middle of each patch of shown within 2 of lcms2's conversion of stored's.
void ExpectPatchesConverted(const QImage& stored, const QImage& shown, const QByteArray& source,
                            const QByteArray& target, const std::string& what) {
    ASSERT_EQ(stored.size(), shown.size()) << what;
    for (int i = 0; i < 16; ++i) {
        const QPoint at(stored.width() * (2 * (i % 4) + 1) / 8,
                        stored.height() * (2 * (i / 4) + 1) / 8);
        const QRgb s = stored.pixel(at);
        const auto want = test::ReferenceColour(source, target, {qRed(s), qGreen(s), qBlue(s)});
        EXPECT_LE(test::ChannelDistance(shown.pixel(at), want), 2) << what << " patch " << i;
    }
}

class GifColour : public ::testing::Test {
protected:
    void TearDown() override { colour::SetDisplay(false); }
};

TEST_F(GifColour, TheProfileIsPutTogetherFromItsSubBlocks) {
    const QByteArray p3 = test::MakeP3Profile();
    for (const int blockSize : {255, 7, 1}) {
        const QByteArray file = WithProfile(Still(), p3, blockSize);
        GifImage core;
        core.LoadFromData(reinterpret_cast<const std::uint8_t*>(file.constData()),
                          std::size_t(file.size()));
        EXPECT_EQ(QByteArray::fromStdString(core.IccProfile()), p3) << blockSize;
        GifGraphic graphic;
        graphic.LoadFromData(file);
        EXPECT_EQ(graphic.Colour().Describe(), "icc") << blockSize;
        EXPECT_EQ(graphic.Colour().DisplayName(), "Display P3") << blockSize;
    }
    GifGraphic plain;
    plain.LoadFromData(WithProfile(Still(), {}));
    EXPECT_EQ(plain.Colour().Describe(), "srgb");
    // A profile that cannot be used: shown as sRGB, with the reason.
    GifGraphic cut;
    cut.LoadFromData(WithProfile(Still(), p3.left(200)));
    EXPECT_EQ(cut.Colour().Describe(), "ignored: profile truncated");
    // Of two, the first.
    const QByteArray two = WithProfiles(Still(), {p3, test::MakeSwappedProfile()});
    GifImage core;
    core.LoadFromData(reinterpret_cast<const std::uint8_t*>(two.constData()),
                      std::size_t(two.size()));
    EXPECT_EQ(QByteArray::fromStdString(core.IccProfile()), p3);
}

TEST_F(GifColour, FramesShowAsLcmsConvertsTheirTables) {
    for (const QByteArray& icc : {test::MakeP3Profile(), test::MakeSwappedProfile()}) {
        const QByteArray file = WithProfile(Still(), icc);
        for (const QSize size : {QSize(64, 64), QSize(16, 16)}) {
            const auto [stored, shown] = OffAndOn(file, size, {});
            ExpectPatchesConverted(stored, shown, icc, {}, "at " + std::to_string(size.width()));
        }
    }
    // Stored red shows green: the conversion happened.
    const auto [stored, shown] =
        OffAndOn(WithProfile(Still(), test::MakeSwappedProfile()), QSize(64, 64), {});
    EXPECT_GT(qRed(stored.pixel(8, 8)), 240);
    EXPECT_GT(qGreen(shown.pixel(8, 8)), 240);
    EXPECT_LT(qRed(shown.pixel(8, 8)), 15);
}

TEST_F(GifColour, ALocalTableConvertsAsTheGlobalOne) {
    // Two frames: the second covers the first with its own table, the colours in another order.
    GifRecipe animation = Still();
    FrameRecipe second = Patches(5);
    second.local.assign(std::begin(kColours), std::end(kColours));
    std::reverse(second.local.begin(), second.local.end());
    animation.frames.push_back(second);
    const QByteArray icc = test::MakeSwappedProfile();
    const QByteArray file = WithProfile(animation, icc);
    std::vector<QImage> stored, shown;
    for (const bool on : {false, true}) {
        colour::SetDisplay(on);
        GifGraphic graphic;
        graphic.LoadFromData(file);
        PlayComposed(graphic, qRgb(0, 0, 0), [&](const QImage& composed, int, int) {
            (on ? shown : stored).push_back(composed.copy());
        });
    }
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(shown.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        ExpectPatchesConverted(stored[i], shown[i], icc, {}, "frame " + std::to_string(i));
}

TEST_F(GifColour, WithoutAProfileSrgbFollowsTheScreen) {
    const QByteArray p3 = test::MakeP3Profile();
    const QByteArray file = WithProfile(Still(), {});
    for (const QSize size : {QSize(64, 64), QSize(16, 16)}) {
        const std::string what = "at " + std::to_string(size.width());
        const auto [stored, shown] = OffAndOn(file, size, p3);
        ExpectPatchesConverted(stored, shown, colour::SrgbProfile(), p3, what);
        EXPECT_NE(stored.pixel(2, 2), shown.pixel(2, 2)) << what;
        const auto [asStored, onSrgb] = OffAndOn(file, size, {});
        EXPECT_EQ(asStored, onSrgb) << what << ": every byte on an sRGB screen";
    }
}

TEST_F(GifColour, AnotherScreenProfileConvertsTheTablesAgain) {
    const QByteArray p3 = test::MakeP3Profile();
    const QByteArray icc = test::MakeSwappedProfile();
    GifGraphic graphic;
    graphic.LoadFromData(WithProfile(Still(), icc));
    // Off: as stored.
    const QImage stored = Drawn(graphic, QSize(64, 64));
    const QImage storedFitted = Drawn(graphic, QSize(32, 32));
    colour::SetDisplay(true);
    ExpectPatchesConverted(stored, Drawn(graphic, QSize(64, 64)), icc, {}, "sRGB screen");
    colour::SetDisplay(true, p3);
    ExpectPatchesConverted(storedFitted, Drawn(graphic, QSize(32, 32)), icc, p3,
                           "P3 screen, fitted");
    colour::SetDisplay(false);
    EXPECT_EQ(Drawn(graphic, QSize(64, 64)), stored);
}

} // namespace
