// Unusable headers fail the load; bad records end the drawing and keep what was drawn.
#include "helpers.h"
#include "recipes.h"

#include <QDir>
#include <QFile>

using namespace recipes;
using namespace helpers;

namespace {

// Damaged WMF and EMF data, built by the recipe helpers, are given to the metafile loader and
// player. An unusable header makes LoadFromData() throw a PictureError, while a bad record lets
// the load succeed and is judged by the pixels that Render() gives. The last tests look at no
// pixels and accept a drawing or a PictureError, but no other exception. Colours come in two
// orders: these constants are QRgb, with red in the high byte of the three, while brush records
// take red in the lowest byte, so 0x0000FF is red there.
constexpr QRgb R = 0xFFFF0000, W = 0xFFFFFFFF;

struct LoadFailure {
    const char* name;
    QByteArray data;
};

TEST(MetafileBadInput, UnusableHeadersFailTheLoad) {
    QByteArray shortHeader = Wmf({kWmfEof}, false);
    // The header size is a 16-bit little-endian field at byte 2. Its high byte is already 0 for
    // the value 9, so clearing this one byte makes the whole field 0.
    shortHeader[2] = 0; // header size 0 words (must be 9)
    // The short data give their length, 4, because a zero byte would otherwise end the literal
    // early. A placeable file has 22 bytes before the 18-byte plain header, so cutting at 30
    // leaves the first whole and only 8 bytes of the second.
    const LoadFailure cases[] = {
        {"empty", QByteArray()},
        {"a few bytes", QByteArray("\x01\x00\x09\x00", 4)},
        {"not a metafile", QByteArray(64, 'x')},
        {"header size 0", shortHeader},
        {"placeable: 0 units per inch",
         Wmf({kWmfEof}, true, QRect(QPoint(0, 0), QPoint(100, 100)), 0)},
        {"placeable: empty box", Wmf({kWmfEof}, true, QRect(QPoint(100, 100), QPoint(100, 100)))},
        {"placeable: header cut", Wmf({kWmfEof}).left(30)},
        {"plain: no window extent", Wmf({WmfRect(0, 0, 10, 10), kWmfEof}, false)},
        {"plain: window extent 0", Wmf({WmfWindow(0, 0, 0, 0), kWmfEof}, false)},
        {"emf: header record of 8 bytes", Emf({kEmfEof}, QRect(QPoint(0, 0), QPoint(2540, 2540)),
                                              QRect(QPoint(0, 0), QPoint(99, 99)), 8)},
        {"emf: header longer than the file", Emf({}, QRect(QPoint(0, 0), QPoint(2540, 2540)),
                                                 QRect(QPoint(0, 0), QPoint(99, 99)), 4000)},
        {"emf: no frame and no bounds",
         Emf({kEmfEof}, QRect(QPoint(0, 0), QPoint(0, 0)), QRect(QPoint(0, 0), QPoint(0, 0)))},
        {"emf: frame at the int32 extremes",
         Emf({kEmfEof}, QRect(QPoint(INT32_MIN, INT32_MIN), QPoint(INT32_MAX, INT32_MAX)))},
    };
    for (const LoadFailure& c : cases) {
        // A new object for each case, so that Empty() afterwards shows that the failed load left
        // nothing behind.
        orbelin::MetafileGraphic m;
        try {
            m.LoadFromData(c.data);
            // Reached only if the load did not throw. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const orbelin::PictureError& e) {
            // With 0 as the start position, rfind() can match only at the beginning, so this is a
            // test for the prefix.
            EXPECT_TRUE(std::string(e.what()).rfind("Invalid metafile: ", 0) == 0)
                << c.name << ": " << e.what();
        }
        EXPECT_TRUE(m.Empty()) << c.name;
    }
}

// Data that start as no metafile raise WrongFormatError; a metafile that is short or whose
// header is unusable, the plain PictureError.
TEST(MetafileBadInput, DataThatAreNoMetafileSaySo) {
    QByteArray shortHeader = Wmf({kWmfEof}, false);
    shortHeader[2] = 0;
    const struct {
        const char* name;
        QByteArray data;
        // Whether the error must be the derived type. A header size of 0 counts as wrong format,
        // because the data then do not start as a plain metafile. The four bytes 01 00 09 00 do
        // start as one and are merely too short.
        bool wrongFormat;
    } cases[] = {
        {"not a metafile", QByteArray(64, 'x'), true},
        {"header size 0", shortHeader, true},
        {"a few bytes", QByteArray("\x01\x00\x09\x00", 4), false},
        {"placeable: empty box", Wmf({kWmfEof}, true, QRect(QPoint(100, 100), QPoint(100, 100))),
         false},
    };
    for (const auto& c : cases) {
        orbelin::MetafileGraphic m;
        try {
            m.LoadFromData(c.data);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const orbelin::PictureError& e) {
            // The error is caught as the base type, so the cast tells the two apart: it gives null
            // for a plain PictureError. Both directions are checked.
            EXPECT_EQ(dynamic_cast<const orbelin::WrongFormatError*>(&e) != nullptr, c.wrongFormat)
                << c.name << ": " << e.what();
        }
    }
}

TEST(MetafileBadInput, FailedLoadKeepsThePreviousPicture) {
    // The width in pixels depends on the resolution, so it is fixed here. EMF frames are in
    // hundredths of a millimetre: one inch is 2540 units, or 96 pixels at 96 dpi.
    Dpi dpi(96);
    orbelin::MetafileGraphic m;
    m.LoadFromData(Emf({kEmfEof}));
    EXPECT_THROW(m.LoadFromData(QByteArray(10, '\0')), orbelin::PictureError);
    // The width and the kind are still those of the EMF loaded first, so a load must replace the
    // old picture only once the new header has proved usable.
    EXPECT_EQ(m.Width(), 96);
    EXPECT_TRUE(m.Enhanced());
}

struct StopCase {
    const char* name;
    QByteArray data;
};

// Each file draws a red left half, then holds a bad record, then would paint everything
// blue: the left half stays red and the right half is never painted.
TEST(MetafileBadInput, BadRecordsEndTheDrawing) {
    // A WMF object takes the lowest free slot instead of naming one. The red brush lands in slot 2
    // and the blue one in slot 3, so these numbers depend on how many objects WmfCanvas() makes
    // first.
    std::vector<QByteArray> wmfStart = WmfCanvas();
    wmfStart.insert(wmfStart.end(), {WmfBrush(0x0000FF), WmfSelect(2), WmfRect(0, 0, 50, 100)});
    // Works on a copy of the opening records, so the cases do not affect each other. If the player
    // went on after the bad record, the last rectangle would turn both tested points blue.
    auto wmf = [&](const QByteArray& bad) {
        std::vector<QByteArray> r = wmfStart;
        r.insert(r.end(),
                 {bad, WmfBrush(0xFF0000), WmfSelect(3), WmfRect(0, 0, 100, 100), kWmfEof});
        return Wmf(r);
    };
    // EMF records name their object numbers themselves, hence 1 for red and 2 for blue here.
    std::vector<QByteArray> emfStart = {EmfBrush(1, 0x0000FF), EmfSelect(1), EmfNullPen(),
                                        EmfRect(0, 0, 50, 100)};
    auto emf = [&](const QByteArray& bad) {
        std::vector<QByteArray> r = emfStart;
        r.insert(r.end(),
                 {bad, EmfBrush(2, 0xFF0000), EmfSelect(2), EmfRect(0, 0, 100, 100), kEmfEof});
        return Emf(r);
    };
    // A complete set of rectangle parameters, so only the size field is at fault in the cases that
    // use it. The red brush is still selected: if such a record were drawn, the right half would
    // turn red.
    const QByteArray rect = Bytes().u16(100).u16(100).u16(0).u16(0);
    // The sizes and counts aim at the arithmetic. A size of 0 would never move on to the next
    // record. WMF sizes are in words, so 2 is less than the three-word header. The EMF rectangle
    // really takes 8 + 16 = 24 bytes, and 22 is no multiple of 4. The polyline's 0x40000000 points
    // of 4 bytes make 2^32, which is 0 in 32 bits and would pass a check done in that width.
    const StopCase cases[] = {
        {"wmf: record size 0", wmf(WmfRaw(0x041B, rect, 0))},
        {"wmf: record size 2 (shorter than its header)", wmf(WmfRaw(0x041B, rect, 2))},
        {"wmf: record size beyond the file", wmf(WmfRaw(0x041B, rect, 0x7FFFFFFF))},
        {"wmf: polygon count beyond the record", wmf(WmfRec(0x0324, {0x7FFF, 0, 0, 100, 100}))},
        {"wmf: negative polygon count", wmf(WmfRec(0x0324, {-1, 0, 0, 100, 100}))},
        {"wmf: poly-polygon counts beyond the record",
         wmf(WmfRec(0x0538, {2, 30000, 30000, 0, 0}))},
        {"wmf: rectangle with parameters missing", wmf(WmfRec(0x041B, {100, 100}))},
        {"wmf: text longer than the record", wmf(WmfRec(0x0521, {2000, 0x4848}))},
        {"emf: record size 0", emf(EmfRec(43, Rect32(0, 0, 100, 100), 0))},
        {"emf: record size not a multiple of 4", emf(EmfRec(43, Rect32(0, 0, 100, 100), 22))},
        {"emf: record size beyond the file", emf(EmfRec(43, Rect32(0, 0, 100, 100), 0x7FFFFFF0))},
        {"emf: polyline16 count wrapping in 32 bits",
         emf(EmfPoly16(87, {0, 0, 100, 100}, 0x40000000))},
        {"emf: poly-polygon counts beyond the total", emf(EmfRec(91, Bytes()
                                                                         .raw(Rect32(0, 0, 0, 0))
                                                                         .u32(1)
                                                                         .u32(2)
                                                                         .u32(0xFFFFFFFF)
                                                                         .u16(0)
                                                                         .u16(0)
                                                                         .u16(9)
                                                                         .u16(9)))},
        {"emf: text string outside the record", emf(EmfRec(84, Bytes()
                                                                   .raw(Rect32(0, 0, 0, 0))
                                                                   .u32(1)
                                                                   .f32(1)
                                                                   .f32(1)
                                                                   .s32(0)
                                                                   .s32(0)
                                                                   .u32(0x40000000)
                                                                   .u32(0xFFFFFF00)
                                                                   .u32(0)
                                                                   .raw(Rect32(0, 0, 0, 0))
                                                                   .u32(0)))},
        {"emf: rectangle with fields missing", emf(EmfRec(43, Bytes().s32(0).s32(0)))},
    };
    for (const StopCase& c : cases) {
        // Declared outside the macro, whose statement runs in a block of its own, so that the
        // pixels can be read afterwards.
        QImage image;
        ASSERT_NO_THROW(image = Render(c.data)) << c.name;
        EXPECT_EQ(Hex(Pixel(image, 25, 50)), Hex(R)) << c.name;
        // White is the untouched canvas: neither the bad record nor the blue rectangle after it
        // has been drawn.
        EXPECT_EQ(Hex(Pixel(image, 75, 50)), Hex(W)) << c.name;
    }
}

// At 8 bits a row of 65535 pixels is padded to 65536 bytes, so the first bitmap claims
// 4,294,901,760 bytes, just under 2^32. The data hold a full palette of 256 entries of 4 bytes,
// which a colour count of 0 stands for, and then 32 bytes.
TEST(MetafileBadInput, BadBitmapsAreSkipped) {
    // A 65535 x 65535 DIB with 32 bytes of bits, and RLE8 runs overrunning a 4 x 2 bitmap:
    // the first is refused, the second clipped; the drawing goes on after both.
    const QByteArray huge = Bytes()
                                .u32(40)
                                .s32(65535)
                                .s32(65535)
                                .u16(1)
                                .u16(8)
                                .u32(0)
                                .u32(0)
                                .u32(0)
                                .u32(0)
                                .u32(0)
                                .u32(0)
                                .raw(QByteArray(256 * 4 + 32, '\0'));
    Bytes rle;
    rle.u32(40).s32(4).s32(2).u16(1).u16(8).u32(1).u32(0).u32(0).u32(0).u32(2).u32(0);
    rle.u32(0xFF0000).u32(0xFFFFFF);             // palette (blue, green, red, 0): red, white
    // Each run is a count and a palette index. From the left edge of a row 4 pixels wide, the
    // first run has 4 pixels inside and 251 outside, which must not be written.
    rle.u8(255).u8(0).u8(255).u8(0).u8(0).u8(1); // two runs of 255 red pixels, end of bitmap
    // The parameters run backwards, height before width and y before x: a source of 4 x 2 pixels
    // is stretched over 100 x 100. Both bitmaps use the same source size, whatever their own
    // headers say.
    auto stretch = [](const QByteArray& dib) {
        return WmfRaw(0x0F43, Bytes()
                                  .u32(0x00CC0020)
                                  .u16(0)
                                  .u16(2)
                                  .u16(4)
                                  .u16(0)
                                  .u16(0)
                                  .u16(100)
                                  .u16(100)
                                  .u16(0)
                                  .u16(0)
                                  .raw(dib));
    };
    std::vector<QByteArray> records = WmfCanvas();
    // The order carries the test: the RLE bitmap can appear only if the refused one did not end
    // the drawing, and the small blue square only if the records go on after both.
    records.insert(records.end(), {stretch(huge), stretch(rle), WmfBrush(0xFF0000), WmfSelect(2),
                                   WmfRect(0, 0, 10, 10), kWmfEof});
    const QImage image = Render(Wmf(records));
    EXPECT_EQ(Hex(Pixel(image, 50, 50)), Hex(R)); // the RLE bitmap, clipped to its 4 x 2 pixels
    // The stretched bitmap covers this point too, so blue shows that the square was drawn after
    // it.
    EXPECT_EQ(Hex(Pixel(image, 5, 5)), Hex(0xFF0000FF));
}

// Every prefix of a valid file loads and draws or fails with the graphic error.
TEST(MetafileBadInput, TruncationSweep) {
    // Poly-polygon and text records are included because they hold counts that a cut can leave
    // larger than the data that follow.
    std::vector<QByteArray> wmfRecords = WmfCanvas();
    wmfRecords.insert(wmfRecords.end(),
                      {WmfBrush(0x0000FF), WmfSelect(2),
                       WmfRec(0x0538, {2, 3, 3, 0, 0, 9, 0, 9, 9, 1, 1, 5, 1, 5, 5}),
                       WmfRec(0x0521, {2, 0x4848, 10, 10}), kWmfEof});
    // The EMF file has a path that is begun, ended and stroked, so some cuts stop the drawing
    // while the path is still open.
    const QByteArray files[] = {
        Wmf(wmfRecords),
        Emf({EmfBrush(1, 0x0000FF), EmfSelect(1), EmfPoly16(86, {0, 0, 50, 0, 0, 50}),
             EmfRect(0, 0, 10, 10), EmfRec(59, {}), EmfPoint(27, 1, 1), EmfPoint(54, 9, 9),
             EmfRec(60, {}), EmfRec(64, Rect32(0, 0, 0, 0)), kEmfEof}),
    };
    for (const QByteArray& file : files) {
        // Runs from no data at all up to and including the whole file. left(n) gives an array of
        // just n bytes, so the player cannot find the rest of the file behind the cut.
        for (qsizetype n = 0; n <= file.size(); ++n) {
            // Only PictureError is accepted. An exception of another type leaves the loop and
            // fails the test.
            try {
                Render(file.left(n), QSize(20, 20));
            } catch (const orbelin::PictureError&) {
            }
        }
    }
    // There are no expectations above: getting here without a crash, a hang or a foreign exception
    // is the result.
    SUCCEED();
}

} // namespace

namespace {

// Inputs a fuzzer once broke the player with, drawn as the fuzz target draws them.
TEST(MetafileBadInput, FormerCrashersLoadAndDrawOrFail) {
    const QDir dir(QStringLiteral(ORBELIN_SOURCE_DIR "/tests/crashers"));
    const QStringList files = dir.entryList({"meta-*.wmf", "meta-*.emf"}, QDir::Files);
    // Without input files the loop would pass having tested nothing, so the test reports itself as
    // skipped.
    if (files.isEmpty()) GTEST_SKIP() << "no metafile crashers in " << dir.path().toStdString();
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        try {
            // The rectangle lies inside the 48 x 40 image, ending at 2 + 40 = 42 and 3 + 33 = 36.
            // Both must stay equal to the fuzz target's, or an input may no longer reach the code
            // it once broke.
            Render(f.readAll(), QSize(48, 40), QRect(2, 3, 40, 33));
        } catch (const orbelin::PictureError&) {
        }
    }
}

} // namespace
