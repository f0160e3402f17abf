// The JPEG graphic: header-only loading, decoding at the first Draw on a worker thread,
// progress reports, output kinds, failures and cancellation.
#include "core/screen.h"
#include "core/work_pool.h"
#include "graphics/graphics_support.h"
#include "graphics/jpeg_image.h"
#include "graphics/orientation.h"

#include "support/oriented_pictures.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orbelin {
namespace {

using test::EncodeJpeg;
using test::MakePicture;
using test::ProgressLog;

// Fixes the screen at 24 bits, since the depth decides whether a colour file is decoded to RGB32
// or to a palette. The override is global to the process, so TearDown has to take it back before
// the next test.
class JpegImage : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        screen::SetBitsPerPixel(24);
    }
    void TearDown() override { screen::ResetOverrides(); }

    // Starts the decode as the picture view does: by drawing.
    static void DrawOnce(JpegGraphic& jpeg) {
        // The canvas is as large as the picture, so the decode this starts is a full-scale one, as
        // the comparisons with ReferenceDecode need.
        QImage canvas(jpeg.Width(), jpeg.Height(), QImage::Format_RGB32);
        QPainter painter(&canvas);
        jpeg.Draw(painter, canvas.rect());
    }
};

// A clock that moves on by step milliseconds at every reading.
JpegGraphic::Clock SteppingClock(std::int64_t step, std::shared_ptr<std::atomic<int>> calls) {
    // fetch_add returns the old count, so with a step of 100 the readings are 100, 200, 300. The
    // counter is shared and atomic because the decode advances it on a worker thread while the
    // test reads it.
    return [step, calls] { return std::int64_t(calls->fetch_add(1) + 1) * step; };
}

TEST_F(JpegImage, SmallPictureReportsStartingThenEnding) {
    const QByteArray bytes = EncodeJpeg(MakePicture(16, 16));
    JpegGraphic jpeg;
    ProgressLog log;
    log.Attach(jpeg);
    // Time stands still, so the interval for a Running report never passes and exactly two reports
    // remain.
    jpeg.SetClock([] { return std::int64_t(0); });
    jpeg.LoadFromData(bytes);
    EXPECT_EQ(jpeg.Width(), 16);
    EXPECT_EQ(jpeg.Height(), 16);
    EXPECT_EQ(jpeg.Raster(), nullptr) << "nothing is decoded before the first Draw";
    EXPECT_TRUE(log.reports.empty());

    // Read before drawing, so that the change the decode makes to the generation can be seen
    // afterwards.
    const quint64 before = jpeg.Generation();
    DrawOnce(jpeg);
    ASSERT_TRUE(test::WaitForEnd(log));
    ASSERT_EQ(log.reports.size(), 2u);
    EXPECT_EQ(log.reports[0].stage, ProgressStage::Starting);
    EXPECT_EQ(log.reports[0].percent, 0);
    EXPECT_EQ(log.reports[1].stage, ProgressStage::Ending);
    EXPECT_EQ(log.reports[1].percent, 100);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_GT(jpeg.Generation(), before);
    ASSERT_NE(jpeg.Raster(), nullptr);
    EXPECT_EQ(jpeg.Raster()->format(), QImage::Format_RGB32);
    // RGB32 against the reference's RGB888: FirstDifference converts both, so only the colours
    // have to agree, and they must agree exactly.
    EXPECT_EQ(test::FirstDifference(*jpeg.Raster(), test::ReferenceDecode(bytes)), "");
}

TEST_F(JpegImage, LargePictureReportsRunningAtMostEvery500Ms) {
    struct Case {
        const char* name;
        test::JpegRecipe recipe;
        int screenBits;
    };
    const Case cases[] = {
        {"baseline", {}, 24},
        {"progressive", {90, true, false}, 24},
        {"quantised for an 8-bit screen", {}, 8},
    };
    const QImage picture = MakePicture(320, 1200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen::SetBitsPerPixel(c.screenBits);
        const QByteArray bytes = EncodeJpeg(picture, c.recipe);
        auto calls = std::make_shared<std::atomic<int>>(0);
        JpegGraphic jpeg;
        ProgressLog log;
        log.Attach(jpeg);
        std::vector<quint64> generations;
        // Runs at each change of the picture; the count is compared with the number of redraw
        // reports below.
        jpeg.OnChange = [&] { generations.push_back(jpeg.Generation()); };
        jpeg.SetClock(SteppingClock(100, calls));
        jpeg.LoadFromData(bytes);
        DrawOnce(jpeg);
        ASSERT_TRUE(test::WaitForEnd(log));

        const auto& r = log.reports;
        ASSERT_GE(r.size(), 3u);
        EXPECT_EQ(r.front().stage, ProgressStage::Starting);
        EXPECT_EQ(r.front().percent, 0);
        EXPECT_EQ(r.back().stage, ProgressStage::Ending);
        EXPECT_EQ(r.back().percent, 100);
        // The clock moves 100 ms per callback, so five callbacks lie between two reports.
        const int running = int(r.size()) - 2;
        // The first and last reports are not Running ones, hence the 2 taken off. With 60
        // readings, for example, at most 60 / 5 + 1 = 13 Running reports may come; the 1 allows
        // for rounding.
        EXPECT_LE(running, calls->load() / 5 + 1) << "callbacks: " << calls->load();
        int lastPercent = 0, lastBottom = 0, redraws = 0;
        // Skips the first and the last report, leaving the Running ones in the order they came.
        for (std::size_t i = 1; i + 1 < r.size(); ++i) {
            SCOPED_TRACE("report " + std::to_string(i));
            EXPECT_EQ(r[i].stage, ProgressStage::Running);
            EXPECT_GT(r[i].percent, lastPercent);
            EXPECT_LE(r[i].percent, 100);
            EXPECT_EQ(r[i].r.Left, 0);
            EXPECT_EQ(r[i].r.Right, picture.width());
            // Bottom is exclusive: a band of rows 0 to 39 has Bottom 40, and the next has to begin
            // with Top 40. Without a gap or overlap, repainting only the reported bands leaves no
            // row out.
            EXPECT_EQ(r[i].r.Top, lastBottom) << "bands follow each other";
            EXPECT_GE(r[i].r.Bottom, r[i].r.Top);
            // A band of fewer than 4 rows, even an empty one, still reports its percentage but
            // asks for no redraw. The next band starts at its Bottom all the same.
            EXPECT_EQ(r[i].redrawNow, r[i].r.height() >= 4);
            redraws += r[i].redrawNow;
            lastPercent = r[i].percent;
            lastBottom = r[i].r.Bottom;
        }
        EXPECT_GT(redraws, 0);
        EXPECT_GE(generations.size(), std::size_t(redraws)) << "each redraw report is a change";
        ASSERT_NE(jpeg.Raster(), nullptr);
        // At 8 bits the raster is quantised and cannot equal the reference, so only the deeper
        // screens are compared exactly.
        if (c.screenBits > 8) {
            EXPECT_EQ(test::FirstDifference(*jpeg.Raster(), test::ReferenceDecode(bytes)), "");
        }
    }
}

TEST_F(JpegImage, ScreenDepthAndGreyFilesChooseTheOutput) {
    struct Case {
        const char* name;
        int screenBits;
        bool greyFile;
        bool indexed;
    };
    // A grey file gives an indexed picture at both depths tried, while a colour file does so only
    // at 8 bits or fewer.
    const Case cases[] = {
        {"colour on a 24-bit screen", 24, false, false},
        {"colour on a 32-bit screen", 32, false, false},
        {"colour on an 8-bit screen", 8, false, true},
        {"colour on a 4-bit screen", 4, false, true},
        {"grey on a 24-bit screen", 24, true, true},
        {"grey on an 8-bit screen", 8, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen::SetBitsPerPixel(c.screenBits);
        const QByteArray bytes =
            EncodeJpeg(MakePicture(120, 90, c.greyFile), {90, false, c.greyFile});
        JpegGraphic jpeg;
        jpeg.LoadFromData(bytes);
        EXPECT_EQ(jpeg.Grayscale(), c.greyFile);
        // Decodes before it returns, so this test needs neither a log nor the event loop.
        jpeg.DecodeNow();
        const QImage* image = jpeg.Raster();
        ASSERT_NE(image, nullptr);
        const QImage reference = test::ReferenceDecode(bytes);
        if (!c.indexed) {
            EXPECT_EQ(image->format(), QImage::Format_RGB32);
            EXPECT_EQ(test::FirstDifference(*image, reference), "");
            continue;
        }
        EXPECT_EQ(image->format(), QImage::Format_Indexed8);
        // For Indexed8 the bytes of a row are palette indexes, not colours; the highest one used
        // must stay within the palette size promised.
        int highest = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                highest = std::max(highest, int(image->constScanLine(y)[x]));
        EXPECT_LT(highest, JpegGraphic::kQuantisedColours);
        if (c.greyFile) {
            for (QRgb colour : image->colorTable())
                EXPECT_TRUE(qRed(colour) == qGreen(colour) && qGreen(colour) == qBlue(colour));
        }
        // Quantising loses detail, so a mean error below 8 steps per channel is accepted. A raster
        // of the wrong size would score 1e9 and fail here too.
        EXPECT_LT(test::MeanDifference(*image, reference), 8.0);
    }
}

// A baseline picture cut inside its entropy data: the header is whole.
QByteArray CutInScan(const QByteArray& bytes) {
    // FF DA is the start-of-scan marker. A third of what follows it is kept: with the marker at
    // 600 in 3600 bytes, the cut falls at 600 + 1000 = 1600.
    const qsizetype sos = bytes.indexOf("\xFF\xDA");
    return bytes.left(sos + (bytes.size() - sos) / 3);
}

TEST_F(JpegImage, LoadingReadsTheHeaderOnly) {
    const QByteArray cut = CutInScan(EncodeJpeg(MakePicture(200, 150)));
    JpegGraphic jpeg;
    jpeg.LoadFromData(cut); // no error: the bad part is never read at load
    EXPECT_EQ(jpeg.Width(), 200);
    EXPECT_EQ(jpeg.Height(), 150);
    EXPECT_FALSE(jpeg.Decoding());
    EXPECT_EQ(jpeg.Raster(), nullptr);
    EXPECT_TRUE(jpeg.Warnings().empty());

    jpeg.DecodeNow(); // libjpeg fills the rest with grey and warns
    // Data that end early inside the scan count as a warning, not a failure: the picture is
    // decoded and nothing is thrown.
    EXPECT_TRUE(jpeg.Decoded());
    ASSERT_FALSE(jpeg.Warnings().empty());
    EXPECT_EQ(jpeg.Warnings().front(), "Premature end of JPEG file");
}

// The SOF marker's height and width fields set to h and w.
QByteArray WithSize(QByteArray bytes, int w, int h) {
    // FF C0 marks a baseline frame, so bytes must come from a recipe that is not progressive. Two
    // marker bytes, two of length and one of precision put the height at offset 5 and the width at
    // 7, high byte first: 65500 is 0xFFDC, stored as FF, DC.
    const qsizetype sof = bytes.indexOf("\xFF\xC0");
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 0xFF);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 0xFF);
    return bytes;
}

TEST_F(JpegImage, BadHeadersRaiseLibjpegsMessage) {
    const QByteArray good = EncodeJpeg(MakePicture(16, 16));
    // What the type of the error says beside its text: the data are no JPEG, or they end
    // too soon.
    enum Kind { Plain, WrongFormat, Truncated };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
        Kind kind;
    };
    // The GIF's length is passed as 10 because its bytes contain zeros, where a plain C string
    // would end. FF C4 is the first Huffman table, which follows the frame header, so that cut
    // keeps the size but loses the scan.
    const Case cases[] = {
        {"no bytes", QByteArray(), "Empty input file", Plain},
        {"a GIF", QByteArray("GIF89a\x01\x00\x01\x00", 10),
         "Not a JPEG file: starts with 0x47 0x49", WrongFormat},
        {"start marker only", good.left(2), "JPEG datastream contains no image", Truncated},
        {"cut after the frame header", good.left(good.indexOf("\xFF\xC4")),
         "Invalid JPEG file structure: missing SOS marker", Truncated},
        {"height 0", WithSize(good, 16, 0), "Empty JPEG image (DNL not supported)", Plain},
        {"width 65535", WithSize(good, 65535, 16),
         "Maximum supported image dimension is 65500 pixels", Plain},
        {"65500 x 65500: beyond our pixel limit", WithSize(good, 65500, 65500),
         "Picture too large (65500 x 65500 pixels)", Plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegGraphic jpeg;
        try {
            jpeg.LoadFromData(c.bytes);
            // Reached only when nothing was thrown, since a bad header has to be refused at load
            // and not at the first decode.
            ADD_FAILURE() << "loaded";
        } catch (const PictureError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // Both casts are checked for each case, so Plain also demands that neither special
            // type was thrown.
            EXPECT_EQ(dynamic_cast<const WrongFormatError*>(&e) != nullptr, c.kind == WrongFormat);
            EXPECT_EQ(dynamic_cast<const TruncatedPictureError*>(&e) != nullptr,
                      c.kind == Truncated);
        }
        // A load that failed leaves no picture behind.
        EXPECT_TRUE(jpeg.Empty());
    }
}

// A clock that fails at its n-th reading: a failure in the middle of the decode.
JpegGraphic::Clock FailingClock(int n) {
    // Held by pointer so that copies of the clock share one count. Only the n-th reading throws;
    // later ones succeed again, which lets a test tell a remembered failure from a repeated one.
    auto calls = std::make_shared<int>(0);
    return [calls, n]() -> std::int64_t {
        if (++*calls == n) throw PictureError("scripted failure");
        return *calls;
    };
}

TEST_F(JpegImage, FailureMidDecodeKeepsTheRowsAndReachesTheErrorHandler) {
    const QByteArray bytes = EncodeJpeg(MakePicture(64, 512));
    const QImage reference = test::ReferenceDecode(bytes);
    JpegGraphic jpeg;
    ProgressLog log;
    log.Attach(jpeg);
    // The 200th reading has to fall after some rows are done and before the last of the 512; the
    // checks on same below confirm both.
    jpeg.SetClock(FailingClock(200));
    jpeg.LoadFromData(bytes);
    DrawOnce(jpeg);
    ASSERT_TRUE(test::WaitForEnd(log));
    EXPECT_TRUE(jpeg.Failed());
    EXPECT_EQ(log.reports.back().percent, 0) << "a failed decode ends with 0";
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "scripted failure");

    const QImage* image = jpeg.Raster();
    ASSERT_NE(image, nullptr) << "the rows decoded stay on view";
    // Counts the rows from the top that equal the reference. The two limits below show that the
    // decode stopped part of the way down, neither before the first row nor after the last.
    int same = 0;
    while (
        same < image->height() &&
        test::FirstDifference(image->copy(0, same, 64, 1), reference.copy(0, same, 64, 1)).empty())
        ++same;
    EXPECT_GT(same, 0);
    EXPECT_LT(same, image->height());
    for (int y = same + 1; y < image->height(); ++y) // row `same` may be partly equal
        for (int x = 0; x < image->width(); ++x)
            ASSERT_EQ(image->pixel(x, y) & 0xFFFFFFu, 0u) << "row " << y << " is not black";

    // Drawing again does not start another decode.
    DrawOnce(jpeg);
    // Runs the event loop for a moment, so that a second decode, if one had started, could deliver
    // its error before the count is taken.
    QTest::qWait(20);
    EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(JpegImage, DecodeNowRaisesTheFailureInstead) {
    JpegGraphic jpeg;
    ProgressLog log;
    log.Attach(jpeg);
    jpeg.SetClock(FailingClock(50));
    jpeg.LoadFromData(EncodeJpeg(MakePicture(64, 512)));
    // The caller gets the failure as an exception, so OnError stays silent and nobody hears of it
    // twice. The progress reports are still closed with an Ending at 0 percent, so a progress
    // display is not left running.
    EXPECT_THROW(jpeg.DecodeNow(), PictureError);
    EXPECT_TRUE(log.errors.empty());
    ASSERT_FALSE(log.reports.empty());
    EXPECT_EQ(log.reports.back().stage, ProgressStage::Ending);
    EXPECT_EQ(log.reports.back().percent, 0);
    // The clock throws only at reading 50, which is past, so a fresh decode would succeed; this
    // exception comes from the remembered failure.
    EXPECT_THROW(jpeg.DecodeNow(), PictureError) << "a failed picture stays failed";
}

// Pauses the decode at the clock's n-th reading until released.
struct PausingClock {
    // These are atomic because the decoding thread and the test both use them. at is plain: it is
    // set before the decode starts and left alone after that.
    std::atomic<int> calls{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> release{false};
    std::atomic<bool> resumed{false}; // the paused reading has returned
    // Readings count from 1, so the default of 0 never pauses.
    int at = 0;

    JpegGraphic::Clock Make(const std::shared_ptr<PausingClock>& self) {
        // The lambda holds its own share of the clock, so a worker still paused in it can outlive
        // the test's pointer and the graphic.
        return [self]() -> std::int64_t {
            const int n = ++self->calls;
            if (n == self->at) {
                self->paused = true;
                // Gives up after 60000 sleeps of 1 ms, about a minute, so a test that ends without
                // releasing the clock does not hold the worker for good.
                for (int i = 0; i < 60000 && !self->release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                self->resumed = true;
            }
            return n;
        };
    }
};

TEST_F(JpegImage, DrawShowsTheRowsDecodedSoFarAndDestructionStopsTheDecode) {
    const QByteArray bytes = EncodeJpeg(MakePicture(256, 2048));
    const QImage reference = test::ReferenceDecode(bytes).convertToFormat(QImage::Format_RGB32);

    // How many clock readings a whole decode takes.
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        // Measures the number of readings instead of assuming one, so the pause below stays inside
        // the decode if the size of the row bands changes.
        JpegGraphic whole;
        whole.SetClock(SteppingClock(1, counter));
        whole.LoadFromData(bytes);
        whole.DecodeNow();
    }
    const int wholeCalls = counter->load();
    ASSERT_GT(wholeCalls, 100);

    auto clock = std::make_shared<PausingClock>();
    // A quarter of the way: of 2000 readings, say, the 500th. The first rows are then done and the
    // bottom is still far off.
    clock->at = wholeCalls / 4;
    auto jpeg = std::make_unique<JpegGraphic>();
    ProgressLog log;
    log.Attach(*jpeg);
    jpeg->SetClock(clock->Make(clock));
    jpeg->LoadFromData(bytes);
    DrawOnce(*jpeg);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->paused.load(); }, 60000));
    EXPECT_TRUE(jpeg->Decoding());
    // No raster is handed out while the decode runs; the rows so far can be seen only through
    // Draw.
    EXPECT_EQ(jpeg->Raster(), nullptr);

    QImage canvas(256, 2048, QImage::Format_RGB32);
    // Magenta marks what Draw leaves alone. The picture's green is near its maximum at the bottom,
    // so no decoded pixel there could be mistaken for it.
    canvas.fill(Qt::magenta);
    {
        QPainter painter(&canvas);
        jpeg->Draw(painter, canvas.rect());
    }
    EXPECT_EQ(test::FirstDifference(canvas.copy(0, 0, 256, 8), reference.copy(0, 0, 256, 8)), "")
        << "the first rows are drawn";
    EXPECT_EQ(canvas.pixel(0, 2047), QColor(Qt::magenta).rgb()) << "undecoded rows are not drawn";

    // Delivers the reports already queued, so that any increase after this count would have to
    // come from the destroyed picture.
    QTest::qWait(10);
    const std::size_t reportsBefore = log.reports.size();
    const int callsAtPause = clock->calls.load();
    jpeg.reset(); // cancels, and returns while the worker is still paused in its decode
    // resumed is set only after the pause, so false here proves that the destructor came back
    // first. The clock must therefore not be released any earlier.
    EXPECT_FALSE(clock->resumed.load()) << "destroying the picture waited for its decode";
    clock->release = true;
    // The worker has to be finished before the readings are compared, or a decode that went on
    // could be missed.
    workpool::WaitForDone();
    // The worker looks at the cancel mark before its next band of rows goes on.
    EXPECT_EQ(clock->calls.load(), callsAtPause) << "the decode went on after it was abandoned";
    QTest::qWait(20);
    EXPECT_EQ(log.reports.size(), reportsBefore) << "a destroyed picture still reported";
    EXPECT_TRUE(log.errors.empty());
}

// A turned picture's rows are placed upright: a 256 x 2048 picture stored with orientation 6
// arrives from the right, column after column.
TEST_F(JpegImage, ATurnedPictureFillsInFromTheSideItsFirstRowsTurnTo) {
    const QByteArray plain = EncodeJpeg(MakePicture(256, 2048));
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        // The plain file's count sets the pause for all three orientations below.
        JpegGraphic whole;
        whole.SetClock(SteppingClock(1, counter));
        whole.LoadFromData(plain);
        whole.DecodeNow();
    }
    const int wholeCalls = counter->load();
    const QImage stored = test::ReferenceDecode(plain).convertToFormat(QImage::Format_RGB32);
    // The order matters: opposite sides differ only in the lowest bit, which the ^ 1 below uses.
    // Right is 3 and 3 ^ 1 = 2 is Left; Bottom is 1 and becomes 0, Top.
    enum Side { Top, Bottom, Left, Right };
    struct Case {
        int orientation;
        Side first; // where the stored picture's first rows are shown
    };
    for (const Case c : {Case{3, Bottom}, Case{6, Right}, Case{8, Left}}) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const QByteArray bytes = testing::withApp1(plain, testing::exifOrientation(c.orientation));
        // Turned from the plain decode, so the expected picture does not depend on how JpegGraphic
        // places its rows. For 6 and 8 the size becomes 2048 x 256.
        const QImage reference = orientation::UprightImage(stored, c.orientation);
        const QSize size = reference.size();
        // A strip along a side, 8 pixels deep.
        const auto strip = [&](Side side) {
            switch (side) {
            case Top:
                return QRect(0, 0, size.width(), 8);
            case Bottom:
                return QRect(0, size.height() - 8, size.width(), 8);
            case Left:
                return QRect(0, 0, 8, size.height());
            case Right:
                return QRect(size.width() - 8, 0, 8, size.height());
            }
            return QRect();
        };
        const Side last = Side(c.first ^ 1); // the opposite side
        const bool across = c.first == Left || c.first == Right;

        // While it decodes: the rows so far are drawn where they belong, nothing elsewhere.
        auto clock = std::make_shared<PausingClock>();
        clock->at = wholeCalls / 4;
        JpegGraphic jpeg;
        ProgressLog log;
        log.Attach(jpeg);
        jpeg.SetClock(clock->Make(clock));
        jpeg.LoadFromData(bytes);
        // The upright size is known from the header alone, before anything is decoded.
        ASSERT_EQ(QSize(jpeg.Width(), jpeg.Height()), size);
        DrawOnce(jpeg);
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock->paused.load(); }, 60000));
        QImage canvas(size, QImage::Format_RGB32);
        canvas.fill(Qt::magenta);
        {
            QPainter painter(&canvas);
            jpeg.Draw(painter, canvas.rect());
        }
        // The canvas already holds the paused state, so the decode may run on while it is checked.
        clock->release = true;
        EXPECT_EQ(
            test::FirstDifference(canvas.copy(strip(c.first)), reference.copy(strip(c.first))), "");
        const QRect undecoded = strip(last);
        EXPECT_EQ(canvas.pixel(undecoded.center()), QColor(Qt::magenta).rgb());
        ASSERT_TRUE(test::WaitForEnd(log));
        EXPECT_EQ(test::FirstDifference(*jpeg.Raster(), reference), "");
        // Each band of rows reported lies beside the one before, from the first side on.
        QRect done;
        for (std::size_t i = 1; i + 1 < log.reports.size(); ++i) {
            const ProgressRect& r = log.reports[i].r;
            const QRect band(r.Left, r.Top, r.width(), r.height());
            SCOPED_TRACE("report " + std::to_string(i));
            // When the rows arrive from the left or right, each band is a set of whole columns;
            // otherwise it is a set of whole rows.
            if (across) {
                EXPECT_EQ(QPair(band.top(), band.height()), QPair(0, size.height()));
            } else {
                EXPECT_EQ(QPair(band.left(), band.width()), QPair(0, size.width()));
            }
            if (done.isNull()) {
                EXPECT_TRUE(band.isEmpty() || strip(c.first).intersects(band));
            } else if (!band.isEmpty()) {
                // The box around both areas equals their sum only if they touch without
                // overlapping. 100 x 256 and 50 x 256 side by side make 150 x 256; a gap of 10
                // columns would make 160 x 256 and fail.
                EXPECT_EQ(done.united(band).width() * done.united(band).height(),
                          done.width() * done.height() + band.width() * band.height());
            }
            if (!band.isEmpty()) done = done.united(band);
        }
        EXPECT_FALSE(done.isEmpty());

        // After a failure the rows that arrived stay and the rest is black.
        JpegGraphic failing;
        // Each orientation needs a new failing clock, as its count starts at 0 and it throws only
        // once.
        failing.SetClock(FailingClock(200));
        failing.LoadFromData(bytes);
        EXPECT_THROW(failing.DecodeNow(), PictureError);
        ASSERT_NE(failing.Raster(), nullptr);
        EXPECT_EQ(test::FirstDifference(failing.Raster()->copy(strip(c.first)),
                                        reference.copy(strip(c.first))),
                  "");
        QImage black(undecoded.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        EXPECT_EQ(test::FirstDifference(failing.Raster()->copy(undecoded), black), "");
    }
}

TEST_F(JpegImage, CmykFilesBecomeRgb) {
    // Inverted CMYK as Adobe writes it, encoded by libjpeg with no colour transform.
    const QByteArray bytes = [] {
        // The format serves only as a container of four bytes a pixel; EncodeCmykJpeg passes its
        // rows on without converting them.
        QImage cmyk(32, 8, QImage::Format_RGBX8888); // four bytes a pixel: C, M, Y, K
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x) {
                uchar* p = cmyk.scanLine(y) + 4 * x;
                // At x = 16 this stores C = 128, M = 255 and Y = 255 - 128 = 127, the column read
                // back below.
                p[0] = uchar(x * 8);
                p[1] = 255;
                p[2] = uchar(255 - x * 8);
                p[3] = uchar(y < 4 ? 255 : 128);
            }
        return test::EncodeCmykJpeg(cmyk);
    }();
    ASSERT_FALSE(bytes.isEmpty());
    JpegGraphic jpeg;
    jpeg.LoadFromData(bytes);
    jpeg.DecodeNow();
    ASSERT_NE(jpeg.Raster(), nullptr);
    const QImage& image = *jpeg.Raster();
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // Full K keeps the ink value; half K halves it.
    const QRgb top = image.pixel(16, 1), bottom = image.pixel(16, 6);
    EXPECT_NEAR(qRed(top), 128, 3);
    EXPECT_NEAR(qGreen(top), 255, 3);
    EXPECT_NEAR(qBlue(top), 127, 3);
    EXPECT_NEAR(qRed(bottom), 64, 3);
    EXPECT_NEAR(qGreen(bottom), 128, 3);
}

TEST_F(JpegImage, ReloadingDuringADecodeStopsIt) {
    const QByteArray big = EncodeJpeg(MakePicture(256, 2048));
    const QByteArray small = EncodeJpeg(MakePicture(16, 16));
    auto clock = std::make_shared<PausingClock>();
    clock->at = 20;
    JpegGraphic jpeg;
    ProgressLog log;
    log.Attach(jpeg);
    jpeg.SetClock(clock->Make(clock));
    jpeg.LoadFromData(big);
    DrawOnce(jpeg);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->paused.load(); }, 60000));
    // Released before the reload, so the test does not depend on whether LoadFromData waits for
    // the old worker.
    clock->release = true;
    jpeg.LoadFromData(small);
    EXPECT_EQ(jpeg.Width(), 16);
    EXPECT_FALSE(jpeg.Decoding());
    // Reports delivered up to now are dropped; what the event loop brings next could only be left
    // over from the old decode, and none of it may be an Ending.
    log.reports.clear();
    QTest::qWait(20);
    for (const auto& r : log.reports)
        EXPECT_NE(r.stage, ProgressStage::Ending) << "the stopped decode reported its end";
    // The same clock is still set, but its count is past 20 and it pauses only on an exact match,
    // so this decode runs through.
    jpeg.DecodeNow();
    EXPECT_TRUE(jpeg.Decoded());
    EXPECT_EQ(jpeg.Raster()->size(), QSize(16, 16));
}

// Works on sizes alone, so it needs no application object, no screen depth and no file.
TEST(JpegScale, TheSmallestOfLibjpegsSizesNotBelowTheDrawnSize) {
    struct Case {
        QSize picture, drawn;
        int scale;
    };
    // Both sides are divided by 8, 4, 2 or 1, and the largest divisor that still covers the drawn
    // size wins. For a side of 801, an eighth gives 101, enough for 101 but not for 102, which
    // needs the quarter, 201.
    const Case cases[] = {
        {{6000, 4000}, {1190, 793}, 4}, // a photo fitted: 1500 x 1000
        {{6000, 4000}, {751, 500}, 4},  // one side decides
        {{6000, 4000}, {750, 500}, 8},  // 750 x 500 is enough
        {{6000, 4000}, {3001, 10}, 1},  // more than half
        {{6000, 4000}, {3000, 2000}, 2}, {{6000, 4000}, {6000, 4000}, 1},
        {{6000, 4000}, {9000, 6000}, 1}, // zoomed in
        {{801, 601}, {101, 76}, 8},      // sides rounded up: 101 x 76
        {{801, 601}, {102, 76}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegGraphic::ScaleFor(c.picture.width(), c.picture.height(), c.drawn), c.scale)
            << c.picture.width() << "x" << c.picture.height() << " drawn " << c.drawn.width() << "x"
            << c.drawn.height();
}

TEST_F(JpegImage, ADecodeForASmallSizeIsReducedAndALargerSizeDecodesAgain) {
    const QImage picture = MakePicture(320, 240);
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QByteArray bytes = EncodeJpeg(picture, {90, progressive, false});
        JpegGraphic jpeg;
        ProgressLog log;
        log.Attach(jpeg);
        jpeg.LoadFromData(bytes);
        // An eighth of 320 x 240 is 40 x 30, too small for 70 x 50; a quarter, 80 x 60, covers it.
        jpeg.PrepareToDraw(QSize(70, 50));
        ASSERT_TRUE(test::WaitForEnd(log));
        EXPECT_EQ(jpeg.DecodedScale(), 4);
        ASSERT_NE(jpeg.Raster(), nullptr);
        EXPECT_EQ(jpeg.Raster()->size(), QSize(80, 60));
        EXPECT_EQ(jpeg.Width(), 320) << "the picture keeps its own size";
        // The reduced decode is the full one shrunk, near enough to look the same.
        const QImage full = test::ReferenceDecode(bytes);
        EXPECT_LT(test::MeanDifference(*jpeg.Raster(), full.scaled(80, 60, Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation)),
                  3.0);

        // Drawn larger than the reduced picture: a second decode, with its own reports.
        const std::size_t reportsBefore = log.reports.size();
        jpeg.PrepareToDraw(QSize(70, 50));
        EXPECT_FALSE(jpeg.Decoding()) << "a size the picture serves decodes nothing";
        jpeg.PrepareToDraw(QSize(320, 240));
        EXPECT_TRUE(jpeg.Decoding());
        // Waits on the graphic and not on the log: the first decode's Ending may still be the last
        // report, and WaitForEnd would then return at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return jpeg.Decoded(); }, 60000));
        ASSERT_GE(log.reports.size(), reportsBefore + 2);
        EXPECT_EQ(log.reports[reportsBefore].stage, ProgressStage::Starting);
        EXPECT_EQ(log.reports.back().stage, ProgressStage::Ending);
        EXPECT_EQ(log.reports.back().percent, 100);
        EXPECT_EQ(jpeg.DecodedScale(), 1);
        EXPECT_EQ(test::FirstDifference(*jpeg.Raster(), full), "");
    }
}

TEST_F(JpegImage, AFullDecodeBegunBeforeFittingGivesWayToAReducedOne) {
    const QByteArray bytes = EncodeJpeg(MakePicture(256, 2048));
    auto clock = std::make_shared<PausingClock>();
    // Pauses almost at the start, so the full decode is certainly unfinished when the smaller size
    // is asked for.
    clock->at = 2;
    JpegGraphic jpeg;
    ProgressLog log;
    log.Attach(jpeg);
    jpeg.SetClock(clock->Make(clock));
    jpeg.LoadFromData(bytes);
    jpeg.PrepareToDraw(QSize(256, 2048)); // drawn at its own size first, as at start-up
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->paused.load(); }, 60000));
    // Let go before the next call, so that call cannot get stuck behind a paused worker.
    clock->release = true;
    jpeg.PrepareToDraw(QSize(64, 512)); // then fitted
    // The new scale is known as soon as the call returns, before the reduced decode has ended. A
    // quarter of 256 x 2048 is exactly 64 x 512, while an eighth would be too small.
    EXPECT_EQ(jpeg.DecodedScale(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jpeg.Decoded(); }, 60000));
    EXPECT_EQ(jpeg.Raster()->size(), QSize(64, 512));
    EXPECT_EQ(log.reports.back().stage, ProgressStage::Ending);
    EXPECT_EQ(log.reports.back().percent, 100);
}

TEST_F(JpegImage, WhileAFullerDecodeRunsTheSmallerPictureStaysDrawn) {
    const QByteArray bytes = EncodeJpeg(MakePicture(256, 2048));
    JpegGraphic jpeg;
    ProgressLog log;
    log.Attach(jpeg);
    jpeg.LoadFromData(bytes);
    // Exactly an eighth of each side, the smallest scale there is.
    jpeg.PrepareToDraw(QSize(32, 256));
    ASSERT_TRUE(test::WaitForEnd(log));
    ASSERT_EQ(jpeg.DecodedScale(), 8);

    auto clock = std::make_shared<PausingClock>();
    clock->at = 2;
    // Set only after the first decode has ended, so the pause falls in the second one.
    jpeg.SetClock(clock->Make(clock));
    jpeg.PrepareToDraw(QSize(256, 2048));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->paused.load(); }, 60000));
    // The reduced picture is no longer handed out as the raster, although Draw still uses it.
    EXPECT_EQ(jpeg.Raster(), nullptr);
    QImage canvas(256, 2048, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        jpeg.Draw(painter, canvas.rect());
    }
    clock->release = true;
    // The bottom, not yet decoded again, shows the reduced picture rather than nothing.
    const QRgb bottom = canvas.pixel(128, 2000);
    EXPECT_NE(bottom, qRgb(255, 255, 255));
    ASSERT_TRUE(QTest::qWaitFor([&] { return jpeg.Decoded(); }, 60000));
    EXPECT_EQ(jpeg.DecodedScale(), 1);
}

TEST_F(JpegImage, DecodeNowDecodesForTheSizeItIsGiven) {
    const QByteArray bytes = EncodeJpeg(MakePicture(160, 120));
    JpegGraphic jpeg;
    jpeg.LoadFromData(bytes);
    // An eighth of 160 x 120 is exactly 20 x 15, so a size that is just met is enough.
    jpeg.DecodeNow(QSize(20, 15));
    EXPECT_EQ(jpeg.Raster()->size(), QSize(20, 15));
    jpeg.DecodeNow(QSize(30, 20));
    EXPECT_EQ(jpeg.Raster()->size(), QSize(40, 30)) << "a quarter covers it";
    // An eighth would do for 10 x 10, but the quarter already held covers it and no new decode is
    // made.
    jpeg.DecodeNow(QSize(10, 10));
    EXPECT_EQ(jpeg.DecodedScale(), 4) << "a smaller size keeps what is decoded";
    // Without a size the full picture is wanted, so the quarter no longer serves and the file is
    // decoded again.
    jpeg.DecodeNow();
    EXPECT_EQ(jpeg.DecodedScale(), 1);
    EXPECT_EQ(test::FirstDifference(*jpeg.Raster(), test::ReferenceDecode(bytes)), "");
}

} // namespace
} // namespace orbelin
