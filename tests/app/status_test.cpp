// The status bar's first two panels in the running window: the file on view and its place in
// the list, the picture's size, depth, file size, zoom and frames, and why a file did not
// open, kept in step with what the user does and in the language chosen.
#include "keys_fixture.h"

#include "gif/gif_display.h"
#include "graphics/bmp_recipes.h"
#include "graphics/jpeg_image.h"
#include "support/colour_profiles.h"
#include "support/oriented_pictures.h"
#include "support/picture_recipes.h"
#include "support/qt_printers.h"

#include <QElapsedTimer>
#include <QWheelEvent>

#include <unistd.h>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class Status : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        store("jezik", "1"); // English
        RegisterGIFFormat();
    }
    QStringList panels() const { return {ui.statusBar->panelText(0), ui.statusBar->panelText(1)}; }
    // 41 entries: a.bmp, anim.gif, field.bmp, p00.bmp to p36.bmp, scan.pcx.
    void makeFolder() {
        makePicture("a.bmp", 2, 2);
        makeFile("anim.gif", animatedGif(6, 4, 3));
        makePicture("field.bmp", 1000, 750);
        for (int i = 0; i < 37; ++i)
            makePicture(QStringLiteral("p%1.bmp").arg(i, 2, 10, QChar('0')), 2, 2);
        makeFile("scan.pcx", onePlanePcx(1000, 800));
    }
};

TEST_F(Status, KeepsInStepWithWhatTheUserDoes) {
    makeFolder();
    start();
    EXPECT_EQ(panels(), (QStringList{"", ""})) << "nothing opened yet";
    const QString field = u("1000 × 750 · 24-bit · 2.3 MB · ");
    const QString scan = u("1000 × 800 · 8-bit · 26.5 kB · ");
    const QString anim = u("6 × 4 · 2-bit · 120 B · 100 % · 3 frames");
    struct Step {
        const char* what;
        std::function<void()> act;
        QString file, picture;
    } const steps[] = {
        {"a click in the list", [&] { clickInList("field.bmp"); }, "field.bmp  3 / 41",
         field + "100 %"},
        {"zoom in from the menu", [&] { ui.zoomInAction->trigger(); }, "field.bmp  3 / 41",
         field + "140 %"},
        {"keypad plus in the list",
         [&] { QTest::keyClick(ui.fileList, Qt::Key_Plus, Qt::KeypadModifier); },
         "field.bmp  3 / 41", field + "196 %"},
        {"fit on", [&] { ui.fitAction->trigger(); }, "field.bmp  3 / 41", field + "61 %"},
        {"fit off keeps the size", [&] { ui.fitAction->trigger(); }, "field.bmp  3 / 41",
         field + "61 %"},
        {"a refresh after a file came above it",
         [&] { makePicture("ab.bmp", 2, 2), ui.refreshAction->trigger(); }, "field.bmp  4 / 42",
         field + "61 %"},
        {"German", [&] { ui.germanAction->trigger(); }, "field.bmp  4 / 42",
         u("1000 × 750 · 24 Bit · 2,3 MB · 61 %")},
        {"English again", [&] { ui.englishAction->trigger(); }, "field.bmp  4 / 42",
         field + "61 %"},
        {"a bigger window fits only", [&] { form->resize(1400, 900); }, "field.bmp  4 / 42",
         field + "61 %"},
        {"a smaller one shrinks it", [&] { form->resize(632 + 120, 455 + 24); },
         "field.bmp  4 / 42", field + "61 %"},
        {"a PCX", [&] { clickInList("scan.pcx"); }, "scan.pcx  42 / 42", scan + "100 %"},
        {"the PCX fitted", [&] { ui.fitAction->trigger(); }, "scan.pcx  42 / 42", scan + "56 %"},
        {"an animation", [&] { clickInList("anim.gif"); }, "anim.gif  3 / 42", anim},
        {"deleted from the list", [&] { QTest::keyClick(ui.fileList, Qt::Key_Delete); },
         "anim.gif (deleted)", anim},
        {"the next one, now at its place", [&] { clickInList("field.bmp"); }, "field.bmp  3 / 41",
         field + "61 %"},
    };
    for (const Step& step : steps) {
        step.act();
        QApplication::processEvents();
        EXPECT_EQ(panels(), (QStringList{step.file, step.picture})) << step.what;
    }
    EXPECT_EQ(boxes.texts().size(), 1) << "the delete question alone";
}

TEST_F(Status, ATurnedPhotoGivesItsUprightSize) {
    // 200 x 300 as stored, a quarter turn anticlockwise.
    makeFile("turned.jpg", orientedJpeg(8, 100));
    start();
    clickInList("turned.jpg");
    EXPECT_EQ(imageRect().size(), QSize(300, 200));
    EXPECT_TRUE(panels()[1].startsWith(u("300 × 200 · 24-bit · "))) << qPrintable(panels()[1]);
}

TEST_F(Status, SaysWhyAFileDidNotOpenInTheLanguageInUse) {
    const QByteArray tall = onePlanePcx(64, 400); // two runs a row: four bytes
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* english;
        const char* german;
    } const cases[] = {
        {"empty.jpg", {}, "file is empty", "Datei ist leer"},
        {"words.jpg", "no picture, only words", "not a valid JPEG file",
         "keine gültige JPEG-Datei"},
        {"notes.txt", "words", "unknown file type (.txt)", "unbekannter Dateityp (.txt)"},
        {"cut.gif", animatedGif(6, 4, 3).left(9), "truncated", "abgeschnitten"},
        {"cut.pcx", tall.left(128 + 312 * 4), "truncated: 312 of 400 rows",
         "nur 312 von 400 Zeilen"},
    };
    makePicture("a.bmp", 40, 30);
    for (const Case& c : cases)
        makeFile(c.name, c.bytes);
    makePicture("gone.bmp", 40, 30);
    const QString locked = makePicture("locked.bmp", 4, 4);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    start();
    const QString onView = u("40 × 30 · 24-bit · 3.7 kB · 100 %");
    const QString onViewInGerman = u("40 × 30 · 24 Bit · 3,7 kB · 100 %");
    auto tryOpen = [&](const char* name, const std::function<void()>& beforeClick = {}) {
        // All files: a language change has chosen all pictures again.
        QTest::keyClick(ui.typeFilter, Qt::Key_End);
        clickInList("a.bmp");
        ASSERT_EQ(panels()[1], onView);
        boxes.shown.clear();
        if (beforeClick) beforeClick();
        clickInList(name);
        // The message box says what it always said.
        EXPECT_EQ(boxes.texts(), QStringList{form->messages().text("10")}) << name;
    };
    for (const Case& c : cases) {
        tryOpen(c.name);
        // A failed PCX leaves the picture in sight; the others wait out of sight.
        const bool pcx = QString(c.name).endsWith(".pcx");
        EXPECT_EQ(panels(), (QStringList{u(c.english), pcx ? onView : ""})) << c.name;
        ui.germanAction->trigger();
        EXPECT_EQ(panels(), (QStringList{u(c.german), pcx ? onViewInGerman : ""})) << c.name;
        ui.englishAction->trigger();
    }
    tryOpen("gone.bmp", [&] { QFile::remove(dir.filePath("gone.bmp")); }); // still listed
    EXPECT_EQ(panels(), (QStringList{"not found", ""}));
    if (::geteuid() != 0) { // root reads every file
        tryOpen("locked.bmp");
        EXPECT_EQ(panels(), (QStringList{"no permission to read", ""}));
    }
}

// The depth is what the file stores, not what a library decodes it to: a PNG of three
// channels and a TGA of 24 bits are 24-bit, though both are decoded to 32 bits.
TEST_F(Status, SaysTheDepthTheFileStores) {
    QImage rgb(6, 4, QImage::Format_RGB888);
    rgb.fill(Qt::darkCyan);
    ASSERT_TRUE(rgb.save(dir.filePath("rgb.png"), "PNG"));
    QImage argb(6, 4, QImage::Format_ARGB32);
    argb.fill(QColor(10, 20, 30, 40));
    ASSERT_TRUE(argb.save(dir.filePath("argb.png"), "PNG"));
    QImage grey(6, 4, QImage::Format_Grayscale8);
    grey.fill(Qt::gray);
    ASSERT_TRUE(grey.save(dir.filePath("grey.png"), "PNG"));
    // A TGA as most tools write it: true colour, 24 bits, bottom-up, no footer.
    QByteArray tga(18, '\0');
    tga[2] = 2;
    tga[12] = 6;
    tga[14] = 4;
    tga[16] = 24;
    tga += QByteArray(6 * 4 * 3, char(0x80));
    makeFile("plain.tga", tga);
    start();
    const struct {
        const char* name;
        const char* depth;
    } cases[] = {
        {"rgb.png", "24-bit"},
        {"argb.png", "32-bit"},
        {"grey.png", "8-bit"},
        {"plain.tga", "24-bit"},
    };
    for (const auto& c : cases) {
        clickInList(c.name);
        EXPECT_TRUE(panels()[1].startsWith(u("6 × 4 · ") + c.depth + " · "))
            << c.name << ": " << qPrintable(panels()[1]);
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

// A picture whose colours are not sRGB names them; a profile not used says why.
TEST_F(Status, NamesTheColourSpaceOrWhyItsProfileIsNotUsed) {
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QByteArray p3 = orbelin::test::MakeP3Profile();
    makeFile("embedded.bmp", orbelin::test::MakeV5Bmp(picture, {orbelin::test::kEmbeddedType, p3}));
    makeFile("linked.bmp",
             orbelin::test::MakeV5Bmp(picture, {orbelin::test::kLinkedType, "C:\\p3.icc"}));
    makeFile("plain.bmp", orbelin::test::MakeV5Bmp(picture, {}));
    GifBuilder gif;
    gif.Header(6, 4).Application("ICCRGBG1012", SubBlocks(Bytes(p3.begin(), p3.end())));
    gif.Image(6, 4, Bytes(24, 1)).Trailer();
    makeFile("p3.gif",
             QByteArray(reinterpret_cast<const char*>(gif.out.data()), qsizetype(gif.out.size())));
    start();
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"embedded.bmp", "6 × 4 · 24-bit · Display P3 · "},
        {"p3.gif", "6 × 4 · 2-bit · Display P3 · "},
        {"plain.bmp", "6 × 4 · 24-bit · "},
        {"linked.bmp", "6 × 4 · 24-bit · "},
    };
    for (const auto& c : cases) {
        clickInList(c.name);
        EXPECT_TRUE(panels()[1].startsWith(u(c.shown)))
            << c.name << ": " << qPrintable(panels()[1]);
    }
    EXPECT_TRUE(panels()[1].endsWith(u(" · ICC: linked profile not opened")))
        << qPrintable(panels()[1]);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

// The wheel zooms through no command: the status bar follows it all the same, whichever
// control has the keyboard focus.
TEST_F(Status, FollowsTheWheelsZoomWithTheFocusElsewhere) {
    makePicture("a.bmp", 400, 300);
    start();
    clickInList("a.bmp");
    ui.folderList->setFocus();
    const QPoint at = ui.pictureView->rect().center();
    QWheelEvent turn(QPointF(at), QPointF(ui.pictureView->mapToGlobal(at)), QPoint(),
                     QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ui.pictureView, &turn);
    EXPECT_TRUE(panels()[1].endsWith(u(" · 140 %"))) << qPrintable(panels()[1]);
}

// The picture's panel shows its whole text: the zoom and the frame count are never cut.
TEST_F(Status, ThePicturePanelShowsItsWholeText) {
    makeFile("anim.gif", animatedGif(600, 400, 12));
    makePicture("a.bmp", 2, 2);
    start();
    clickInList("anim.gif");
    // Zoomed until the text outgrows the panel as designed.
    for (int i = 0; i < 8; ++i)
        ui.zoomInAction->trigger();
    const QString text = panels()[1];
    ASSERT_TRUE(text.endsWith(u(" % · 12 frames"))) << qPrintable(text);
    ASSERT_GT(ui.statusBar->fontMetrics().horizontalAdvance(text), 260 - 8)
        << "a text the designed panel would cut";
    EXPECT_EQ(ui.statusBar->shownText(1), text);
    EXPECT_GE(ui.loadProgress->x(), ui.statusBar->panelWidths()[0] + ui.statusBar->panelWidths()[1])
        << "the progress bar starts after the wider panel";
    // A short text gives the panel its width back.
    clickInList("a.bmp");
    EXPECT_EQ(ui.statusBar->panelWidths(), (QVector<int>{180, 260, 50}));
}

// A JPEG whose header reads well but whose first component asks for a quantisation table the
// file lacks fails only when it decodes, at its first drawing.
TEST_F(Status, AJpegThatFailsWhileItDecodesSaysWhy) {
    QByteArray jpeg = jpegBytes(64, 48);
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // FF C0, length (2), precision (1), height (2), width (2), components (1); then per
    // component its id, its sampling and its table: the first component's table byte.
    jpeg[sof + 2 + 2 + 1 + 2 + 2 + 1 + 2] = 3;
    makeFile("bad.jpg", jpeg);
    start();
    clickInList("bad.jpg");
    auto* graphic = dynamic_cast<JpegGraphic*>(ui.pictureView->picture().graphic());
    ASSERT_NE(graphic, nullptr);
    ui.pictureView->grab(); // the first drawing starts the decode
    QElapsedTimer t;
    t.start();
    while (boxes.shown.isEmpty() && t.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(boxes.shown.size(), 1) << "the decode's error report";
    EXPECT_EQ(boxes.shown[0].text, "Quantization table 0x03 was not defined");
    EXPECT_EQ(panels()[0], "Quantization table 0x03 was not defined");
    // Its rows stay on view, and so does its description.
    EXPECT_TRUE(panels()[1].startsWith(u("64 × 48 · 24-bit · "))) << qPrintable(panels()[1]);
    EXPECT_TRUE(panels()[1].endsWith(u(" · 100 %"))) << qPrintable(panels()[1]);
}

} // namespace
