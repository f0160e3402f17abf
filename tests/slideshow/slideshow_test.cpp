#include "slideshow/slideshow.h"

#include <gtest/gtest.h>

using namespace orbelin::slideshow;

TEST(Slideshow, SeedIsTheMillisecondsOfTheDay) {
    EXPECT_EQ(SeedOf(QTime(0, 0, 0, 0)), 0u);
    EXPECT_EQ(SeedOf(QTime(13, 45, 30, 250)), ((13u * 60 + 45) * 60 + 30) * 1000 + 250);
    EXPECT_EQ(SeedOf(QTime(23, 59, 59, 999)), 86399999u);
}

TEST(Slideshow, RandomDrawFollowsTheGenerator) {
    // s = 1000: 1000 x 134775813 + 1 = 134775813001, mod 2^32 = 1631826825;
    // floor(1631826825 x 10 / 2^32) = 3.
    EXPECT_EQ(RandomIndex(1000, 10), 3);
    EXPECT_EQ(RandomIndex(0, 10), 0);        // s becomes 1
    EXPECT_EQ(RandomIndex(0xFFFFFFFFu, 7), 6); // s becomes 0xFFFFFFFF x 134775813 + 1 wrapped
    for (std::uint32_t s : {0u, 1u, 86399999u, 0xFFFFFFFFu})
        for (int count : {1, 2, 3, 1000}) {
            const int i = RandomIndex(s, count);
            EXPECT_GE(i, 0);
            EXPECT_LT(i, count);
        }
}

TEST(Slideshow, StepsByDirection) {
    const struct {
        const char* name;
        int direction, index, count;
        std::optional<int> want;
    } cases[] = {
        {"forward wraps from the last", Forward, 2, 3, 0},
        {"forward steps on", Forward, 0, 3, 1},
        {"forward from no selection opens the first", Forward, -1, 3, 0},
        {"backward wraps from the first", Backward, 0, 3, 2},
        {"backward steps back", Backward, 2, 3, 1},
        {"backward from no selection opens the last", Backward, -1, 3, 2},
        {"an empty list does nothing", Forward, -1, 0, std::nullopt},
        {"an empty list does nothing backward", Backward, -1, 0, std::nullopt},
        {"direction outside the group does nothing", 3, 1, 3, std::nullopt},
        {"no direction selected does nothing", -1, 1, 3, std::nullopt},
        {"random draws from the seed", Random, 0, 10, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextIndex(c.direction, c.index, c.count, 1000), c.want) << c.name;
}
