/*
 * Checks the conversion of text to an integer in its two forms: TryStrToInt, which returns an
 * empty optional for text it refuses, over a table of inputs, and StrToInt, which throws a
 * ConversionError that quotes the text.
 */
#include "core/convert.h"

#include <gtest/gtest.h>

using orbelin::TryStrToInt;

TEST(StrToInt, ConvertsAsThePlatformDoes) {
    // A dollar sign starts hexadecimal, which may fill all 32 bits, so $FFFFFFFF gives -1 while
    // decimal 2147483648 is refused. Blanks may lead but not trail.
    const struct {
        const char* text;
        std::optional<int> want;
    } cases[] = {
        {"3", 3},
        {" +12", 12},
        {"-7", -7},
        {"$A", 10},
        {"$ff", 255},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0", 0},
        {"   5", 5},
        {"12x", std::nullopt},
        {"99999999999", std::nullopt},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"5 ", std::nullopt},
        {"$", std::nullopt},
        {"+", std::nullopt},
        {"$100000000", std::nullopt},
        {"1e3", std::nullopt},
        {"\t5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text)), c.want) << '"' << c.text << '"';
}

TEST(StrToInt, ErrorNamesTheText) {
    try {
        orbelin::StrToInt("abc");
        FAIL() << "no error";
    } catch (const orbelin::ConversionError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}
