// The malformed GIFs of tools/make-hostile.py, each with the outcome the reader's rules give
// (the bombs are refused by our limits), and the pixels of the well-formed ones.
#include "gif/gif_image.h"
#include "support/corpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace orbelin;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Set during static initialisation, before any test runs. The path is only tested for existence in
// SetUpTestSuite, so a machine without the script skips these tests instead of failing them.
const fs::path Generator = orbelin::testfiles::HostileGenerator();

// One row of expectations. `warnings` is compared whether or not the load fails:
// gif_bomb_1500_frames_1024x1024_no_data must both warn of an underrun and end in an error.
// `frames` counts only when `error` is empty; the 0 in failing rows is a filler.
struct Outcome {
    const char* file;
    std::string error; // empty: loads
    int frames;        // when it loads
    std::set<std::string> warnings;
};

// These must stay above Outcomes: objects in one file are initialised in order of declaration, and
// the table copies both strings while it is being built.
const std::string Premature = gifmsg::PrematureEnd, Underrun = gifmsg::BitBufferUnderrun;

// Names carry no extension, since Load appends ".gif". An empty error does not promise a frame:
// gif_cut_05_after_global_table and gif_header_only load with 0 frames, so Pixels must not be
// called on them.
const Outcome Outcomes[] = {
    {"gif_ok_1x1", "", 1, {}},
    {"gif_ok_1x65535", "", 1, {}},
    {"gif_ok_256_colours_every_index", "", 1, {}},
    {"gif_ok_full_table_never_cleared", "", 1, {}},
    {"gif_ok_full_table_then_clear", "", 1, {}},
    {"gif_ok_interlaced_9x10", "", 1, {}},
    {"gif_ok_interlaced_one_row", "", 1, {}},
    {"gif_ok_no_clear_code_first", "", 1, {}},
    {"gif_ok_lzw_bomb_4096x4096", "", 1, {}},
    {"gif_ok_base_32x32", "", 1, {}},
    {"gif_cut_01_in_signature", Premature, 0, {}},
    {"gif_cut_02_after_signature", Premature, 0, {}},
    {"gif_cut_03_in_screen_descriptor", Premature, 0, {}},
    {"gif_cut_04_in_global_table", Premature, 0, {}},
    {"gif_cut_05_after_global_table", "", 0, {}},
    {"gif_cut_06_after_extension_introducer", gifmsg::UnknownExtension, 0, {}},
    {"gif_cut_07_after_application_label", gifmsg::UnknownExtension, 0, {}},
    {"gif_cut_08_in_application_identifier", Premature, 0, {}},
    {"gif_cut_09_in_loop_sub_block", Premature, 0, {}},
    {"gif_cut_10_after_control_label", Premature, 0, {}},
    {"gif_cut_11_in_control_block", Premature, 0, {}},
    {"gif_cut_12_in_image_descriptor", Premature, 0, {}},
    {"gif_cut_13_in_local_table", Premature, 0, {}},
    {"gif_cut_14_before_code_size", "", 1, {}},
    {"gif_cut_15_after_code_size", "", 1, {}},
    {"gif_cut_16_in_first_data_block", "", 1, {Premature}},
    {"gif_cut_17_after_first_data_block", "", 1, {}},
    {"gif_cut_18_in_last_data_block", "", 1, {Premature}},
    {"gif_cut_19_before_terminator", "", 1, {}},
    {"gif_cut_20_before_trailer", "", 1, {}},
    {"gif_cut_after_descriptor_without_table", "", 1, {}},
    {"gif_lzw_code_size_0", "", 1, {Underrun}},
    {"gif_lzw_code_size_1", "", 1, {}},
    {"gif_lzw_code_size_12_literals", "", 1, {}},
    {"gif_lzw_code_size_12_code_past_table", gifmsg::TableIndexOutOfRange, 0, {}},
    {"gif_lzw_code_size_13", gifmsg::TableIndexOutOfRange, 0, {}},
    {"gif_lzw_code_size_200", gifmsg::TableIndexOutOfRange, 0, {}},
    {"gif_lzw_self_referencing_entry", gifmsg::CircularEntry, 0, {}},
    {"gif_lzw_code_not_yet_defined", "", 1, {}},
    {"gif_lzw_clear_codes_only", "", 1, {Underrun}},
    {"gif_lzw_end_right_after_clear", "", 1, {Underrun}},
    {"gif_lzw_short_data_no_end", "", 1, {Underrun}},
    {"gif_lzw_junk_after_end_code", "", 2, {}},
    {"gif_frame_bigger_than_screen", "", 1, {}},
    {"gif_frame_off_screen", "", 1, {}},
    {"gif_frame_at_65535_65535", "", 1, {}},
    {"gif_frame_width_0", "", 1, {gifmsg::ImageExceedsScreen}},
    {"gif_frame_height_0", "", 1, {gifmsg::ImageExceedsScreen}},
    {"gif_screen_and_frame_0x0", "", 1, {gifmsg::ImageExceedsScreen}},
    {"gif_bomb_frame_65535x65535", gifmsg::FrameTooLarge, 0, {}},
    {"gif_screen_65535x65535_two_tiny_frames", "", 2, {}},
    {"gif_4000_frames_1x1", "", 4000, {}},
    {"gif_4000_controls_without_images", "", 4000, {gifmsg::InvalidIntroducer}},
    {"gif_bomb_1500_frames_1024x1024_no_data", gifmsg::ImageTooLarge, 0, {Underrun}},
    {"gif_loop_block_5_bytes", gifmsg::InvalidData, 0, {}},
    {"gif_loop_block_id_2", gifmsg::InvalidData, 0, {}},
    {"gif_application_block_size_0", gifmsg::UnsupportedAppBlockSize, 0, {}},
    {"gif_application_block_size_10", "", 1, {}},
    {"gif_application_block_size_12", gifmsg::UnsupportedAppBlockSize, 0, {}},
    {"gif_application_block_size_255", gifmsg::UnsupportedAppBlockSize, 0, {}},
    {"gif_extension_label_0x55", gifmsg::UnknownExtension, 0, {}},
    {"gif_stray_byte_after_frame", "", 1, {gifmsg::UnknownBlock, gifmsg::InvalidTrailer}},
    {"gif_zero_byte_before_image", "", 2, {gifmsg::InvalidIntroducer}},
    {"gif_comment_before_trailer", "", 2, {}},
    {"gif_comment_block_past_end", Premature, 0, {}},
    {"gif_plain_text_cut", Premature, 0, {}},
    {"gif_control_block_size_255", "", 2, {gifmsg::InvalidIntroducer}},
    {"gif_transparent_index_past_table", "", 1, {}},
    {"gif_pixel_index_past_table", "", 1, {}},
    {"gif_no_colour_table_at_all", "", 1, {}},
    {"gif_version_99z", "", 1, {}},
    {"gif_signature_gif_lowercase", "", 1, {}},
    {"gif_signature_not_gif", gifmsg::InvalidSignature, 0, {}},
    {"gif_header_only", "", 0, {}},
};

// The files are generated once for the whole suite and then only read, so the tests do not depend
// on each other's order. Each test checks `generated_` first, then gets a fresh GifImage from Load
// and, where pixels matter, a copy of them from Pixels.
class GifHostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time out of each other's files,
        // and it keeps the file count in EveryFileGivesItsOutcome exact. The path is set before
        // the early return because TearDownTestSuite removes it in either case.
        dir_ = fs::temp_directory_path() / ("orbelin-gif-hostile-" + std::to_string(::getpid()));
        if (!fs::exists(Generator)) return;
        // The single quotes keep a path with spaces together as one argument. The script's own
        // output is discarded, so its exit status is the only sign of success.
        const std::string command =
            "python3 '" + Generator.string() + "' '" + dir_.string() + "' > /dev/null 2>&1";
        generated_ = std::system(command.c_str()) == 0;
    }
    // Also runs after a failed generation, so a half-filled folder goes too; remove_all accepts a
    // path that does not exist.
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // What one load left behind. The image lives on the heap, so it stays at the same address when
    // the struct is moved, and it is there even after a failed load.
    struct Loaded {
        std::unique_ptr<GifImage> image = std::make_unique<GifImage>();
        std::set<std::string> warnings;
        std::string error;
    };
    // A file that cannot be opened reaches the reader as zero bytes, so a misspelt name shows up
    // as a wrong outcome and not as a file error.
    static Loaded Load(const std::string& name) {
        std::ifstream in(dir_ / (name + ".gif"), std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named `data`.
        const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Loaded r;
        // Installed before the load so that no warning is missed. The set drops repeats and order:
        // a message given for each of many frames counts once.
        r.image->WarningHandler = [&r](const void*, int, const std::string& m) {
            r.warnings.insert(m);
        };
        // Only GifError becomes an outcome; any other exception leaves Load and fails the test.
        // Warnings collected before the throw are kept.
        try {
            r.image->LoadFromData(data.data(), data.size());
        } catch (const GifError& e) {
            r.error = e.what();
        }
        return r;
    }
    // The frame must exist. The result is a copy, one byte per pixel, because callers pass a
    // temporary Loaded whose image is gone at the end of the statement.
    static Bytes Pixels(const Loaded& r, int frame = 0) {
        const GifFrame& f = *r.image->FrameList[frame];
        return Bytes(f.PixelData.get(), f.PixelData.get() + f.PixelDataSize);
    }

    static inline fs::path dir_;
    static inline bool generated_ = false;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: it has to
// leave the test body itself.
#define SKIP_WITHOUT_FILES()                                                                       \
    do {                                                                                           \
        if (!generated_) {                                                                         \
            GTEST_SKIP() << "the hostile files could not be generated with " << Generator;         \
        }                                                                                          \
    } while (false)

TEST_F(GifHostile, EveryFileGivesItsOutcome) {
    SKIP_WITHOUT_FILES();
    int files = 0;
    // The loop over Outcomes cannot see a file that has no row, so the files are counted as well;
    // each comparison adds 0 or 1.
    for (const auto& entry : fs::directory_iterator(dir_))
        files += entry.path().extension() == ".gif";
    EXPECT_EQ(files, static_cast<int>(std::size(Outcomes)))
        << "a new hostile GIF needs its outcome here";
    for (const Outcome& o : Outcomes) {
        SCOPED_TRACE(o.file);
        const Loaded r = Load(o.file);
        EXPECT_EQ(r.error, o.error);
        EXPECT_EQ(r.warnings, o.warnings);
        // After an expected error the number of frames left in the image is not part of the
        // outcome.
        if (o.error.empty()) {
            EXPECT_EQ(r.image->FrameList.Count(), o.frames);
        }
    }
}

// The generator draws its well-formed pictures from formulas; the decoded indices must be them.
TEST_F(GifHostile, WellFormedFilesDecodeToTheirPixels) {
    SKIP_WITHOUT_FILES();
    // Builds n pixels in row order from their running index, keeping the low byte of each value.
    auto formula = [](int n, auto f) {
        Bytes b(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(f(i));
        return b;
    };
    EXPECT_EQ(Pixels(Load("gif_ok_1x1")), Bytes{1});
    // Runs of seven equal pixels: 0 to 6 give 0, 7 to 13 give 1, and pixel 28 starts again at 0.
    EXPECT_EQ(Pixels(Load("gif_ok_1x65535")), formula(65535, [](int i) { return i / 7 % 4; }));
    EXPECT_EQ(Pixels(Load("gif_ok_256_colours_every_index")),
              formula(256, [](int i) { return i; }));
    // Rows come in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9 and are stored in display order.
    const int passRow[10] = {0, 5, 3, 6, 2, 7, 4, 8, 1, 9}; // display row -> row in the data
    // Pixel 9 opens display row 1, which is row 5 of the data, so its index is (5 * 9 + 0) % 4 =
    // 1.
    EXPECT_EQ(Pixels(Load("gif_ok_interlaced_9x10")),
              formula(90, [&](int i) { return (passRow[i / 9] * 9 + i % 9) % 4; }));
    // With a single row the later interlace passes are empty and must not move or repeat it.
    EXPECT_EQ(Pixels(Load("gif_ok_interlaced_one_row")), formula(7, [](int i) { return i % 4; }));
    EXPECT_EQ(Pixels(Load("gif_ok_no_clear_code_first")), formula(64, [](int i) { return i % 3; }));
    // Column times 3, XOR row times 5, modulo 16: pixel 33 is column 1 of row 1, so 3 ^ 5 = 6.
    EXPECT_EQ(Pixels(Load("gif_ok_base_32x32")),
              formula(1024, [](int i) { return ((i % 32 * 3) ^ (i / 32 * 5)) % 16; }));
    // Pixel = the low byte of each 13-bit literal.
    EXPECT_EQ(Pixels(Load("gif_lzw_code_size_12_literals")),
              (Bytes{65, 300 & 0xFF, 2047 & 0xFF, 0xFF, 7, 1000 & 0xFF}));
    // The same noise, once with the table frozen when full and once cleared.
    const Bytes frozen = Pixels(Load("gif_ok_full_table_never_cleared"));
    // Fixes the size first, since two equally empty results would pass the comparison below.
    EXPECT_EQ(frozen.size(), 200u * 200u);
    EXPECT_EQ(frozen, Pixels(Load("gif_ok_full_table_then_clear")));
    const Bytes bomb = Pixels(Load("gif_ok_lzw_bomb_4096x4096"));
    EXPECT_EQ(bomb.size(), 4096u * 4096u);
    EXPECT_EQ(std::count(bomb.begin(), bomb.end(), 0), static_cast<long>(bomb.size()));
}

TEST_F(GifHostile, TruncatedDataKeepsTheDecodedPixels) {
    SKIP_WITHOUT_FILES();
    const Bytes base = Pixels(Load("gif_ok_base_32x32"));
    // Pixels decoded before the data end, the rest index 0.
    const std::pair<const char*, std::size_t> cases[] = {
        {"gif_cut_14_before_code_size", 0},      {"gif_cut_15_after_code_size", 0},
        {"gif_cut_16_in_first_data_block", 120}, {"gif_cut_17_after_first_data_block", 226},
        {"gif_cut_18_in_last_data_block", 993},
    };
    // For 120 decoded pixels, the first 120 must equal the whole file's and the other 904 of 1024
    // must be 0. With 0 decoded the first check is empty and the whole frame must be 0.
    for (auto [name, decoded] : cases) {
        SCOPED_TRACE(name);
        const Bytes got = Pixels(Load(name));
        // Has to stop the test on a mismatch, because the iterators below step `decoded` places
        // into both buffers.
        ASSERT_EQ(got.size(), base.size());
        EXPECT_TRUE(
            std::equal(got.begin(), got.begin() + static_cast<long>(decoded), base.begin()));
        EXPECT_EQ(std::count(got.begin() + static_cast<long>(decoded), got.end(), 0),
                  static_cast<long>(got.size() - decoded));
    }
}

TEST_F(GifHostile, OddCodeStreams) {
    SKIP_WITHOUT_FILES();
    // The code after the clear codes is a pixel, even the end code (5).
    const Bytes afterClear = Pixels(Load("gif_lzw_end_right_after_clear"));
    // The end code is the clear code plus one, here 4 + 1. Taken as a pixel it does not end the
    // stream, so the data runs out and the Outcomes row expects an underrun warning.
    EXPECT_EQ(afterClear[0], 5);
    EXPECT_EQ(std::count(afterClear.begin() + 1, afterClear.end(), 0),
              static_cast<long>(afterClear.size() - 1));
    // Codes for five pixels, then nothing: the rest index 0.
    const Bytes shortData = Pixels(Load("gif_lzw_short_data_no_end"));
    // The sixth pixel is included to show that the filling with 0 starts right after the last
    // decoded one.
    EXPECT_EQ(Bytes(shortData.begin(), shortData.begin() + 6), (Bytes{1, 2, 3, 1, 2, 0}));
    const Bytes onlyClears = Pixels(Load("gif_lzw_clear_codes_only"));
    EXPECT_EQ(std::count(onlyClears.begin(), onlyClears.end(), 0), 64);
    // Kept in a variable because the frame width and the pixels are both read from the same load.
    const Loaded beyond = Load("gif_lzw_code_not_yet_defined");
    EXPECT_EQ(beyond.image->FrameList[0]->FrameWidth(), 12);
    const Bytes beyondPixels = Pixels(beyond);
    EXPECT_EQ(Bytes(beyondPixels.begin(), beyondPixels.begin() + 5), (Bytes{1, 2, 3, 1, 2}));
}

} // namespace
