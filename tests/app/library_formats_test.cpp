// The formats libraries read for us, through the whole window: each opens from the list, the
// command line and a drop; an animation plays and stops on another file; a broken file gives
// one message and leaves the viewer showing the next file as before.
#include "graphics/library_graphics.h"
#include "keys_fixture.h"
#include "support/format_recipes.h"

#include <QElapsedTimer>

using namespace orbelin;
using namespace orbelin::testing;

// libx265, which libheif encodes HEIC with, leaks a block per encoder it makes.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its unmangled name and drops leaks whose stack matches
    // the pattern after "leak:". In a build without the sanitizer nothing calls it.
    return "leak:libx265.so\n";
}

namespace {

// The bytes come from a function, so a picture is encoded only when a test asks for it, and anew
// on each call.
struct Fixture {
    const char* name;
    std::function<QByteArray()> bytes;
};

// One small picture of each format, 32 x 16, and a PNG under a JPEG's name.
const std::vector<Fixture>& fixtures() {
    // Built on the first call and kept, so the reference stays valid for all tests. Each name
    // keeps its format's extension except the last, which a loader going by the extension alone
    // would take for a JPEG.
    static const std::vector<Fixture> list{
        {"q.png", [] { return qtEncoded(quadrants(32, 16), "png"); }},
        {"q.webp", [] { return qtEncoded(quadrants(32, 16), "webp"); }},
        {"q.tiff", [] { return qtEncoded(quadrants(32, 16), "tiff"); }},
        {"q.tga", [] { return tgaEncoded(quadrants(32, 16)); }},
        {"q.svg",
         [] {
             return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='16'>"
                               "<rect width='16' height='16' fill='red'/></svg>");
         }},
        {"q.avif", [] { return heifEncoded(quadrants(32, 16), heif_compression_AV1); }},
        {"q.heic", [] { return heifEncoded(quadrants(32, 16), heif_compression_HEVC); }},
        {"q.jxl", [] { return jxlEncoded(quadrants(32, 16)); }},
        {"png-named.jpg", [] { return qtEncoded(quadrants(32, 16), "png"); }},
    };
    return list;
}

class LibraryFormats : public ViewerTest {
protected:
    static QUrl file(const QString& path) { return QUrl::fromLocalFile(path); }

    // Draws the view as a paint would and waits for a decode it starts.
    void drawAndSettle() {
        // Grabbing the view paints it, and painting is what can start a decode. Without it the
        // loop below might find nothing to wait for.
        ui.pictureView->grab();
        QElapsedTimer t;
        t.start();
        // Fetches the graphic on each call, because the events handled in between may replace it.
        // No graphic counts as not decoding.
        auto decoding = [this] {
            const Graphic* g = ui.pictureView->picture().graphic();
            return g && g->Decoding();
        };
        // Events are handled in slices of at most 20 ms so that the end of the decode can arrive;
        // after 20 seconds the wait gives up.
        while (decoding() && t.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(decoding()) << "decode did not end";
        QApplication::processEvents();
    }
    void expectShown(const char* name) {
        // Drawn before anything is checked, as a fault in the data may show only at the decode,
        // and the raster is there only after it.
        drawAndSettle();
        EXPECT_TRUE(boxes.shown.isEmpty()) << name << ": " << qPrintable(boxes.texts().join('\n'));
        const Graphic* g = ui.pictureView->picture().graphic();
        ASSERT_NE(g, nullptr) << name;
        EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(32, 16)) << name;
        EXPECT_EQ(ui.pictureView->size(), QSize(32, 16)) << name;
        // An SVG graphic is exempt, as it need not hold a raster.
        if (!dynamic_cast<const SvgGraphic*>(g)) {
            EXPECT_NE(g->Raster(), nullptr) << name << ": not decoded";
        }
        EXPECT_EQ(form->viewing().currentFileName(), QDir(dir.path()).filePath(name)) << name;
        // Forgets the boxes already reported, so one bad file does not make the following ones
        // fail too.
        boxes.shown.clear();
    }
    void makeFixtures() {
        for (const Fixture& f : fixtures())
            makeFile(f.name, f.bytes());
    }
};

TEST_F(LibraryFormats, EachOpensFromTheListAndFromADrop) {
    makeFixtures();
    makePicture("other.bmp", 10, 10);
    start();
    ui.fileList->setNameMask("*.*");
    for (const Fixture& f : fixtures()) {
        clickInList(f.name);
        expectShown(f.name);
        // Shows a 10 x 10 picture in between; otherwise the drop could do nothing and the picture
        // from the click would still pass.
        clickInList("other.bmp");
        ASSERT_TRUE(drop({file(QDir(dir.path()).filePath(f.name))}));
        expectShown(f.name);
    }
}

TEST_F(LibraryFormats, EachOpensFromTheCommandLine) {
    makeFixtures();
    for (const Fixture& f : fixtures()) {
        // Ends the previous window before the next one starts with its own argument.
        form.reset();
        start({QDir(dir.path()).filePath(f.name)});
        expectShown(f.name);
    }
}

TEST_F(LibraryFormats, EveryExtensionIsListedUnderAllPictures) {
    makeFixtures();
    start();
    ui.typeFilter->setCurrentIndex(0);
    for (const Fixture& f : fixtures())
        EXPECT_TRUE(listed().contains(f.name)) << f.name;
}

TEST_F(LibraryFormats, AnAnimatedWebpPlaysThreeFramesAndStopsOnAnotherFile) {
    ScriptedFrameTimers timers;
    // Registered before the window opens a file, so the animation waits on these timers and moves
    // on only when the test fires one.
    RegisterLibraryFormats(timers.factory());
    std::vector<QImage> frames(3, QImage(8, 8, QImage::Format_RGB32));
    frames[0].fill(Qt::red);
    frames[1].fill(Qt::green);
    frames[2].fill(Qt::blue);
    // Each frame lasts 70 ms, and the loop count 0 means without end in WebP.
    makeFile("anim.webp", animatedWebp(frames, 70, 0));
    makeFile("still.png", qtEncoded(quadrants(32, 16), "png"));
    start();
    ui.fileList->setNameMask("*.*");
    clickInList("anim.webp");
    drawAndSettle();
    // The frames are each of one colour, so a single pixel tells which one is shown. The first is
    // read before any timer fires, and two firings bring the other two.
    QList<QColor> shown{ui.pictureView->grab().toImage().pixelColor(4, 4)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(timers.Fire());
        shown << ui.pictureView->grab().toImage().pixelColor(4, 4);
    }
    EXPECT_EQ(shown, (QList<QColor>{Qt::red, Qt::green, Qt::blue}));
    // Three delays for two firings: the third frame has asked for its own as well, which leads
    // back to the first.
    EXPECT_EQ(timers.delays(), (std::vector<int>{70, 70, 70}));
    ASSERT_TRUE(timers.pending()) << "it loops for ever";
    clickInList("still.png");
    EXPECT_FALSE(timers.pending());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(LibraryFormats, ABrokenFileGivesOneMessageAndTheNextFileOpens) {
    makeFile("good.png", qtEncoded(quadrants(32, 16), "png"));
    start();
    ui.fileList->setNameMask("*.*");
    for (const Fixture& f : fixtures()) {
        const QByteArray good = f.bytes();
        // Not the format at all, and the format cut short: refused at load or at the decode.
        for (const QByteArray& bad : {QByteArray("no picture here"), good.left(good.size() / 2)}) {
            // The prefix keeps the extension, so the damaged file is still listed and opened under
            // its format's name.
            const QString name = QString("bad-") + f.name;
            // Both damaged versions of a format use the same name, so the first has to go before
            // the second is written.
            QFile::remove(QDir(dir.path()).filePath(name));
            makeFile(name, bad);
            // The window is already running, so the list must be read again before the new file
            // can be clicked.
            form->viewing().refreshList();
            clickInList(name);
            drawAndSettle();
            // Counted after the draw, because a file cut short may load and fail only at the
            // decode. Either way exactly one message is due, not one for each stage.
            EXPECT_EQ(boxes.shown.size(), 1)
                << qPrintable(name) << " of " << bad.size() << " bytes";
            boxes.shown.clear();
            // Opened after each failure, not once at the end, so a viewer left in a bad state is
            // caught at the file that caused it.
            clickInList("good.png");
            expectShown("good.png");
        }
    }
}

} // namespace
