/*
 * Checks the arithmetic that places a picture in its viewing area: rounding, centring, fitting,
 * zooming and scrolling, and also how a file extension is taken from a path. Most tests run a
 * table of cases through one function. A Placement is written as left, top, width, height, and the
 * expected numbers rest on halves being rounded to even, which the first test pins down.
 */
#include "viewing/geometry.h"

#include "core/file_name.h"
#include "core/rounding.h"

#include <gtest/gtest.h>

using namespace orbelin::viewing;

namespace orbelin::viewing {
// GoogleTest finds this through the namespace of Placement, so it has to stay in orbelin::viewing.
// A failed comparison then shows {12, 0, 607, 455} as "607x455 at 12,0".
void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.width << "x" << p.height << " at " << p.left << "," << p.top;
}
} // namespace orbelin::viewing

// Ordinary rounding would turn 2.5 into 3 and 12.5 into 13; here both go down to the even number,
// while 1.5 and 77.5 go up. The last two cases are not halves and simply go to the nearest number.
TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double x;
        int want;
    } cases[] = {
        {0.5, 0},     {1.5, 2},  {2.5, 2},   {77.5, 78},  {12.5, 12},
        {148.5, 148}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {606.67, 607},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orbelin::roundHalfToEven(c.x), c.want) << "round(" << c.x << ")";
}

TEST(Rounding, ZoomStepIsHeldAsASixByteReal) {
    // The stored step lies about 3.6e-13 below 1.4, far more than the few last digits
    // EXPECT_DOUBLE_EQ forgives, so a plain 1.4 would fail here.
    EXPECT_DOUBLE_EQ(defaultZoomStep(), 1.3999999999996362);
    EXPECT_NE(defaultZoomStep(), 1.4);
    EXPECT_EQ(asSixByteReal(0.75), 0.75); // exact values stay exact
}

// 455 - 300 leaves 155, half of which is 77.5 and becomes 78, while 5 gives 2.5 and becomes 2. A
// side larger than the area gives 0, not a negative offset.
TEST(Centring, DifferencesAreHalvedAndRoundedToEven) {
    const struct {
        int area, side, want;
    } cases[] = {
        {632, 400, 116}, {455, 300, 78}, {5, 0, 2}, {7, 0, 4}, {400, 400, 0}, {300, 400, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centreOffset(c.area, c.side), c.want) << c.area << " vs " << c.side;
}

TEST(Fit, ShrinksToTheAreaAndCentres) {
    // At the full width of 632 the 4:3 photo would be 474 high, over the 455 there is, so the
    // height decides: 455 / 0.75 = 606.67, rounded to 607, and the left edge is 12.5, rounded to
    // 12. The third view's old position 3, 4 plays no part in the result.
    const struct {
        const char* name;
        Placement view;
        QSize area;
        Placement want;
    } cases[] = {
        {"4:3 photo, height limits", {0, 0, 1000, 750}, {632, 455}, {12, 0, 607, 455}},
        {"wide strip, width limits", {0, 0, 1600, 400}, {632, 158 + 297}, {0, 148, 632, 158}},
        {"smaller picture only centred", {3, 4, 400, 300}, {632, 455}, {116, 78, 400, 300}},
        {"wider than the area but lower", {0, 0, 800, 100}, {632, 455}, {0, 188, 632, 79}},
    };
    for (const auto& c : cases) {
        // Receives the height-to-width ratio. Starting from 0 is enough here because each view has
        // a width to take it from.
        double aspect = 0;
        EXPECT_EQ(fitPictureView(c.view, c.area, aspect), c.want) << c.name;
    }
}

// The three calls share aspect, so their order matters. The second sets it from the shrunken 607 x
// 455 view, replacing the 0.75 of the first, and the third has no width to compute a ratio from
// and must leave it alone.
TEST(Fit, NeverEnlargesAndKeepsTheRatioOfAZeroWidthView) {
    double aspect = 0;
    const Placement shrunk = fitPictureView({0, 0, 1000, 750}, {632, 455}, aspect);
    // Growing the area again only re-centres.
    EXPECT_EQ(fitPictureView(shrunk, {1000, 800}, aspect), (Placement{196, 172, 607, 455}));
    // A view of width 0 keeps the earlier ratio.
    EXPECT_EQ(fitPictureView({0, 0, 0, 900}, {632, 455}, aspect).height, 455);
    EXPECT_DOUBLE_EQ(aspect, asSixByteReal(455.0 / 607.0));
}

// Width grows by 160 and height by 120, so the corner moves by half of each: 116 - 80 = 36 and 78
// - 60 = 18. Rounding to whole pixels hides that the step is slightly under 1.4.
TEST(Zoom, InAndOutKeepTheCentre) {
    const double f = defaultZoomStep();
    const Placement start{116, 78, 400, 300};
    const Placement in = zoomedIn(start, f);
    EXPECT_EQ(in, (Placement{36, 18, 560, 420}));
    EXPECT_EQ(zoomedOut(in, f), start);
}

TEST(Zoom, TinySides) {
    const double f = defaultZoomStep();
    // A side of 1 becomes 1.4 or 0.71, and both round back to 1, so it is stuck. A side of 2
    // becomes 2.8, so 3, or 1.43, so 1.
    const struct { int side, in, out; } cases[] = {{1, 1, 1}, {2, 3, 1}, {0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(zoomedIn({0, 0, c.side, c.side}, f).width, c.in) << "side " << c.side;
        EXPECT_EQ(zoomedOut({0, 0, c.side, c.side}, f).width, c.out) << "side " << c.side;
    }
    // 1 x 1 cannot grow again.
    EXPECT_EQ(zoomedIn(zoomedIn({0, 0, 1, 1}, f), f).height, 1);
}

TEST(Zoom, AboutAPointKeepsThatPictureDotUnderIt) {
    const double f = defaultZoomStep();
    const struct {
        const char* name;
        Placement view;
        QPointF point;
        bool in;
    } cases[] = {
        {"in, top-left quarter", {116, 78, 400, 300}, {150, 100}, true},
        {"in, off-centre on a large view", {-300, -200, 1400, 1000}, {600, 20}, true},
        {"out, near the right edge", {36, 18, 560, 420}, {590, 400}, false},
        {"in, pointer outside the picture", {116, 78, 400, 300}, {10, 440}, true},
    };
    for (const auto& c : cases) {
        const Placement z =
            c.in ? zoomedInAbout(c.view, f, c.point) : zoomedOutAbout(c.view, f, c.point);
        // The sizes are the zoom steps' own.
        const Placement step = c.in ? zoomedIn(c.view, f) : zoomedOut(c.view, f);
        // Only the sizes can be compared, since the plain steps hold the centre still and these
        // hold the given point.
        EXPECT_EQ(QSize(z.width, z.height), QSize(step.width, step.height)) << c.name;
        // The point's fraction of the picture before and after, within a pixel.
        const double fx = (c.point.x() - c.view.left) / c.view.width;
        // In the first case the point lies 34 / 400 = 0.085 across, which is 47.6 pixels of the
        // new 560, so the left edge belongs near 102.4. Whole-pixel edges explain the tolerance of
        // 1. For the pointer outside the picture the fractions are about -0.27 and 1.21, and they
        // must hold without being clamped.
        const double fy = (c.point.y() - c.view.top) / c.view.height;
        EXPECT_NEAR(z.left + fx * z.width, c.point.x(), 1.0) << c.name;
        EXPECT_NEAR(z.top + fy * z.height, c.point.y(), 1.0) << c.name;
    }
}

TEST(Scroll, OnlyALargerSideMovesAndNeverPastItsEdge) {
    const QSize area(632, 455);
    // The delta is added to the position, within limits of 0 and area minus side. For a height of
    // 900 the lower limit is 455 - 900 = -445, so -400 - 60 stops there. A view already past a
    // limit, such as left at 50, may move back towards it but no further away.
    const struct {
        const char* name;
        Placement view;
        QPoint delta;
        Placement want;
    } cases[] = {
        {"small picture stays", {116, 78, 400, 300}, {0, -60}, {116, 78, 400, 300}},
        {"tall picture scrolls down", {116, -100, 400, 900}, {0, -60}, {116, -160, 400, 900}},
        {"stops at the bottom edge", {116, -400, 400, 900}, {0, -60}, {116, -445, 400, 900}},
        {"stops at the top edge", {116, -20, 400, 900}, {0, 60}, {116, 0, 400, 900}},
        {"wide picture sideways", {-10, 0, 1000, 300}, {-60, 0}, {-70, 0, 1000, 300}},
        {"dragged beyond is not pulled back", {50, 0, 1000, 300}, {-20, 0}, {30, 0, 1000, 300}},
        {"nor pushed further", {50, 0, 1000, 300}, {20, 0}, {50, 0, 1000, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrolled(c.view, area, c.delta), c.want) << c.name;
}

TEST(Extension, LastDotAfterLastSeparatorLowerCased) {
    // A dot in a folder name does not count, and a name that starts with its only dot is all
    // extension. The paths are read as UTF-8 because one has a letter outside ASCII.
    const struct {
        const char* path;
        const char* want;
    } cases[] = {
        {"/a/PHOTO.JPG", ".jpg"},
        {"/a/b.tar.PCX", ".pcx"},
        {"/a.b/noext", ""},
        {"/a/b.jpg.png", ".png"},
        {"", ""},
        {"/a/.hidden", ".hidden"},
        {"/a/Č.Gif", ".gif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orbelin::lowerFileExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.want))
            << c.path;
}
