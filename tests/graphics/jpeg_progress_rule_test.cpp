// When the JPEG decode reports running progress: the first callback only notes the time, then
// at most once per 500 ms and only when the truncated whole percentage
// 100 * (completed + counter / limit) / total changed, with the band of rows since the last one.
#include "graphics/jpeg_image.h"

#include <gtest/gtest.h>

namespace orbelin {
namespace {

struct Tick {
    std::int64_t now;
    long completed, counter, limit;
    int total, rows;
    int percent; // -1: no report expected
    int top = 0, bottom = 0;
    bool redraw = false;
};

struct Case {
    const char* name;
    std::vector<Tick> ticks;
};

const Case kCases[] = {
    {"first callback only notes the time",
     {{1000, 0, 90, 100, 1, 50, -1},
      {1499, 0, 95, 100, 1, 60, -1},
      {1500, 0, 96, 100, 1, 70, 96, 0, 70, true}}},
    {"at most once per 500 ms, measured from the last report",
     {{0, 0, 0, 100, 1, 0, -1},
      {500, 0, 10, 100, 1, 10, 10, 0, 10, true},
      {900, 0, 20, 100, 1, 20, -1},
      {999, 0, 30, 100, 1, 30, -1},
      {1000, 0, 40, 100, 1, 40, 40, 10, 40, true}}},
    {"only when the whole percentage changed",
     {{0, 0, 0, 1000, 1, 0, -1},
      {600, 0, 9, 1000, 1, 3, -1}, // 0.9 % truncates to 0
      {700, 0, 10, 1000, 1, 5, 1, 0, 5, true},
      {1300, 0, 19, 1000, 1, 6, -1},
      {1400, 0, 20, 1000, 1, 9, 2, 5, 9, true}}},
    {"passes: completed plus the fraction of this one over the total",
     {{0, 0, 0, 10, 3, 0, -1},
      {500, 1, 5, 10, 3, 0, 50, 0, 0, false},
      {1000, 2, 1, 3, 3, 0, 77, 0, 0, false}}}, // 100 * 2.333 / 3 = 77.7
    {"a band under 4 rows asks for no redraw",
     {{0, 0, 0, 100, 1, 0, -1},
      {500, 0, 3, 100, 1, 3, 3, 0, 3, false},
      {1000, 0, 7, 100, 1, 7, 7, 3, 7, true}}},
    {"a pass without a limit counts as not begun",
     {{0, 0, 0, 0, 2, 0, -1}, {500, 0, 7, 0, 2, 0, -1}, {1000, 1, 0, 0, 2, 0, 50, 0, 0, false}}},
};

TEST(JpegProgressRule, ReportsByTheRule) {
    for (const Case& c : kCases) {
        JpegProgressRule rule;
        int i = 0;
        for (const Tick& t : c.ticks) {
            const auto r = rule.Tick(t.now, t.completed, t.counter, t.limit, t.total, t.rows);
            SCOPED_TRACE(std::string(c.name) + ", tick " + std::to_string(i++));
            if (t.percent < 0) {
                EXPECT_FALSE(r.has_value()) << "reported " << r->percent;
                continue;
            }
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->percent, t.percent);
            EXPECT_EQ(r->top, t.top);
            EXPECT_EQ(r->bottom, t.bottom);
            EXPECT_EQ(r->redrawNow, t.redraw);
        }
    }
}

} // namespace
} // namespace orbelin
