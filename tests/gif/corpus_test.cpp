// Every GIF of the shared test corpus: the outcome our reader's rules give, the indices the
// corpus publishes, giflib's indices for the files it reads, and the fast decoder against the
// plain one on every frame.
#include "gif/gif_image.h"
#include "oracle/lzw_oracle.h"
#include "support/corpus.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>

using namespace orbelin;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Runs the GIF reader over a tree of corpus files and compares it with outside answers: a table of
// expected errors, an inventory of image counts, giflib, published index files and a reference
// PNG. Load collects the image, its warnings and the error text for the tests that use the full
// reader. The decoder comparison goes round the reader instead: LocateFrames walks the raw bytes
// to find the image data, and two decoders run from the same offset. Minimum counts at the end of
// the three sweeps keep them from passing on a nearly empty corpus.
const fs::path Corpus = fs::path(orbelin::testfiles::CorpusDir()) / "gif";

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Directory order is unspecified, so the paths are sorted to keep runs and their failure output in
// a steady order. The iterator throws if the directory is absent, so callers check for the corpus
// first. The extension match is case-sensitive.
std::vector<fs::path> CorpusGifs() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(Corpus))
        if (entry.path().extension() == ".gif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

#define SKIP_WITHOUT_CORPUS() ORBELIN_SKIP_WITHOUT_CORPUS()

struct Loaded {
    std::unique_ptr<GifImage> image = std::make_unique<GifImage>();
    std::vector<std::string> warnings;
    std::string error;
};

Loaded Load(const Bytes& data) {
    Loaded r;
    r.image->WarningHandler = [&r](const void*, int, const std::string& m) {
        r.warnings.push_back(m);
    };
    try {
        r.image->LoadFromData(data.data(), data.size());
    } catch (const GifError& e) {
        r.error = e.what();
    }
    return r;
}

std::string Rel(const fs::path& p) {
    return fs::relative(p, Corpus).string();
}

// Files our reader refuses, and why: each is what the reader's rules give for that file.
const std::map<std::string, std::string> ExpectedErrors = {
    {"pillow/Tests/images/decompression_bomb.gif", gifmsg::TableIndexOutOfRange}, // code size 143
    {"pillow/Tests/images/zero_width.gif", gifmsg::TableIndexOutOfRange},         // code size 143
    {"pygif-test-suite/test-suite/image-zero-width.gif", gifmsg::TableIndexOutOfRange}, // 59
    {"pygif-test-suite/test-suite/overflow-codes-max.gif", gifmsg::TableIndexOutOfRange},
    {"pygif-test-suite/test-suite/image-zero-height.gif", gifmsg::PrematureEnd}, // cut local table
    {"pygif-test-suite/test-suite/image-zero-size.gif", gifmsg::PrematureEnd},
    // Looping extensions with a second sub-block, or the buffering sub-block (id 2).
    {"pygif-test-suite/test-suite/loop-animexts.gif", gifmsg::InvalidData},
    {"pygif-test-suite/test-suite/loop-buffer.gif", gifmsg::InvalidData},
    {"pygif-test-suite/test-suite/loop-buffer_max.gif", gifmsg::InvalidData},
    {"pygif-test-suite/test-suite/unknown-extension.gif", gifmsg::UnknownExtension},
};

// Image counts from the corpus inventory.
std::map<std::string, int> InventoryImages() {
    std::map<std::string, int> images;
    // If the file cannot be opened, the loop never runs and the map is empty; the outcome test
    // then makes no image-count checks.
    std::ifstream in(Corpus / "_generated" / "inventory.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // file, version, screen, images, ...
        std::vector<std::string> fields;
        // Cuts out at most the first four tab-separated fields and leaves the rest of the line
        // unread; at moves to just past each tab.
        for (std::size_t at = 0, tab; fields.size() < 4; at = tab + 1) {
            tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab - at));
            // Must leave before the loop's at = tab + 1, which would wrap npos to 0 and read the
            // line again from its start. The substr above has already taken the rest of the line,
            // since it clamps its length.
            if (tab == std::string::npos) break;
        }
        if (fields.size() == 4) images[fields[0]] = std::stoi(fields[3]);
    }
    return images;
}

TEST(GifCorpus, EveryFileGivesItsOutcome) {
    SKIP_WITHOUT_CORPUS();
    const auto inventory = InventoryImages();
    int files = 0;
    for (const fs::path& path : CorpusGifs()) {
        const std::string name = Rel(path);
        SCOPED_TRACE(name);
        const Loaded r = Load(ReadFile(path));
        ++files;
        const auto expected = ExpectedErrors.find(name);
        EXPECT_EQ(r.error, expected == ExpectedErrors.end() ? "" : expected->second);
        if (!r.error.empty()) continue;
        // Frames made of extensions alone (a comment before the trailer) have no rectangle.
        int images = 0;
        for (int i = 0; i < r.image->FrameList.Count(); ++i)
            images += r.image->FrameList[i]->FrameWidth() > 0;
        const auto count = inventory.find(name);
        if (count != inventory.end()) {
            EXPECT_EQ(images, count->second);
        }
    }
    EXPECT_GT(files, 100);
}

// The image data of every frame of a well-formed enough file: where it starts and the frame's
// size after the reader's rules.
struct FrameData {
    std::size_t start;
    int width, height;
    bool interlaced;
};

// Walks the block structure and returns the frames found up to the trailer or the first byte it
// cannot place. Cut data pushes p past the end, which ends the walk and keeps the frames already
// located.
std::vector<FrameData> LocateFrames(const Bytes& d) {
    std::vector<FrameData> frames;
    if (d.size() < 13) return frames;
    const int screenW = d[6] | d[7] << 8, screenH = d[8] | d[9] << 8;
    // The 13 header bytes are followed by an optional colour table of 2 << n entries of 3 bytes: n
    // = 7 gives 256 entries, 768 bytes, so p becomes 781.
    std::size_t p = 13 + ((d[10] & 0x80) ? 3u * (2u << (d[10] & 7)) : 0u);
    // Expects p on a sub-block's length byte and leaves it after the zero terminator. A length of
    // 5 moves p by 6, the length byte included.
    auto skipBlocks = [&] {
        while (p < d.size() && d[p] != 0)
            p += d[p] + 1u;
        ++p;
    };
    while (p < d.size()) {
        if (d[p] == 0x21 && p + 1 < d.size()) {
            p += 2;
            skipBlocks();
        } else if (d[p] == 0x2C && p + 10 <= d.size()) {
            FrameData f{0, d[p + 5] | d[p + 6] << 8, d[p + 7] | d[p + 8] << 8,
                        (d[p + 9] & 0x40) != 0};
            // A single zero side is enough to replace both with the screen size.
            if (f.width == 0 || f.height == 0) {
                f.width = screenW;
                f.height = screenH;
            }
            p += 10 + ((d[p + 9] & 0x80) ? 3u * (2u << (d[p + 9] & 7)) : 0u);
            // Offset of the minimum code size byte, where both decoders begin. A cut colour table
            // can put it past the end of the data, which the caller must check.
            f.start = p;
            frames.push_back(f);
            ++p;
            skipBlocks();
        } else if (d[p] == 0) {
            ++p;
        } else {
            break;
        }
    }
    return frames;
}

TEST(GifCorpus, FastDecoderMatchesThePlainOne) {
    SKIP_WITHOUT_CORPUS();
    int frames = 0;
    for (const fs::path& path : CorpusGifs()) {
        const Bytes data = ReadFile(path);
        for (const FrameData& f : LocateFrames(data)) {
            // Multiplied in 64 bits because 65535 x 65535 is 4294836225, too large for an int. The
            // start check drops frames whose data would begin beyond the file.
            if (std::uint64_t(f.width) * std::uint64_t(f.height) > MaxFramePixels ||
                f.start > data.size())
                continue;
            const auto want = oracle::LiteralDecodePixels(data.data(), data.size(), f.start,
                                                          f.width, f.height, f.interlaced);
            const auto got = oracle::FastDecodePixels(data.data(), data.size(), f.start, f.width,
                                                      f.height, f.interlaced);
            EXPECT_EQ(oracle::Difference(want, got), "") << Rel(path) << " frame at " << f.start;
            ++frames;
        }
    }
    EXPECT_GT(frames, 200);
}

TEST(GifCorpus, IndicesMatchGiflib) {
    SKIP_WITHOUT_CORPUS();
    int compared = 0;
    for (const fs::path& path : CorpusGifs()) {
        const Loaded ours = Load(ReadFile(path));
        if (!ours.error.empty() || !ours.warnings.empty()) continue; // giflib has other rules there
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        if (gif == nullptr) continue;
        if (DGifSlurp(gif) == GIF_OK) {
            SCOPED_TRACE(Rel(path));
            // Frames without a rectangle are left out so that positions line up: with a
            // comment-only frame between two images, our frames 0 and 2 pair with giflib's 0 and
            // 1.
            std::vector<const GifFrame*> frames;
            for (int i = 0; i < ours.image->FrameList.Count(); ++i)
                if (ours.image->FrameList[i]->FrameWidth() > 0)
                    frames.push_back(ours.image->FrameList[i]);
            EXPECT_EQ(static_cast<int>(frames.size()), gif->ImageCount);
            for (int i = 0; i < gif->ImageCount && i < static_cast<int>(frames.size()); ++i) {
                const SavedImage& theirs = gif->SavedImages[i];
                const std::size_t n =
                    std::size_t(theirs.ImageDesc.Width) * std::size_t(theirs.ImageDesc.Height);
                // n comes from giflib's frame size, so this must hold before the loop below reads
                // n bytes of ours.
                ASSERT_EQ(frames[i]->PixelDataSize, n) << "frame " << i;
                const auto* mine = frames[i]->PixelData.get();
                std::size_t k = 0;
                while (k < n && mine[k] == theirs.RasterBits[k])
                    ++k;
                EXPECT_EQ(k, n) << "frame " << i << " differs first at pixel " << k;
                ++compared;
            }
        }
        // Frees the saved images too, so it comes after the comparison; it also runs when
        // DGifSlurp failed.
        DGifCloseFile(gif, &error);
    }
    EXPECT_GT(compared, 150);
}

// The indices and facts the corpus publishes for some files.
TEST(GifCorpus, PublishedResults) {
    SKIP_WITHOUT_CORPUS();
    const fs::path wuffs = Corpus / "wuffs" / "test" / "data";
    auto pixels = [](const GifFrame& f) {
        return Bytes(f.PixelData.get(), f.PixelData.get() + f.PixelDataSize);
    };
    for (const char* name : {"bricks-dither", "bricks-nodither", "bricks-gray"}) {
        const Loaded r = Load(ReadFile(wuffs / (std::string(name) + ".gif")));
        ASSERT_EQ(r.image->FrameList.Count(), 1) << name;
        // The .indexes files hold one byte per pixel in frame order. One that is missing reads as
        // empty and fails the comparison.
        EXPECT_EQ(pixels(*r.image->FrameList[0]),
                  ReadFile(wuffs / (std::string(name) + ".indexes")))
            << name;
    }
    const Loaded muybridge = Load(ReadFile(wuffs / "muybridge.gif"));
    ASSERT_EQ(muybridge.image->FrameList.Count(), 15);
    for (int i = 0; i < 15; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "muybridge-frame-%03d.indexes", i);
        EXPECT_EQ(pixels(*muybridge.image->FrameList[i]), ReadFile(wuffs / file)) << file;
    }
    const Loaded regular = Load(ReadFile(wuffs / "hippopotamus.regular.gif"));
    const Loaded interlaced = Load(ReadFile(wuffs / "hippopotamus.interlaced.gif"));
    // Interlacing changes the row order in the file, not the result: both must decode to the same
    // indices.
    EXPECT_EQ(pixels(*regular.image->FrameList[0]), pixels(*interlaced.image->FrameList[0]));

    // animated-red-blue: rectangles, delays, loop value, local tables.
    const Loaded rb = Load(ReadFile(wuffs / "animated-red-blue.gif"));
    ASSERT_EQ(rb.image->FrameList.Count(), 4);
    // Left, top, right and bottom, with right and bottom exclusive: {15, 31, 52, 40} is 37 wide
    // and 9 high.
    const int rects[4][4] = {{0, 0, 64, 48}, {15, 31, 52, 40}, {15, 0, 64, 40}, {15, 0, 64, 40}};
    for (int i = 0; i < 4; ++i) {
        const GifFrame& f = *rb.image->FrameList[i];
        EXPECT_EQ(f.FrameLeft(), rects[i][0]);
        EXPECT_EQ(f.FrameTop(), rects[i][1]);
        EXPECT_EQ(f.FrameLeft() + f.FrameWidth(), rects[i][2]);
        EXPECT_EQ(f.FrameTop() + f.FrameHeight(), rects[i][3]);
        ASSERT_NE(f.ControlExtension, nullptr);
        // Delays run 10, 20, 30, 40 hundredths of a second, so a control extension attached to the
        // wrong frame shows up.
        EXPECT_EQ(f.ControlExtension->DelayHundredths(), 10 * (i + 1));
    }
    // Only the first frame carries a local table (256 entries).
    EXPECT_EQ(rb.image->FrameList[0]->LocalColors.EntryCount, 256);
    EXPECT_EQ(rb.image->FrameList[1]->LocalColors.EntryCount, 0);
    ASSERT_NE(rb.image->LoopExtension(), nullptr);
    EXPECT_EQ(rb.image->LoopExtension()->LoopCount, 2);

    // pjw-thumbnail: the frame through its colour table equals the reference picture.
    const Loaded pjw = Load(ReadFile(wuffs / "pjw-thumbnail.gif"));
    GifFrame& f = *pjw.image->FrameList[0];
    const QImage png = QImage(QString::fromStdString((wuffs / "pjw-thumbnail.png").string()))
                           .convertToFormat(QImage::Format_RGB32);
    // A picture that fails to load has width 0 and stops here, instead of passing with loops that
    // never run.
    ASSERT_EQ(png.width(), f.FrameWidth());
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const std::uint32_t c =
                f.EffectiveColors().ColorAt(f.PixelData[std::size_t(y) * png.width() + x]);
            // ColorAt gives red in the lowest byte, while QRgb keeps blue there: 0x332211 becomes
            // 0xFF112233.
            ASSERT_EQ(qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), png.pixel(x, y))
                << x << "," << y;
        }
}

} // namespace
