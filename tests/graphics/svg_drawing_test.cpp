// SVG drawings: what their references may read (their own folder and below, data: URIs within
// the budget, nothing else, and a refused path is never opened), the budgets of compressed
// text and embedded pictures, and drawing off the main thread.
#include "graphics/library_graphics.h"
#include "graphics/svg_document.h"
#include "graphics_support.h"
#include "support/format_recipes.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// Small drawings are written into a temporary folder, loaded through PictureContainer or
// SvgGraphic, and judged by single pixels of a white canvas together with the note or the error
// they leave. The embedded and linked pictures are plain red, so red means shown and white means
// nothing drawn. Tests about references and budgets decode and paint in one go with drawn(), or
// read the rewritten text from MakeSafeDrawing. Tests about the worker call PrepareToDraw, run the
// event loop until the drawing ends, and then paint with drawnAsIs(), which never decodes. The
// fixture registers the formats before a test loads anything.
const QString kNotShown = "references outside the picture were not shown";

// The image covers the whole 10 x 10 drawing, so one pixel in the middle tells whether the
// reference was shown. Escaping & and < keeps the text well-formed XML whatever path or URI is put
// in.
QByteArray drawingOf(const QString& reference) {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
           "width='10' height='10'><image x='0' y='0' width='10' height='10' xlink:href='" +
           reference.toHtmlEscaped().toUtf8() + "'/></svg>";
}

QByteArray redPng() {
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    return qtEncoded(red, "png");
}

// The graphic drawn once, as printing draws it: white where it draws nothing.
QImage drawn(Graphic& graphic, QSize size = QSize(10, 10)) {
    // Decoding comes before painting, so the canvas holds the finished drawing and callers need
    // not wait. A PictureError thrown while decoding passes through to the caller.
    graphic.DecodeNow(size);
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    graphic.Draw(painter, canvas.rect());
    return canvas;
}

// Highest byte first, as PNG stores its numbers: 8192 is 0x2000 and becomes 00 00 20 00.
void appendBigEndian(QByteArray& out, quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
}

// Type and data come as one array because the checksum covers both, while the length field counts
// the data alone. A bare "IEND" is four bytes long and so gets length 0. The array must hold at
// least the four bytes of the type, or the length would wrap around.
void appendChunk(QByteArray& png, const QByteArray& typeAndData) {
    appendBigEndian(png, quint32(typeAndData.size() - 4));
    png.append(typeAndData);
    appendBigEndian(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()),
                                       uInt(typeAndData.size()))));
}

// A PNG of the given size with no pixels: a header a reader peeks the size from, and an empty
// IDAT.
QByteArray pngHeader(quint32 width, quint32 height) {
    QByteArray ihdr("IHDR");
    appendBigEndian(ihdr, width);
    appendBigEndian(ihdr, height);
    // Eight bits a channel and colour type 6, red, green, blue and alpha: the 4 bytes a pixel that
    // the budget test reckons with. The length is passed because the zero bytes would otherwise
    // end the literal early.
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    appendChunk(png, ihdr);
    appendChunk(png, "IDAT");
    appendChunk(png, "IEND");
    return png;
}

QByteArray gzipped(const QByteArray& text) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
    EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY),
              Z_OK);
    // deflateBound needs the initialised stream. With room for its worst case, a single deflate
    // call with Z_FINISH takes all the input and must end in Z_STREAM_END.
    QByteArray out(qsizetype(deflateBound(&z, uLong(text.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; without the cut, zero bytes would follow the gzip
    // trailer.
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// A fresh folder tree for each test: "drawing" with a folder below it, and "outside" next to it.
// It is deleted with the fixture, so no test sees files another one wrote.
class SvgDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        RegisterBuiltinFormats();
        ASSERT_TRUE(QDir(root.path()).mkpath("drawing/sub"));
        ASSERT_TRUE(QDir(root.path()).mkpath("outside"));
        folder = root.filePath("drawing");
        // The same red picture lies in every place, allowed or not, so a forbidden read would show
        // as red and not pass for a missing file.
        writeFile(folder, "red.png", redPng());
        writeFile(folder + "/sub", "red.png", redPng());
        outsidePicture = writeFile(root.filePath("outside"), "red.png", redPng());
        // The link's own path is inside the folder and only its target is outside, so judging the
        // text of the path would not be enough to refuse it.
        ASSERT_TRUE(QFile::link(outsidePicture, folder + "/link.png"));
    }
    QString write(const QString& name, const QByteArray& bytes) {
        return writeFile(folder, name, bytes);
    }
    QTemporaryDir root;
    QString folder;
    QString outsidePicture;
};

TEST_F(SvgDrawing, ReferencesAreReadFromTheDrawingsFolderAndBelowOnly) {
    const QString dataUri = "data:image/png;base64," + QString::fromLatin1(redPng().toBase64());
    // Not shown and noted are separate: a missing file or a part of the drawing shows nothing but
    // is no refusal, so its note stays empty. "sub/../red.png" leads to the very file of the first
    // case and is refused all the same.
    struct Case {
        const char* what;
        QString reference;
        bool shown;
        bool noted; // refused, and the status bar says so
    } const cases[] = {
        {"beside the drawing", "red.png", true, false},
        {"in a folder below", "sub/red.png", true, false},
        {"below, from here", "./sub/red.png", true, false},
        {"a data: URI", dataUri, true, false},
        {"missing", "nothing.png", false, false},
        {"a part of the drawing", "#part", false, false},
        {"an absolute path", outsidePicture, false, true},
        {"a parent folder", "../outside/red.png", false, true},
        {"a parent folder that comes back", "sub/../red.png", false, true},
        {"a file: URL", QUrl::fromLocalFile(outsidePicture).toString(), false, true},
        {"a file: URL of the passwords", "file:///etc/passwd", false, true},
        {"the process's environment", "/proc/self/environ", false, true},
        {"a link inside to a file outside", "link.png", false, true},
        {"a web address", "http://example.invalid/red.png", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureContainer container;
        container.LoadFromFile(write("drawing.svg", drawingOf(c.reference)));
        Graphic& g = *container.graphic();
        const QImage canvas = drawn(g);
        // Both outcomes are checked for each case: the middle pixel tells what was painted, the
        // note what the user is told.
        EXPECT_EQ(canvas.pixelColor(5, 5), c.shown ? QColor(Qt::red) : QColor(Qt::white));
        EXPECT_EQ(g.Note(), c.noted ? kNotShown : QString());
    }
}

// The reader never opens a refused path: a FIFO nobody writes to would block the open. Loading
// runs on a thread of its own, and a hang is ended by writing to the FIFO.
TEST_F(SvgDrawing, AFifoIsNeverOpened) {
    const QString fifo = folder + "/pipe.png";
    const QByteArray native = QFile::encodeName(fifo);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    // The first name lies in the drawing's own folder, where a regular file would be allowed, so
    // it has to be refused for being a FIFO. The other two are absolute paths.
    for (const QString& reference : {QString("pipe.png"), fifo, QString("/dev/stdin")}) {
        SCOPED_TRACE(reference.toStdString());
        const QString path = write("fifo.svg", drawingOf(reference));
        auto load = std::async(std::launch::async, [path] {
            PictureContainer container;
            container.LoadFromFile(path);
            drawn(*container.graphic());
            return container.graphic()->Note();
        });
        if (load.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // This must come before FAIL returns: the future of std::async waits in its
            // destructor, so a load still blocked would hang the test as well. A writer lets the
            // blocked open return, and closing it gives the reader an end of file. O_NONBLOCK
            // keeps this open from blocking in its turn.
            const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            FAIL() << "the load blocks";
        }
        EXPECT_EQ(load.get(), kNotShown);
        // With no reader ever there, a writer that will not wait is turned away.
        errno = 0;
        // ENXIO means that no process holds the FIFO open for reading at this moment, so the load
        // has not left a descriptor behind either.
        const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
        EXPECT_EQ(writer, -1);
        EXPECT_EQ(errno, ENXIO);
        if (writer >= 0) ::close(writer);
    }
}

// The fixture's folder does hold a red.png, but data loaded from memory comes with no folder to
// look in. The reference then counts as refused, with the note, and not as missing.
TEST_F(SvgDrawing, WithoutAFolderNoFileIsRead) {
    SvgGraphic g;
    g.LoadFromData(drawingOf("red.png"));
    EXPECT_EQ(drawn(g).pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(g.Note(), kNotShown);
}

TEST_F(SvgDrawing, AStylesheetInstructionIsDropped) {
    const QByteArray text = "<?xml-stylesheet type=\"text/css\" href=\"" +
                            QFile::encodeName(outsidePicture) + "\"?>" + drawingOf("red.png");
    // The drawing's own reference, red.png, is allowed, so the refusal can only come from the
    // instruction before it.
    const SafeDrawing safe = MakeSafeDrawing(text, folder);
    EXPECT_FALSE(safe.text.contains("xml-stylesheet"));
    EXPECT_TRUE(safe.refused);
}

// The pictures are headers without pixels. Each claims 8192 x 8192 x 4 bytes, 256 MiB, in a few
// dozen bytes, so only the size read from the header can use up the budget.
TEST_F(SvgDrawing, EmbeddedPicturesCountAgainstTheBudgetBeforeTheyAreDecoded) {
    const auto uri = [](const QByteArray& bytes) {
        return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
    };
    // 8192 x 8192 at 4 bytes is half the budget: two fit, the third does not.
    QByteArray text = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
    // Six are offered although the third is already too much, so the ones after the first refusal
    // must be dropped too.
    for (int i = 0; i < 6; ++i)
        text +=
            "<image width='10' height='10' href='" + uri(pngHeader(8192, 8192)).toUtf8() + "'/>";
    text += "</svg>";
    SafeDrawing safe = MakeSafeDrawing(text, folder);
    // Each URI that is kept leaves one "data:" in the rewritten text. Base64 has no colon, so the
    // encoded bytes cannot add to the count.
    EXPECT_EQ(safe.text.count("data:"), 2);
    EXPECT_TRUE(safe.refused);

    // Each picture is alone in its drawing, so the budget is untouched when it is judged. All
    // three are labelled image/png, so the refusals of the last two have to come from their bytes.
    struct Case {
        const char* what;
        QByteArray picture;
    } const cases[] = {
        {"beyond the pixel limit", pngHeader(30000, 30000)},
        {"a drawing in a drawing",
         "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"},
        {"not a picture", "plain words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        safe = MakeSafeDrawing(drawingOf(uri(c.picture)), folder);
        EXPECT_FALSE(safe.text.contains("data:"));
        EXPECT_TRUE(safe.refused);
    }
}

TEST_F(SvgDrawing, CompressedTextIsInflatedWithinItsBudget) {
    PictureContainer container;
    container.LoadFromFile(write("small.svgz", gzipped(drawingOf("red.png"))));
    EXPECT_EQ(drawn(*container.graphic()).pixelColor(5, 5), QColor(Qt::red));

    // Loading inflates no more than the root element needs; the drawing fails on the worker.
    QByteArray bomb = drawingOf("red.png");
    // The spaces go in after the root element's start tag, so loading finds the size at once. They
    // fill the budget by themselves, and the rest of the text takes it over the limit.
    bomb.insert(bomb.indexOf("<image"), QByteArray(kMaxDrawingTextBytes, ' '));
    const QString path = write("bomb.svgz", gzipped(bomb));
    // The spaces compress to almost nothing, so the file's own size is no reason to refuse it;
    // only the inflated text is.
    EXPECT_LT(QFileInfo(path).size(), 1 << 20);
    // Kept outside the try block because loading must succeed here: the error is due from
    // DecodeNow.
    container.LoadFromFile(path);
    try {
        container.graphic()->DecodeNow();
        FAIL() << "inflated past the budget";
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), "Picture too large (drawing of over 64 MiB of text)");
    }

    // Text that does not begin as a drawing within its first MiB is not inflated further.
    bomb = QByteArray(kMaxDrawingTextBytes, ' ') + drawingOf("red.png");
    try {
        container.LoadFromFile(write("late.svgz", gzipped(bomb)));
        FAIL() << "a root element past the first MiB";
    } catch (const PictureError& e) {
        EXPECT_STREQ(e.what(), "Picture too large (drawing that does not begin within 1 MiB)");
    }
    EXPECT_EQ(container.OpenedAs(), "svgz") << "the drawing before stays";
}

// The left half is empty and the edge lies at x = 5, so it falls on a whole pixel at both sizes
// used: 10 on a canvas of 20, 100 on one of 200.
const QByteArray kHalfRed = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                            "<rect x='5' width='5' height='10' fill='#ff0000'/></svg>";

// Unlike drawn(), this paints whatever the graphic has at the moment: nothing yet, an older
// drawing stretched, or the current one.
QImage drawnAsIs(Graphic& graphic, QSize size) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    graphic.Draw(painter, canvas.rect());
    return canvas;
}

bool waitUntilDrawn(const Graphic& graphic) {
    // qWaitFor runs the event loop while it waits, which lets the worker's result reach the main
    // thread; a plain sleep would hold it up.
    const bool done = QTest::qWaitFor([&] { return !graphic.Decoding(); }, 60000);
    EXPECT_TRUE(done) << "the drawing did not end within a minute";
    return done;
}

TEST_F(SvgDrawing, IsDrawnOnAWorkerAtTheSizeShownAndAgainOnZoom) {
    // With scripted timers the deadline passes only when a test fires it, so a slow machine cannot
    // change the outcome.
    ScriptedFrameTimers timers;
    SvgGraphic g(timers.factory());
    g.LoadFromFile(write("half.svg", kHalfRed));
    EXPECT_EQ(QSize(g.Width(), g.Height()), QSize(10, 10));
    test::ProgressLog log;
    log.Attach(g);
    g.PrepareToDraw(QSize(20, 20));
    EXPECT_TRUE(g.Decoding());
    // The event loop has not run since PrepareToDraw, so the pixel that will be red is still
    // white.
    EXPECT_EQ(drawnAsIs(g, QSize(20, 20)).pixelColor(15, 10), QColor(Qt::white))
        << "nothing is drawn on the main thread";
    ASSERT_TRUE(test::WaitForEnd(log));
    QImage shown = drawnAsIs(g, QSize(20, 20));
    EXPECT_EQ(shown.pixelColor(9, 10), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_FALSE(timers.pending()) << "the deadline ends with the drawing";

    // Zoomed in, the edge stays one pixel sharp: drawn again, not scaled.
    g.PrepareToDraw(QSize(200, 200));
    EXPECT_TRUE(g.Decoding());
    ASSERT_TRUE(waitUntilDrawn(g));
    shown = drawnAsIs(g, QSize(200, 200));
    EXPECT_EQ(shown.pixelColor(99, 100), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(100, 100), QColor(Qt::red));
    EXPECT_TRUE(log.errors.empty());
    EXPECT_EQ(g.Note(), "");
}

TEST_F(SvgDrawing, ADrawingPastItsDeadlineShowsTheLastOneWithTheReason) {
    ScriptedFrameTimers timers;
    SvgGraphic g(timers.factory());
    g.LoadFromFile(write("half.svg", kHalfRed));
    g.PrepareToDraw(QSize(20, 20));
    // The first drawing has to be complete, or there would be no last one to show when the
    // deadline passes.
    ASSERT_TRUE(waitUntilDrawn(g));
    g.PrepareToDraw(QSize(200, 200));
    ASSERT_TRUE(g.Decoding());
    // The deadline passes before the drawing's end reaches the main thread.
    ASSERT_EQ(timers.delays().back(), kSvgDrawDeadlineMs);
    ASSERT_TRUE(timers.Fire());
    EXPECT_EQ(g.Note(), "drawing takes over 3 s: the last one drawn is shown");
    // The 20 pixel drawing stretched tenfold: x = 150 comes from 15, in the red half, and x = 50
    // from 5, in the empty one. Both are far from the edge, which stretching may blur.
    const QImage stretched = drawnAsIs(g, QSize(200, 200));
    EXPECT_EQ(stretched.pixelColor(150, 100), QColor(Qt::red));
    EXPECT_EQ(stretched.pixelColor(50, 100), QColor(Qt::white));
    // Passing the deadline does not give the drawing up: once it arrives, the note goes.
    ASSERT_TRUE(waitUntilDrawn(g));
    EXPECT_EQ(g.Note(), "");
}

// Loading reads the root element alone: a drawing damaged further in loads, and its failure
// comes from the worker.
TEST_F(SvgDrawing, TheDrawingIsParsedOnTheWorker) {
    // Each text breaks off inside "<rect", after a complete root element. Sizes are cut, not
    // rounded: 12.7 gives 12 and 30.2 gives 30. An inch is 90 pixels, so 2 cm are 70.87 and give
    // 70. Percentages are taken of the viewBox: 50 % of 30 is 15.
    struct Case {
        const char* what;
        QByteArray text;
        QSize size;
    } const cases[] = {
        {"lengths",
         "<svg xmlns='http://www.w3.org/2000/svg' width='12.7' height='8'><rect",
         {12, 8}},
        {"inches",
         "<svg xmlns='http://www.w3.org/2000/svg' width='1in' height='2cm'><rect",
         {90, 70}},
        {"a viewBox",
         "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 30.2 20'><rect",
         {30, 20}},
        {"percentages of it",
         "<?xml version='1.0'?><!-- made by hand --><svg xmlns='http://www.w3.org/2000/svg' "
         "width='50%' height='100%' viewBox='0,0,30,20'><rect",
         {15, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SvgGraphic g;
        g.LoadFromFile(write("damaged.svg", c.text));
        EXPECT_EQ(QSize(g.Width(), g.Height()), c.size);
        test::ProgressLog log;
        log.Attach(g);
        g.PrepareToDraw(QSize(20, 20));
        ASSERT_TRUE(test::WaitForEnd(log));
        EXPECT_EQ(log.errors, std::vector<std::string>{"Invalid SVG drawing"});
        // Decoding directly reports the same damage by throwing, where the worker reports it
        // through the log.
        EXPECT_THROW(g.DecodeNow(), PictureError);
    }
}

} // namespace
