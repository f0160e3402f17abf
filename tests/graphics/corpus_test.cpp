// The public corpus and the generated hostile files: every BMP, ICO and JPEG file shows or
// fails with PictureError; well-formed ones match their published references.
#include "core/main_thread.h"
#include "core/screen.h"
#include "graphics/graphics.h"
#include "graphics/graphics_support.h"
#include "graphics/jpeg_image.h"
#include "support/corpus.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <map>

namespace orbelin {
namespace {

// Runs picture files through the same load and draw steps as the viewer and checks what comes out.
// Open turns one file into an Outcome, which the tests compare with reference pictures, recorded
// messages or a table of expected fates. Both fixtures set a 24-bit screen and register the
// built-in formats before a test, and drop the screen overrides after it. Corpus reads files
// already on disk, while Hostile first has a Python script write its own into a temporary folder.
const QString kCorpus = QString::fromStdString(testfiles::CorpusDir());

// Besides shown and failed there is a third state, shown false with an empty error, left when a
// decode ends with neither a picture nor a message. The tests check shown || !error.empty() to
// catch it.
struct Outcome {
    bool shown = false;
    std::string error; // the load's or the decode's
    QImage pixels;     // when shown
    // Taken from the graphic right after loading, before any decode, so it is set even when the
    // decode then fails. It stays an invalid QSize when the load itself throws.
    QSize size;
};

// Opens path as the picture view does: load through the container, then draw (and for a JPEG
// wait until the decode drawing started has ended).
Outcome Open(const QString& path) {
    Outcome out;
    PictureContainer picture;
    test::ProgressLog log;
    picture.OnProgress = [&](const void*, ProgressStage stage, std::uint8_t percent, bool redraw,
                             const ProgressRect& r, const std::string&) {
        log.reports.push_back({stage, percent, redraw, r});
    };
    // Load errors are thrown, but errors found while decoding come through this callback, so both
    // routes must be watched to fill Outcome::error.
    picture.OnError = [&](const PictureError& e) { log.errors.push_back(e.what()); };
    try {
        picture.LoadFromFile(path);
    } catch (const PictureError& e) {
        out.error = e.what();
        return out;
    }
    Graphic* g = picture.graphic();
    out.size = QSize(g->Width(), g->Height());
    // Nothing looks at this canvas afterwards. Drawing on it only sets the decode going; the
    // pixels compared come from Raster().
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // Prepared for its own size, so the picture is decoded whole, not reduced for the canvas.
        g->PrepareToDraw(QSize(g->Width(), g->Height()));
        QPainter painter(&canvas);
        g->Draw(painter, canvas.rect());
    }
    // Giving up here leaves shown false and error empty, which the callers report as a failure.
    if (dynamic_cast<JpegGraphic*>(g) && !test::WaitForEnd(log)) return out;
    // Other decodes on the pool end by handing their picture over on this thread.
    mainthread::WaitUntil([&] { return !g->Decoding(); });
    // Checked before the raster, so a file that reported an error counts as refused even if some
    // pixels were decoded. Only the first message is kept.
    if (!log.errors.empty()) {
        out.error = log.errors.front();
        return out;
    }
    out.shown = g->Raster() != nullptr;
    // The image is taken by value because the container and its graphic end with this function.
    if (out.shown) out.pixels = *g->Raster();
    return out;
}

// Suffixes are compared in lower case, so "A.BMP" is taken too, while reference PNGs and TSV
// tables in the same folders are passed over. Sorting gives a steady order, which QDirIterator
// does not promise.
std::vector<QString> FilesUnder(const QString& dir) {
    std::vector<QString> files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == "bmp" || ext == "ico" || ext == "jpg" || ext == "jpeg") files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Corpus : public ::testing::Test {
protected:
    void SetUp() override {
        ORBELIN_SKIP_WITHOUT_CORPUS();
        test::EnsureApp();
        screen::SetBitsPerPixel(24);
        RegisterBuiltinFormats();
    }
    // The depth set in SetUp is process-wide state as far as later tests are concerned, so it is
    // put back after each test.
    void TearDown() override { screen::ResetOverrides(); }
};

TEST_F(Corpus, EveryFileShowsOrFailsCleanly) {
    std::map<std::string, std::pair<int, int>> tally; // folder: shown, refused
    for (const char* folder : {"bmp", "ico", "jpeg"}) {
        for (const QString& path : FilesUnder(kCorpus + "/" + folder)) {
            SCOPED_TRACE(path.toStdString());
            const Outcome o = Open(path);
            EXPECT_TRUE(o.shown || !o.error.empty());
            if (o.shown) {
                // The raster must have the size announced at load; a decode reduced to the 64 x 64
                // canvas would fail here.
                EXPECT_EQ(o.pixels.size(), o.size);
            }
            // Well-formed files must show.
            if (path.contains("/bmpsuite/g/") || path.contains("/jpeg/wuffs/") ||
                (path.contains("/ico/") && path.contains("/images/ico/images/"))) {
                // Reached only for the folders named in the condition. A file from elsewhere may
                // be refused, as long as it says why.
                EXPECT_TRUE(o.shown) << o.error;
            }
            // The first use of a folder creates its pair as 0, 0. These counts are printed for the
            // reader and decide nothing.
            auto& t = tally[folder];
            (o.shown ? t.first : t.second)++;
        }
    }
    for (const auto& [folder, t] : tally)
        std::printf("[ corpus   ] %s: %d shown, %d refused\n", folder.c_str(), t.first, t.second);
}

// djpeg-results.tsv: file, exit code, "WxH MODE; md5 ...", messages.
TEST_F(Corpus, JpegPixelsMatchDjpeg) {
    QFile tsv(kCorpus + "/jpeg/_generated/djpeg-results.tsv");
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly | QIODevice::Text));
    int compared = 0;
    QTextStream in(&tsv);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split('\t');
        // A blank line splits into one empty field, so the length test drops it, and it must come
        // before f[1] to f[3] are read.
        if (f.size() < 4 || f[0].startsWith('#')) continue;
        SCOPED_TRACE(f[0].toStdString());
        const Outcome o = Open(kCorpus + "/jpeg/" + f[0]);
        // Exit code 1 means djpeg refused the file. We must refuse it too, with the same text, and
        // such rows do not count as compared.
        if (f[1] == "1") {
            EXPECT_FALSE(o.shown);
            EXPECT_EQ(o.error, f[3].toStdString()) << "libjpeg's own message";
            continue;
        }
        ASSERT_TRUE(o.shown) << o.error;
        const QImage reference(kCorpus + "/jpeg/_generated/" + f[0] + ".png");
        ASSERT_FALSE(reference.isNull());
        // The space and semicolon tie the match to the whole mode word, as in "16x16 RGB; md5".
        if (f[2].contains(" RGB;")) {
            EXPECT_EQ(o.pixels.format(), QImage::Format_RGB32);
            EXPECT_EQ(test::FirstDifference(o.pixels, reference), "");
        } else { // grey files are quantised to 236 levels
            EXPECT_EQ(o.pixels.format(), QImage::Format_Indexed8);
            // A palette of 236 levels cannot hold all 256 greys, so an exact match is out of reach
            // and the mean difference is bounded instead.
            EXPECT_LT(test::MeanDifference(o.pixels, reference), 3.0);
        }
        ++compared;
    }
    // Keeps an empty or shortened table from passing with next to nothing compared.
    EXPECT_GT(compared, 30);
}

// Compares where the reference is not fully transparent, and the alpha everywhere.
std::string AlphaAwareDifference(const QImage& got, const QImage& wanted) {
    if (got.size() != wanted.size()) return "sizes differ";
    // Indexed, RGB32 and ARGB images are brought to one unpremultiplied form first, so that equal
    // colours have equal QRgb values.
    const QImage a = got.convertToFormat(QImage::Format_ARGB32);
    const QImage b = wanted.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            // Colour under zero alpha is ignored: #00ffffff matches #00000000, but #ff102030
            // against #fe102030 fails on alpha alone. The message prints eight hex digits, alpha
            // first.
            if (qAlpha(pa) != qAlpha(pb) || (qAlpha(pb) != 0 && pa != pb))
                return QStringLiteral("pixel (%1,%2): got #%3, wanted #%4")
                    .arg(x)
                    .arg(y)
                    .arg(pa, 8, 16, QChar('0'))
                    .arg(pb, 8, 16, QChar('0'))
                    .toStdString();
        }
    return {};
}

// Qt's readers widen 5-bit channels without repeating the high bits (rgb16-565: #f80000 for
// #ff0000) and show 24-bit icon entries opaque, ignoring their AND mask; such files are left
// out here.
TEST_F(Corpus, BitmapsAndIconsMatchTheirReferences) {
    struct Case {
        const char* file;
        const char* reference;
    };
    // Some files share a reference because they store the same picture differently: pal8 and
    // pal8topdown differ in row order, rgb24 and rgb32bf in pixel layout.
    const Case cases[] = {
        {"bmp/bmpsuite/g/pal1.bmp", "bmp/bmpsuite/html/pal1.png"},
        {"bmp/bmpsuite/g/pal4rle.bmp", "bmp/bmpsuite/html/pal4.png"},
        {"bmp/bmpsuite/g/pal8.bmp", "bmp/bmpsuite/html/pal8.png"},
        {"bmp/bmpsuite/g/pal8topdown.bmp", "bmp/bmpsuite/html/pal8.png"},
        {"bmp/bmpsuite/g/rgb24.bmp", "bmp/bmpsuite/html/rgb24.png"},
        {"bmp/bmpsuite/g/rgb32bf.bmp", "bmp/bmpsuite/html/rgb24.png"},
        {"ico/wuffs/test/data/hippopotamus.regular.ico",
         "ico/wuffs/test/data/hippopotamus.regular.png"},
        {"ico/image-rs/tests/images/ico/images/png-32bpp-alpha.ico",
         "ico/image-rs/tests/reference/ico/images/png-32bpp-alpha.ico.png"},
        {"ico/image-rs/tests/images/ico/images/two-entry-order-test.ico",
         "ico/image-rs/tests/reference/ico/images/two-entry-order-test.ico.png"},
        {"ico/pillow/Tests/images/hopper_mask.ico", "ico/pillow/Tests/images/hopper_mask.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome o = Open(kCorpus + "/" + c.file);
        ASSERT_TRUE(o.shown) << o.error;
        const QImage reference(kCorpus + "/" + c.reference);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(AlphaAwareDifference(o.pixels, reference), "");
    }
}

// Generates the files afresh for each test. A missing script or python3 skips the test, but a
// script that starts and then fails, or runs longer than two minutes, is a failure.
class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        const QString script = QString::fromStdString(testfiles::HostileGenerator());
        if (!QFileInfo::exists(script))
            GTEST_SKIP() << "the hostile-file generator is absent (" << script.toStdString() << ")";
        test::EnsureApp();
        screen::SetBitsPerPixel(24);
        RegisterBuiltinFormats();
        ASSERT_TRUE(dir_.isValid());
        QProcess python;
        python.start("python3", {script, dir_.path()});
        if (!python.waitForStarted()) GTEST_SKIP() << "python3 is not available";
        ASSERT_TRUE(python.waitForFinished(120000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    }
    void TearDown() override { screen::ResetOverrides(); }
    QTemporaryDir dir_;
};

TEST_F(Hostile, EveryFileShowsOrFailsCleanly) {
    const std::vector<QString> files = FilesUnder(dir_.path());
    ASSERT_GT(files.size(), 50u);
    // Keyed by bare file name, so names must be unique across the generator's subfolders or a
    // later file replaces an earlier one.
    std::map<QString, Outcome> outcomes;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        Outcome o = Open(path);
        EXPECT_TRUE(o.shown || !o.error.empty());
        if (o.shown) {
            EXPECT_EQ(o.pixels.size(), o.size);
        }
        // Moved only after the checks above, since o is left without its contents.
        outcomes[QFileInfo(path).fileName()] = std::move(o);
    }
    // Files whose fate we fix ourselves.
    struct Case {
        const char* file;
        bool shown;
        const char* error;
    };
    // An empty error beside false means any message will do. The two huge JPEGs lie on either side
    // of libjpeg's limit: 65500 is within it and meets the picture size check, while 65535 gets
    // libjpeg's own message. The JPEG cut off in its scan still has to show.
    const Case cases[] = {
        {"jpeg_ok_16x16_grey.jpg", true, ""},
        {"jpeg_ok_256x256_bands.jpg", true, ""},
        {"jpeg_progressive_ok_64x64.jpg", true, ""},
        {"bmp_ok_4x4_24bit.bmp", true, ""},
        {"bmp_ok_top_down.bmp", true, ""},
        {"ico_ok_16x16_8bit.ico", true, ""},
        {"jpeg_bomb_65500x65500.jpg", false, "Picture too large (65500 x 65500 pixels)"},
        {"jpeg_bomb_progressive_2500_scans.jpg", false, "JPEG file has more than 1000 scans"},
        {"jpeg_size_65535x65535.jpg", false, "Maximum supported image dimension is 65500 pixels"},
        {"jpeg_cut_in_scan.jpg", true, ""},
        {"bmp_bomb_65535x65535_8bit.bmp", false, ""},
        {"bmp_size_wraps_32_bits.bmp", false, ""},
        {"ico_png_entry_100000x100000.ico", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto it = outcomes.find(c.file);
        ASSERT_NE(it, outcomes.end());
        EXPECT_EQ(it->second.shown, c.shown) << it->second.error;
        if (*c.error) {
            EXPECT_EQ(it->second.error, c.error);
        }
    }
}

} // namespace
} // namespace orbelin
