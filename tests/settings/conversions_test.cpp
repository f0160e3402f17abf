// Conversions between stored texts and the controls that show them.
#include "settings/conversions.h"

#include "core/convert.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace orbelin::settings;

namespace {

// Stored numbers are read with the platform conversion; what that means for a stored text.
TEST(StoredNumbers, ReadWithThePlatformConversion) {
    // Written out, -2147483648 is the negation of a number too large for a 32-bit int, so the
    // limit is taken by name.
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        const char* text;
        // Empty means the text is refused, which keeps a refusal apart from a stored 0.
        std::optional<int> value;
    } const cases[] = {
        {"3", 3},
        {"  3", 3},
        {"+3", 3},
        {"-3", -3},
        {"007", 7},
        {"$1F", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"$FFFFFFFF", -1}, // hexadecimal gives the bit pattern
        {"2147483647", 2147483647},
        {"-2147483648", kMin},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"3 ", std::nullopt}, // nothing may follow
        {"1a", std::nullopt},
        {"abc", std::nullopt},
        {"--1", std::nullopt},
        {"\t3", std::nullopt}, // blanks are spaces only
        {"0x10", std::nullopt},
        {"3.0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orbelin::TryStrToInt(QString::fromLatin1(c.text)), c.value)
            << "text '" << c.text << "'";
}

// The two defaults differ, language 1 and direction 0. Numbers pass through without a range check,
// so 7 stays 7; fitting a direction to the items is RadioItemIndex's part.
TEST(StoredValues, MissingOrNotANumberGivesTheDefault) {
    struct Case {
        const char* text;
        int language, direction;
    } const cases[] = {
        {"", 1, 0},  {"abc", 1, 0}, {"0", 0, 0},    {"2", 2, 2},
        {"4", 4, 4}, {"7", 7, 7},   {"-1", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageIndex(c.text), c.language) << "text '" << c.text << "'";
        EXPECT_EQ(DirectionNumber(c.text), c.direction) << "text '" << c.text << "'";
    }
}

TEST(StoredValues, DirectionSelectsAnItemOrNone) {
    // Pairs of stored number and selected item for a group of 3: 0 to 2 stand as they are, 99 goes
    // to the last item, 2, and everything below 0 gives -1, no item.
    const int cases[][2] = {{-5, -1}, {-2, -1}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {99, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(RadioItemIndex(c[0], 3), c[1]) << "stored " << c[0];
}

TEST(StoredValues, YesIsExactlyJa) {
    EXPECT_TRUE(IsYes("ja"));
    // Case and blanks count, and each text other than the exact one reads as no.
    for (const char* no : {"JA", "Ja", "jA", "ja ", " ja", "ne", "", "yes"})
        EXPECT_FALSE(IsYes(no)) << no;
    EXPECT_EQ(YesNo(true), "ja");
    EXPECT_EQ(YesNo(false), "ne");
}

TEST(StoredValues, DefaultsInTheirOrder) {
    QStringList written;
    for (const StoredDefault& d : Defaults())
        written << d.name + "=" + d.text;
    // Joined into one text, so names, values and order are all pinned by a single comparison.
    EXPECT_EQ(written.join(','), "skrci=ne,jezik=1,slideshow=3,smer showa=0,shrani dir=ne");
}

} // namespace
