// The malformed GIFs of the shared hostile set, each with the outcome the reader's rules give
// (the manifest beside the generator lists them; the two bombs are refused by our limits).
#include "gif/GIFImage.h"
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

// Checks the GIF reader against generated malformed files. The suite runs a Python script once to
// write the files into a temporary directory; the tests then load them by name and compare error
// text, warnings and frame count with the Outcomes table, or look at the decoded pixel indices.
// The directory and the success flag are shared static state set before the first test, and each
// test skips when the files could not be made.
const fs::path Generator = orbelin::testfiles::HostileGenerator();

// One expected result. Error and warnings are compared separately, because a file can warn and
// then be refused: gif_bomb_2000_frames_1024x1024_empty_data gives an underrun warning and ends in
// ImageTooLarge.
struct Outcome {
    const char* file;
    std::string error;          // empty: loads
    int frames;                 // when it loads
    // A set, so a warning repeated for many frames counts once and the order of warnings does not
    // matter.
    std::set<std::string> warnings;
};

// Outcomes copies these strings while it is initialised at start-up, so they must stay defined
// above it in this file.
const std::string Premature = gifmsg::PrematureEnd, Underrun = gifmsg::BitBufferUnderrun;

// A row with no error and 0 frames is a file that loads but yields no frame, such as
// gif_trunc_05_after_global_table.
const Outcome Outcomes[] = {
    {"gif_ok_1x1", "", 1, {}},
    {"gif_ok_1x65535", "", 1, {}},
    {"gif_ok_256_colours_all_indices", "", 1, {}},
    {"gif_ok_table_full_no_clear", "", 1, {}},
    {"gif_ok_deferred_clear_after_4096", "", 1, {}},
    {"gif_ok_interlaced_8x10", "", 1, {}},
    {"gif_ok_interlaced_height_1", "", 1, {}},
    {"gif_ok_lzw_no_initial_clear", "", 1, {}},
    {"gif_ok_lzw_bomb_4096x4096", "", 1, {}},
    {"gif_ok_base_32x32", "", 1, {}},
    {"gif_trunc_01_in_signature", Premature, 0, {}},
    {"gif_trunc_02_after_signature", Premature, 0, {}},
    {"gif_trunc_03_in_screen_descriptor", Premature, 0, {}},
    {"gif_trunc_04_in_global_table", Premature, 0, {}},
    {"gif_trunc_05_after_global_table", "", 0, {}},
    {"gif_trunc_06_after_extension_introducer", gifmsg::UnknownExtension, 0, {}},
    {"gif_trunc_07_after_app_extension_label", gifmsg::UnknownExtension, 0, {}},
    {"gif_trunc_08_in_app_extension_identifier", Premature, 0, {}},
    {"gif_trunc_09_in_app_extension_subblock", Premature, 0, {}},
    {"gif_trunc_10_after_gce_label", Premature, 0, {}},
    {"gif_trunc_11_in_gce_body", Premature, 0, {}},
    {"gif_trunc_12_in_image_descriptor", Premature, 0, {}},
    {"gif_trunc_13_in_local_table", Premature, 0, {}},
    {"gif_trunc_14_before_min_code_size", "", 1, {}},
    {"gif_trunc_15_after_min_code_size", "", 1, {}},
    {"gif_trunc_16_in_first_lzw_subblock", "", 1, {Premature}},
    {"gif_trunc_17_at_lzw_subblock_boundary", "", 1, {}},
    {"gif_trunc_18_in_last_lzw_subblock", "", 1, {Premature}},
    {"gif_trunc_19_before_block_terminator", "", 1, {}},
    {"gif_trunc_20_missing_trailer", "", 1, {}},
    {"gif_trunc_after_image_descriptor_no_lct", "", 1, {}},
    {"gif_lzw_min_code_size_0", "", 1, {}},
    {"gif_lzw_min_code_size_1", "", 1, {}},
    {"gif_lzw_min_code_size_12_literals", "", 1, {}},
    {"gif_lzw_min_code_size_12_code_above_4095", gifmsg::TableIndexOutOfRange, 0, {}},
    {"gif_lzw_min_code_size_13", gifmsg::TableIndexOutOfRange, 0, {}},
    {"gif_lzw_min_code_size_255", gifmsg::TableIndexOutOfRange, 0, {}},
    {"gif_lzw_circular_table_entry", gifmsg::CircularEntry, 0, {}},
    {"gif_lzw_code_beyond_next_free", "", 1, {}},
    {"gif_lzw_only_clear_codes", "", 1, {Underrun}},
    {"gif_lzw_end_code_right_after_clear", "", 1, {Underrun}},
    {"gif_lzw_no_end_code_short_data", "", 1, {Underrun}},
    {"gif_lzw_data_after_end_code", "", 2, {}},
    {"gif_excess_lzw_subblock_looks_like_image", "", 2, {}},
    {"gif_frame_larger_than_screen", "", 1, {}},
    {"gif_frame_outside_screen", "", 1, {}},
    {"gif_frame_at_65535_65535", "", 1, {}},
    {"gif_frame_width_0", "", 1, {gifmsg::ImageExceedsScreen}},
    {"gif_frame_height_0", "", 1, {gifmsg::ImageExceedsScreen}},
    {"gif_screen_0x0_frame_0x0", "", 1, {gifmsg::ImageExceedsScreen}},
    {"gif_bomb_65535x65535_tiny_data", gifmsg::FrameTooLarge, 0, {}},
    {"gif_screen_65535x65535_two_1x1_frames", "", 2, {}},
    {"gif_5000_frames_1x1", "", 5000, {}},
    {"gif_5000_pixelless_frames", "", 5000, {gifmsg::InvalidIntroducer}},
    {"gif_bomb_2000_frames_1024x1024_empty_data", gifmsg::ImageTooLarge, 0, {Underrun}},
    {"gif_netscape_subblock_size_5", gifmsg::InvalidData, 0, {}},
    {"gif_netscape_subblock_id_2", gifmsg::InvalidData, 0, {}},
    {"gif_app_ext_block_size_0", gifmsg::UnsupportedAppBlockSize, 0, {}},
    {"gif_app_ext_block_size_10", "", 1, {}},
    {"gif_app_ext_block_size_12", gifmsg::AppExtensionNoReader, 0, {}},
    {"gif_app_ext_block_size_255", gifmsg::AppExtensionNoReader, 0, {}},
    {"gif_unknown_extension_label_F8", gifmsg::UnknownExtension, 0, {}},
    {"gif_byte_0x99_between_blocks", "", 1, {gifmsg::UnknownBlock, gifmsg::InvalidTrailer}},
    {"gif_missing_trailer", "", 1, {}},
    {"gif_zero_byte_between_gce_and_image", "", 2, {gifmsg::InvalidIntroducer}},
    {"gif_comment_before_trailer", "", 2, {}},
    {"gif_comment_subblock_past_eof", Premature, 0, {}},
    {"gif_plain_text_block_short", Premature, 0, {}},
    {"gif_gce_block_size_255", "", 1, {}},
    {"gif_gce_transparent_index_200", "", 1, {}},
    {"gif_pixel_index_beyond_table", "", 1, {}},
    {"gif_no_colour_table", "", 1, {}},
    {"gif_signature_lowercase_version_xyz", "", 1, {}},
    {"gif_bad_signature", gifmsg::InvalidSignature, 0, {}},
    {"gif_header_only_no_table", "", 0, {}},
};

class GifHostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test programs running at the same time out of each other's
        // directory. The path is set before the early return so that TearDownTestSuite has this
        // directory to remove; remove_all accepts one that was never created.
        dir_ = fs::temp_directory_path() / ("orbelin-gif-hostile-" + std::to_string(::getpid()));
        if (!fs::exists(Generator)) return;
        const std::string command = "python3 '" + Generator.string() + "' '" + dir_.string() + "' > /dev/null 2>&1";
        // system returns 0 when the shell ran the script and it exited with 0; any other result
        // leaves the flag false and the tests skip.
        generated_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    struct Loaded {
        std::unique_ptr<TGIFImage> image = std::make_unique<TGIFImage>();
        std::set<std::string> warnings;
        std::string error;
    };
    // Reads one file and gathers what the reader reports. A GIFException becomes the error text,
    // while another exception type would escape and fail the test; warnings given before a failure
    // are kept.
    static Loaded Load(const std::string& name) {
        std::ifstream in(dir_ / (name + ".gif"), std::ios::binary);
        const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Loaded r;
        r.image->WarningHandler = [&r](const void*, int, const std::string& m) { r.warnings.insert(m); };
        try {
            r.image->LoadFromData(data.data(), data.size());
        } catch (const GIFException& e) {
            r.error = e.what();
        }
        return r;
    }
    // Copies the frame's indices, one byte per pixel, so they outlive the Loaded passed in, which
    // is often a temporary.
    static Bytes Pixels(const Loaded& r, int frame = 0) {
        const TGIFSubImage& f = *r.image->FrameList[frame];
        return Bytes(f.PixelData.get(), f.PixelData.get() + f.PixelDataSize);
    }

    static inline fs::path dir_;
    static inline bool generated_ = false;
};

// GTEST_SKIP returns from the function it stands in, so this has to be used straight in a test
// body; inside a helper, the test itself would run on.
#define SKIP_WITHOUT_FILES()                                                                   \
    do {                                                                                       \
        if (!generated_) {                                                                     \
            GTEST_SKIP() << "the hostile files could not be generated with " << Generator;     \
        }                                                                                      \
    } while (false)

TEST_F(GifHostile, EveryFileGivesItsOutcome) {
    SKIP_WITHOUT_FILES();
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) files += entry.path().extension() == ".gif";
    // Catches a file added to the generator without a row, which the loop below would never load.
    // It is an EXPECT, so the known rows are still checked.
    EXPECT_EQ(files, static_cast<int>(std::size(Outcomes))) << "a new hostile GIF needs its outcome here";
    for (const Outcome& o : Outcomes) {
        SCOPED_TRACE(o.file);
        const Loaded r = Load(o.file);
        EXPECT_EQ(r.error, o.error);
        EXPECT_EQ(r.warnings, o.warnings);
        if (o.error.empty()) {
            EXPECT_EQ(r.image->FrameList.Count(), o.frames);
        }
    }
}

// A cut in the LZW data must leave the pixels decoded so far, with zeros after them. The number in
// a case is how many leading pixels survive: with 139, pixels 0 to 138 equal the uncut frame's and
// all from 139 on are 0.
TEST_F(GifHostile, TruncatedDataKeepsTheDecodedPixels) {
    SKIP_WITHOUT_FILES();
    const Bytes base = Pixels(Load("gif_ok_base_32x32"));
    const std::pair<const char*, std::size_t> cases[] = {
        {"gif_trunc_14_before_min_code_size", 0},
        {"gif_trunc_15_after_min_code_size", 0},
        {"gif_trunc_16_in_first_lzw_subblock", 139},
        {"gif_trunc_17_at_lzw_subblock_boundary", 381},
        {"gif_trunc_18_in_last_lzw_subblock", 786},
    };
    for (auto [name, decoded] : cases) {
        SCOPED_TRACE(name);
        const Bytes got = Pixels(Load(name));
        // Ends the test on a size mismatch, because the comparison below reads both buffers over
        // the same range.
        ASSERT_EQ(got.size(), base.size());
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(decoded), base.begin()));
        // The count must cover the whole rest of the frame: 139 decoded pixels need size - 139
        // zeros, so a stray byte after the cut fails.
        EXPECT_EQ(std::count(got.begin() + static_cast<long>(decoded), got.end(), 0),
                  static_cast<long>(got.size() - decoded));
    }
}

TEST_F(GifHostile, OddCodeStreams) {
    SKIP_WITHOUT_FILES();
    // The code after the clear codes is a pixel, even the end code (5).
    const Bytes afterClear = Pixels(Load("gif_lzw_end_code_right_after_clear"));
    EXPECT_EQ(afterClear[0], 5);
    // Everything after that single pixel is 0; the file's row in Outcomes expects the underrun
    // warning too.
    EXPECT_EQ(std::count(afterClear.begin() + 1, afterClear.end(), 0), static_cast<long>(afterClear.size() - 1));
    const Bytes shortData = Pixels(Load("gif_lzw_no_end_code_short_data"));
    // Six pixels come out of the data and the seventh is already 0, which marks where decoding
    // stopped.
    EXPECT_EQ(Bytes(shortData.begin(), shortData.begin() + 7), (Bytes{1, 2, 3, 1, 2, 3, 0}));
    const Loaded beyond = Load("gif_lzw_code_beyond_next_free");
    EXPECT_EQ(beyond.image->FrameList[0]->FrameWidth(), 11);
}

} // namespace
