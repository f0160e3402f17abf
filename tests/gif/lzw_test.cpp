// The LZW decoder alone: codes in, indices out, against the plain decoder and by hand.
#include "gif/gif_builder.h"
#include "gif/gif_image.h"
#include "oracle/lzw_oracle.h"

#include <gtest/gtest.h>

#include <random>

using namespace orbelin;
using namespace orbelin::testing;
using orbelin::oracle::Difference;
using orbelin::oracle::FastDecodePixels;
using orbelin::oracle::LiteralDecodePixels;
using orbelin::oracle::LzwResult;

namespace {

// Decodes with both decoders, checks that they agree and returns the result.
LzwResult Decode(const Bytes& data, int width, int height, bool interlaced = false) {
    const LzwResult want =
        LiteralDecodePixels(data.data(), data.size(), 0, width, height, interlaced);
    const LzwResult got = FastDecodePixels(data.data(), data.size(), 0, width, height, interlaced);
    EXPECT_EQ(Difference(want, got), "");
    return got;
}

const std::string Underrun = gifmsg::BitBufferUnderrun;
const std::string Premature = gifmsg::PrematureEnd;

struct CodeCase {
    const char* name;
    Bytes data;
    int width;
    Bytes pixels; // the frame's indices, row by row
    std::vector<std::string> warnings;
    std::string error; // empty: none
    long position;     // -1: the end of the data
};

TEST(Lzw, HandBuiltStreams) {
    const CodeCase cases[] = {
        // 0x8C 0x2D taken 3 bits at a time from the lowest: 4 (clear), 1, 6, 6, 2 (the last
        // with the width grown to 4). No end code: the final pull finds the data ended.
        {"bit order", {2, 2, 0x8C, 0x2D, 0}, 6, {1, 1, 1, 1, 1, 2}, {Underrun}, "", -1},
        // The first real code is a pixel even without a clear code in front.
        {"no initial clear", CodesToData(2, {1, 2, 3, 5}), 3, {1, 2, 3}, {}, "", -1},
        {"two clears at the start", CodesToData(2, {4, 4, 3, 5}), 1, {3}, {}, "", -1},
        // Code 6 is the next free code: the previous string and its own first pixel.
        {"code equal to next free", CodesToData(2, {4, 2, 6, 5}), 3, {2, 2, 2}, {}, "", -1},
        // Code 15 is not defined yet: taken like the next free code.
        {"code beyond next free", CodesToData(3, {8, 1, 15, 9}), 3, {1, 1, 1}, {}, "", -1},
        // The code after the clear codes is a pixel even when it is the end code.
        {"clear then end code", CodesToData(2, {4, 5}), 2, {5, 0}, {Underrun, Underrun}, "", -1},
        // 4, 0, 7, 7, 7: entry 7 becomes its own prefix and is then looked up.
        {"circular table entry",
         CodesToData(2, {4, 0, 7, 7, 7}),
         8,
         {},
         {},
         gifmsg::CircularEntry,
         -1},
        // Entries 11 and 12 become each other's prefix; looking up 12 never ends.
        {"prefix loop",
         CodesToData(3, {8, 0, 12, 11, 1, 12}),
         16,
         {},
         {},
         gifmsg::StackOverflow,
         -1},
        {"minimum code size 13", {13, 2, 0, 0, 0}, 2, {}, {}, gifmsg::TableIndexOutOfRange, 1},
        {"minimum code size 12, literals",
         CodesToData(12, {4096, 300, 511, 4097}),
         2,
         {300 & 0xFF, 511 & 0xFF},
         {},
         "",
         -1},
        {"minimum code size 12, code above 4095",
         CodesToData(12, {4096, 5000, 5001}),
         3,
         {},
         {},
         gifmsg::TableIndexOutOfRange,
         7},
        // Data for 2 of 6 pixels, no end code: the 7 padding bits give two codes 0, then the
        // data has ended and the rest stays 0.
        {"short data",
         CodesToData(2, {4, 3, 3}),
         6,
         {3, 3, 0, 0, 0, 0},
         {Underrun, Underrun},
         "",
         -1},
        // The sub-block says 9 bytes, 2 follow: codes 4, 1, 1, then the end code 5.
        {"sub-block past the end", {2, 9, 0x4C, 0x0A}, 4, {1, 1, 0, 0}, {Premature}, "", -1},
        // No data at all after the minimum code size.
        {"stream ends after code size", {2}, 2, {0, 0}, {}, "", -1},
        {"stream ends before code size", {}, 2, {0, 0}, {}, "", 0},
        // Nine-bit codes in 1-byte sub-blocks: every code spans two or three sub-blocks.
        {"1-byte sub-blocks",
         CodesToData(8, {256, 7, 200, 258, 257}, 1),
         5,
         {7, 200, 7, 200, 0},
         {},
         "",
         -1},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int height = 1;
        const LzwResult r = Decode(c.data, c.width, height);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.warnings, c.warnings);
        if (c.error.empty()) {
            EXPECT_EQ(r.pixels, c.pixels);
        }
        EXPECT_EQ(r.position,
                  c.position < 0 ? c.data.size() : static_cast<std::size_t>(c.position));
    }
}

TEST(Lzw, EndCodeBeforeTheFrameIsFullLeavesTheNextBlockAlone) {
    // 2 of 6 pixels, the end code, the terminator; then the next block starts (0x2C ...).
    Bytes data = CodesToData(2, {4, 1, 2, 5});
    const std::size_t next = data.size();
    data.insert(data.end(), {0x2C, 1, 0, 0, 0});
    const LzwResult r = Decode(data, 6, 1);
    EXPECT_EQ(r.pixels, (Bytes{1, 2, 0, 0, 0, 0}));
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.position, next);
}

TEST(Lzw, DataAfterTheEndCodeIsSkipped) {
    // End code, then two junk sub-blocks before the terminator.
    Bytes data = CodesToData(2, {4, 1, 2, 5});
    data.pop_back();
    data.insert(data.end(), {3, 9, 9, 9, 1, 7, 0});
    const LzwResult r = Decode(data, 2, 1);
    EXPECT_EQ(r.pixels, (Bytes{1, 2}));
    EXPECT_EQ(r.position, data.size());
}

TEST(Lzw, MoreDataThanPixelsStopsAtTheNextSubBlock) {
    // A full frame, then the final pull reads one more code and no end code follows in this
    // sub-block: the stream stands at the next sub-block's length byte.
    Bytes data = CodesToData(2, {4, 1, 1, 1, 1, 1, 5});
    const std::size_t second = data.size() - 1;
    data.pop_back();
    data.insert(data.end(), {2, 0xFF, 0xFF, 0});
    const LzwResult r = Decode(data, 2, 1);
    EXPECT_EQ(r.pixels, (Bytes{1, 1}));
    EXPECT_EQ(r.position, second);
}

TEST(Lzw, InterlacedRowOrder) {
    struct Case {
        int rows;
        std::vector<int> order; // the rows in the order they are filled
    } cases[] = {
        {1, {0}},
        {2, {0, 1}},
        {4, {0, 2, 1, 3}},
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
        {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Bytes pixels;
        for (int i = 0; i < c.rows; ++i)
            pixels.push_back(static_cast<std::uint8_t>(i));
        const LzwResult r = Decode(LzwEncode(pixels, 5), 1, c.rows, true);
        Bytes want(static_cast<std::size_t>(c.rows));
        for (int i = 0; i < c.rows; ++i)
            want[static_cast<std::size_t>(c.order[i])] = static_cast<std::uint8_t>(i);
        EXPECT_EQ(r.pixels, want);
    }
}

TEST(Lzw, FullTableWithDeferredClear) {
    // Long noisy data fills the table; the encoder then keeps sending 12-bit codes without a
    // clear code, and the decoder must add nothing and keep the width.
    std::mt19937 rng(7);
    Bytes pixels(40000);
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(rng() % 16);
    for (bool clearWhenFull : {true, false}) {
        SCOPED_TRACE(clearWhenFull);
        const Bytes data = LzwEncode(pixels, 4, {255, clearWhenFull, true});
        const LzwResult r = Decode(data, 200, 200);
        EXPECT_EQ(r.pixels, pixels);
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_EQ(r.position, data.size());
    }
}

// Random pictures, encoded with random code sizes, sub-block sizes and interlacing, decode to
// themselves; and the same streams, damaged, decode alike in both decoders.
TEST(Lzw, RandomStreamsMatchThePlainDecoder) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 600; ++round) {
        const int minCodeSize = 2 + static_cast<int>(rng() % 7);
        const int colours = 1 << (rng() % (minCodeSize + 1));
        const int width = 1 + static_cast<int>(rng() % 70),
                  height = 1 + static_cast<int>(rng() % 40);
        const bool interlaced = rng() % 2;
        Bytes pixels(static_cast<std::size_t>(width * height));
        int run = 0;
        std::uint8_t value = 0;
        for (auto& p : pixels) {
            if (run-- <= 0) {
                value = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(colours));
                run = static_cast<int>(rng() % 12);
            }
            p = value;
        }
        const int subBlock =
            rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 4) : 1 + static_cast<int>(rng() % 255);
        Bytes data = LzwEncode(pixels, minCodeSize, {subBlock, rng() % 2 == 0, rng() % 8 != 0});
        SCOPED_TRACE("round " + std::to_string(round));

        const LzwResult clean = Decode(data, width, height, interlaced);
        Bytes want = pixels;
        if (interlaced) { // the encoder wrote rows in file order; put them where they belong
            int row = 0, step = 8, pass = 1;
            for (int done = 0; done < height; ++done) {
                std::copy_n(pixels.begin() + done * width, width, want.begin() + row * width);
                row += step;
                while (row >= height && pass < 4) {
                    ++pass;
                    if (pass >= 3) step /= 2;
                    row = step / 2;
                }
            }
        }
        EXPECT_EQ(clean.pixels, want);

        // Damage: flip bytes, cut the end, or append junk.
        Bytes bad = data;
        switch (rng() % 3) {
        case 0:
            for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k)
                bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            break;
        case 1:
            bad.resize(rng() % bad.size());
            break;
        default:
            for (int k = 0; k < 40; ++k)
                bad.push_back(static_cast<std::uint8_t>(rng()));
        }
        Decode(bad, width, height, interlaced);
    }
}

TEST(Lzw, RandomBytesMatchThePlainDecoder) {
    std::mt19937 rng(99);
    for (int round = 0; round < 3000; ++round) {
        Bytes data(1 + rng() % 300);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        data[0] = static_cast<std::uint8_t>(rng() % 14); // mostly sensible code sizes
        SCOPED_TRACE("round " + std::to_string(round));
        Decode(data, 1 + static_cast<int>(rng() % 30), 1 + static_cast<int>(rng() % 30), rng() % 2);
    }
}

} // namespace
