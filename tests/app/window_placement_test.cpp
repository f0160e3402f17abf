// Where a stored window placement goes on the screens that are there now.
#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace orbelin {
// Runs a table of stored window bounds through placeOnScreens() and compares each result with the
// bounds wanted. The rows show the rule: the screen sharing most with the window is chosen, the
// primary if none does, then the size is cut to that area and the position moved inside it.
// PrintTo() sits in the namespace of WindowBounds because googletest finds it there by argument
// lookup when it prints a mismatch.
void PrintTo(const WindowBounds& b, std::ostream* out) {
    *out << b.left << ',' << b.top << ' ' << b.width << " x " << b.height;
}
} // namespace orbelin

using namespace orbelin;

namespace {

TEST(WindowPlacement, StoredBoundsComeBackInsideAPresentScreen) {
    const QRect wide(0, 0, 1600, 1000);
    const QRect small(0, 0, 1280, 720);
    const QRect halved(0, 0, 800, 500);       // 1600 x 1000 at a scale factor of 2
    const QRect underPanel(0, 32, 1280, 688); // a panel along the top
    const QRect rightOfWide(1600, 0, 1280, 720);
    const QRect leftOfWide(-1280, 0, 1280, 1024);
    struct Case {
        const char* what;
        QList<QRect> screens; // available areas, the primary first
        // Bounds are left, top, width, height. For 1500, 50, 900 x 600, 100 columns lie on the
        // primary and 800 on the second screen, so the left edge moves to 1600. In the extreme row
        // left + width does not fit an int.
        WindowBounds stored, placed;
    } const cases[] = {
        {"fits: kept", {wide}, {20, 100, 780, 500}, {20, 100, 780, 500}},
        {"fits exactly: kept", {small}, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {"stored at another scale factor", {halved}, {20, 100, 902, 625}, {0, 0, 800, 500}},
        {"left of the screen", {wide}, {-50, 100, 780, 500}, {0, 100, 780, 500}},
        {"past the bottom right", {wide}, {1500, 900, 400, 300}, {1200, 700, 400, 300}},
        {"under a panel", {underPanel}, {20, 0, 780, 500}, {20, 32, 780, 500}},
        {"taller than the area", {underPanel}, {20, 10, 780, 900}, {20, 32, 780, 688}},
        {"its monitor unplugged", {wide}, {1700, 100, 800, 600}, {800, 100, 800, 600}},
        {"mostly on the second screen",
         {wide, rightOfWide},
         {1500, 50, 900, 600},
         {1600, 50, 900, 600}},
        {"mostly on the primary", {wide, rightOfWide}, {1000, 50, 900, 600}, {700, 50, 900, 600}},
        {"on a screen left of the primary",
         {wide, leftOfWide},
         {-1200, 100, 800, 600},
         {-1200, 100, 800, 600}},
        {"on no screen: the primary",
         {wide, rightOfWide},
         {5000, 3000, 400, 300},
         {1200, 700, 400, 300}},
        {"no size", {wide}, {20, 100, 0, -3}, {20, 100, 1, 1}},
        {"extreme numbers", {wide}, {INT_MAX, INT_MIN, INT_MAX, 5}, {0, 0, 1600, 5}},
        {"no screens: as stored", {}, {-50, 100, 3000, 2000}, {-50, 100, 3000, 2000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeOnScreens(c.stored, c.screens), c.placed) << c.what;
}

} // namespace
