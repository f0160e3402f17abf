// Metafiles store sRGB: on a screen whose profile is P3 they show as lcms2 converts sRGB to P3,
// at their size and fitted; with colour management off or an sRGB screen every byte is as
// before.
#include "colour/colour_transform.h"
#include "helpers.h"
#include "recipes.h"
#include "support/colour_profiles.h"

using namespace recipes;
using namespace helpers;

namespace {

// Four quadrants, each a flat rectangle of its own colour.
QByteArray Quadrants() {
    std::vector<QByteArray> all = WmfCanvas();
    const std::uint32_t colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x2878C8}; // COLORREFs
    for (int i = 0; i < 4; ++i) {
        all.push_back(WmfBrush(colours[i]));
        all.push_back(WmfSelect(2));
        const int l = i % 2 * 50, t = i / 2 * 50;
        all.push_back(WmfRect(l, t, l + 50, t + 50));
        all.push_back(WmfDelete(2));
    }
    all.push_back(kWmfEof);
    return Wmf(all);
}

TEST(MetafileColour, DrawnForTheScreensProfile) {
    const QByteArray p3 = orbelin::test::MakeP3Profile();
    const QByteArray srgb = orbelin::colour::SrgbProfile();
    for (const QSize size : {QSize(100, 100), QSize(50, 50)}) {
        SCOPED_TRACE(size.width());
        orbelin::colour::SetDisplay(false);
        const QImage stored = Render(Quadrants(), size);
        orbelin::colour::SetDisplay(true);
        EXPECT_EQ(Render(Quadrants(), size), stored) << "an sRGB screen";
        orbelin::colour::SetDisplay(true, p3);
        const QImage shown = Render(Quadrants(), size);
        orbelin::colour::SetDisplay(false);
        for (int i = 0; i < 4; ++i) {
            const int x = size.width() * (2 * (i % 2) + 1) / 4;
            const int y = size.height() * (2 * (i / 2) + 1) / 4;
            const QRgb s = stored.pixel(x, y);
            const auto want =
                orbelin::test::ReferenceColour(srgb, p3, {qRed(s), qGreen(s), qBlue(s)});
            EXPECT_LE(orbelin::test::ChannelDistance(shown.pixel(x, y), want), 2)
                << "quadrant " << i;
        }
        EXPECT_NE(Pixel(stored, size.width() / 4, size.height() / 4),
                  Pixel(shown, size.width() / 4, size.height() / 4));
    }
}

} // namespace
