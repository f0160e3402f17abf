/*
 * Checks the slideshow at two levels: first the free functions that turn a time into a seed, a
 * seed into an index, and a direction and position into the next index, then a Slideshow object.
 * The object reads its list position and clock through callbacks and reports the entry to select
 * through a signal. Calling step() by hand stands in for a timer tick, so the tests need not wait
 * for an interval to pass.
 */
#include "slideshow/slideshow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbelin::slideshow;
using orbelin::Slideshow;

TEST(Slideshow, SeedIsTheMillisecondsOfTheDay) {
    EXPECT_EQ(seedOf(QTime(0, 0, 0, 0)), 0u);
    // 825 minutes become 49530 seconds, which gives a seed of 49530250.
    EXPECT_EQ(seedOf(QTime(13, 45, 30, 250)), ((13u * 60 + 45) * 60 + 30) * 1000 + 250);
    // One below 24 x 60 x 60 x 1000, the highest seed a time of day can give.
    EXPECT_EQ(seedOf(QTime(23, 59, 59, 999)), 86399999u);
}

TEST(Slideshow, RandomDrawFollowsTheGenerator) {
    // s = 1000: 1000 x 134775813 + 1 = 134775813001, mod 2^32 = 1631826825;
    // floor(1631826825 x 10 / 2^32) = 3.
    EXPECT_EQ(randomIndex(1000, 10), 3);
    EXPECT_EQ(randomIndex(0, 10), 0);          // s becomes 1
    // Wrapping leaves 4160191484, about 0.969 of 2^32; times 7 that is 6.78, so the last index is
    // drawn.
    EXPECT_EQ(randomIndex(0xFFFFFFFFu, 7), 6); // s becomes 0xFFFFFFFF x 134775813 + 1 wrapped
    for (std::uint32_t s : {0u, 1u, 86399999u, 0xFFFFFFFFu})
        for (int count : {1, 2, 3, 1000}) {
            const int i = randomIndex(s, count);
            EXPECT_GE(i, 0);
            EXPECT_LT(i, count);
        }
}

TEST(Slideshow, StepsByDirection) {
    const struct {
        const char* name;
        int direction, index, count;
        // nullopt means nothing to select, which keeps that case apart from index 0.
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
        EXPECT_EQ(nextIndex(c.direction, c.index, c.count, 1000), c.want) << c.name;
}

TEST(Slideshow, IntervalFieldTextAndMilliseconds) {
    EXPECT_EQ(secondsText(3000), "3");
    EXPECT_EQ(secondsText(2500), "2.5");
    EXPECT_EQ(secondsText(0), "0");
    const struct {
        const char* text;
        // nullopt marks refused text, while 0 is an accepted interval. The milliseconds must fit
        // an int: 2147483 gives 2147483000, but 2147484 would exceed 2147483647.
        std::optional<int> ms;
    } cases[] = {
        {"3", 3000}, {" +12", 12000},     {"$A", 10000}, {"0", 0},        {"abc", {}},
        {"12x", {}}, {"99999999999", {}}, {"-1", {}},    {"2147484", {}}, {"2147483", 2147483000},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(millisecondsOf(QString::fromLatin1(c.text)), c.ms) << "'" << c.text << "'";
}

// The slideshow on its own: ticks are stepped by hand, the clock and the list scripted.
TEST(Slideshow, StepsAnnounceTheEntryToSelect) {
    Slideshow show;
    Slideshow::ListPosition at{2, 3};
    // Captured by reference, so assigning to at later changes what the next step sees.
    show.setListPosition([&] { return at; });
    show.setClock([] { return QTime(0, 0, 1, 0); }); // seed 1000
    QSignalSpy chosen(&show, &Slideshow::entryChosen);
    show.step();
    show.setDirection(Backward);
    show.step();
    show.setDirection(Random);
    at = {0, 10};
    show.step();
    show.setDirection(-1);
    show.step();
    at = {-1, 0};
    // A valid direction again, so the empty list alone must stop this step.
    show.setDirection(Forward);
    show.step();
    QList<int> indices;
    for (const QList<QVariant>& args : chosen)
        indices << args.at(0).toInt();
    EXPECT_EQ(indices, (QList<int>{0, 1, 3})); // wrapped, back one, drawn; then nothing twice
}

TEST(Slideshow, ATickWhileAnEntryOpensIsDropped) {
    Slideshow show;
    show.setListPosition([] { return Slideshow::ListPosition{0, 3}; });
    int opened = 0;
    // The handler runs inside the outer step(), before that call returns. If the nested step()
    // announced an entry too, the handler would recurse without end.
    QObject::connect(&show, &Slideshow::entryChosen, [&] {
        ++opened;
        show.step(); // a tick arrives while the entry's failure message is open
    });
    show.step();
    EXPECT_EQ(opened, 1);
    // A guard left set after the first step would keep opened at 1.
    show.step();
    EXPECT_EQ(opened, 2) << "the next tick steps again";
}

TEST(Slideshow, OnPauseAndResume) {
    Slideshow show;
    QSignalSpy marks(&show, &Slideshow::onChanged);
    EXPECT_FALSE(show.isOn());
    EXPECT_EQ(show.interval(), 3000);
    show.toggle();
    EXPECT_TRUE(show.isOn());
    EXPECT_TRUE(show.isTicking());
    show.pause(); // the settings dialog is open
    EXPECT_TRUE(show.isOn());
    EXPECT_FALSE(show.isTicking());
    show.resume();
    EXPECT_TRUE(show.isTicking());
    show.setInterval(0); // ticking, but an interval of 0 never fires
    EXPECT_TRUE(show.isTicking());
    show.setOn(false);
    show.resume(); // off: nothing resumes
    EXPECT_FALSE(show.isTicking());
    // One signal from toggle() and one from setOn(false); pausing, resuming and changing the
    // interval add none.
    EXPECT_EQ(marks.size(), 2);
}
