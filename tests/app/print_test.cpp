// Printing into a real PDF file through QPrinter; the print dialog is scripted, and the page
// is rendered back with a PDF renderer (pdftoppm or Ghostscript) to find where the picture is.
#include "keys_fixture.h"

#include "colour/colour_transform.h"
#include "graphics/jpeg_image.h"
#include "printing/print_dialog.h"
#include "support/colour_profiles.h"
#include "support/oriented_pictures.h"

#include <QColorSpace>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace orbelin;
using orbelin::testing::redPcx;
using orbelin::testing::ViewerTest;

namespace {

// Confirms or cancels like the user; when confirming, chooses a PDF file of 8 x 11 inches
// at 600 dots per inch without margins: 4800 x 6600 device pixels.
class ScriptedPrintDialog : public PrintDialog {
public:
    QString output;
    bool confirm = true;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int shown = 0;
    QString titleWhenShown;

    bool exec(QPrinter& printer, QWidget*) override {
        ++shown;
        titleWhenShown = printer.docName();
        if (!confirm) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        printer.setResolution(600);
        printer.setPageLayout(QPageLayout(QPageSize(QSizeF(8, 11), QPageSize::Inch), orientation,
                                          QMarginsF(0, 0, 0, 0)));
        return true;
    }
};

// The PDF's pages as 8-bit grey (or colour) pictures at 600 dots per inch; empty when no
// renderer is installed.
QList<QImage> render(const QString& pdf, const QString& workDir, bool colour = false) {
    const QString prefix = workDir + "/page";
    const QString suffix = colour ? "ppm" : "pgm";
    // Ghostscript first: it fills a rectangle's whole device pixels and no more, where
    // pdftoppm takes one more row and column at the far edges.
    if (const QString gs = QStandardPaths::findExecutable("gs"); !gs.isEmpty()) {
        QProcess::execute(gs,
                          {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + suffix + "raw",
                           "-r600", "-sOutputFile=" + prefix + "-%d." + suffix, pdf});
    } else if (const QString tool = QStandardPaths::findExecutable("pdftoppm"); !tool.isEmpty()) {
        QStringList args{"-r", "600", pdf, prefix};
        if (!colour) args.prepend("-gray");
        QProcess::execute(tool, args);
    } else {
        return {};
    }
    QList<QImage> pages;
    const QStringList names =
        QDir(workDir).entryList({"page-*." + suffix}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        pages << QImage(workDir + "/" + name);
    return pages;
}

// The smallest rectangle holding every inked (not white) pixel; null when there is none.
QRect inkedArea(const QImage& page) {
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (row[x] >= 200) continue; // red comes out as grey 129
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

class Printing : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ASSERT_TRUE(work.isValid());
        dialog.output = work.filePath("out.pdf");
    }
    void startScripted() {
        start();
        form->setPrintDialog(&dialog);
    }
    // Prints with Alt+P and renders the result; skips when no renderer is installed.
    QList<QImage> printAndRender(bool colour = false) {
        QTest::keyClick(ui.fileList, Qt::Key_P, Qt::AltModifier);
        EXPECT_TRUE(QFileInfo::exists(dialog.output));
        return render(dialog.output, work.path(), colour);
    }

    QTemporaryDir work;
    ScriptedPrintDialog dialog;
};

#define RENDER_OR_SKIP(pages)                                                                      \
    if ((pages).isEmpty()) GTEST_SKIP() << "neither pdftoppm nor gs is installed to read the PDF"

TEST_F(Printing, PictureIsCentredAtThreeTimesItsSize) {
    const QString path = makePicture("a.bmp", 200, 100, Qt::black);
    startScripted();
    clickInList("a.bmp");
    const QList<QImage> pages = printAndRender();
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.titleWhenShown, "Orbelin: " + path);
    EXPECT_EQ(form->printer().docName(), "Orbelin: " + path);
    RENDER_OR_SKIP(pages);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].size(), QSize(4800, 6600));
    EXPECT_EQ(inkedArea(pages[0]), QRect(2100, 3150, 600, 300));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(Printing, ATurnedPhotoPrintsUpright) {
    // 32 x 48 as stored, a quarter turn clockwise: 48 x 32 on screen, 144 x 96 on paper.
    makeFile("turned.jpg", orbelin::testing::orientedJpeg(6));
    startScripted();
    clickInList("turned.jpg");
    ASSERT_EQ(ui.pictureView->size(), QSize(48, 32));
    const QList<QImage> pages = printAndRender(true);
    RENDER_OR_SKIP(pages);
    ASSERT_EQ(pages.size(), 1);
    const QRect area = inkedArea(pages[0]);
    EXPECT_EQ(area, QRect(2328, 3252, 144, 96));
    EXPECT_EQ(orbelin::testing::cornerColours(pages[0], area).join(", "),
              orbelin::testing::uprightCorners(6).join(", "));
}

// The turn given on view (Ctrl+R, Ctrl+Shift+R) is printed as it shows.
TEST_F(Printing, ATurnGivenOnViewIsPrinted) {
    const struct {
        int stored;
        Qt::KeyboardModifiers back;
        QSize onView;
        QRect onPaper;
        int showsAs; // the stored orientation that would show the same corners
    } cases[] = {
        {1, {}, {48, 32}, {2328, 3252, 144, 96}, 6},
        {6, Qt::ShiftModifier, {32, 48}, {2352, 3228, 96, 144}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString name = QString("turned%1.jpg").arg(c.stored);
        makeFile(name, orbelin::testing::orientedJpeg(c.stored));
        if (!form) startScripted();
        ui.fileList->reread();
        clickInList(name);
        QTest::keyClick(ui.fileList, Qt::Key_R, Qt::ControlModifier | c.back);
        ASSERT_EQ(ui.pictureView->size(), c.onView);
        QFile::remove(dialog.output);
        for (const QString& old : QDir(work.path()).entryList({"page-*"}, QDir::Files))
            QFile::remove(work.filePath(old));
        const QList<QImage> pages = printAndRender(true);
        RENDER_OR_SKIP(pages);
        ASSERT_EQ(pages.size(), 1);
        const QRect area = inkedArea(pages[0]);
        EXPECT_EQ(area, c.onPaper);
        EXPECT_EQ(orbelin::testing::cornerColours(pages[0], area).join(", "),
                  orbelin::testing::uprightCorners(c.showsAs).join(", "));
    }
}

TEST_F(Printing, PdfCarriesTheJobTitle) {
    const QString path = makePicture("a.bmp", 20, 10, Qt::black);
    startScripted();
    clickInList("a.bmp");
    QTest::keyClick(ui.fileList, Qt::Key_P, Qt::AltModifier);
    QFile pdf(dialog.output);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // The document information holds the title as UTF-16 with its byte-order mark.
    const QString title = "Orbelin: " + path;
    QByteArray utf16("\xFE\xFF");
    for (QChar ch : title)
        utf16 += char(ch.unicode() >> 8), utf16 += char(ch.unicode() & 0xFF);
    QByteArray escaped;
    for (char ch : utf16) {
        if (ch == '(' || ch == ')' || ch == '\\') escaped += '\\';
        escaped += ch;
    }
    EXPECT_TRUE(bytes.contains("/Title (" + escaped + ")")) << "no title in the PDF";
}

TEST_F(Printing, FittedPicturePrintsAtThreeTimesItsShrunkSize) {
    makePicture("big.bmp", 1000, 750, Qt::black);
    startScripted();
    ui.fitAction->setChecked(true);
    clickInList("big.bmp");
    ASSERT_EQ(ui.pictureView->size(), QSize(607, 455));
    const QList<QImage> pages = printAndRender();
    RENDER_OR_SKIP(pages);
    ASSERT_EQ(pages.size(), 1);
    // 2400 - 910.5 and 3300 - 682.5 go to the even 1490 and 2618.
    EXPECT_EQ(inkedArea(pages[0]), QRect(1490, 2618, 1821, 1365));
}

TEST_F(Printing, FittedPhotoPrintsFromItsFullDecode) {
    // On screen the fitted photo is decoded at half its size; the paper gets every pixel.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    ASSERT_TRUE(photo.save(dir.filePath("photo.jpg"), "JPG", 90));
    startScripted();
    ui.fitAction->setChecked(true);
    clickInList("photo.jpg");
    auto* jpeg = dynamic_cast<JpegGraphic*>(ui.pictureView->picture().graphic());
    ASSERT_NE(jpeg, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return jpeg->Decoded(); }, 60000));
    EXPECT_EQ(jpeg->DecodedScale(), 2);
    QTest::keyClick(ui.fileList, Qt::Key_P, Qt::AltModifier);
    QFile pdf(dialog.output);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(
        QRegularExpression(R"(/Width\s+1600\s)").match(QString::fromLatin1(bytes)).hasMatch())
        << "the picture in the PDF is not the full decode";
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(Printing, PcxOnViewPrintsAtThreeTimesItsDrawnSize) {
    makePicture("behind.bmp", 40, 30, Qt::black);
    makeFile("small.pcx", redPcx(200, 100));
    makeFile("large.pcx", redPcx(1000, 800));
    startScripted();
    ui.fileList->setNameMask("*.*");
    clickInList("behind.bmp");
    struct Case {
        const char* what;
        const char* name;
        bool fit;
        QRect expected;
    } cases[] = {
        {"at zoom 100", "small.pcx", false, {2100, 3150, 600, 300}},
        // Fitted into the 632 x 455 view at zoom 56: drawn 560 x 448.
        {"fitted", "large.pcx", true, {1560, 2628, 1680, 1344}},
    };
    for (const Case& c : cases) {
        ui.fitAction->setChecked(c.fit);
        clickInList(c.name);
        ASSERT_TRUE(ui.pcxView->isVisible()) << c.what;
        QFile::remove(dialog.output);
        for (const QString& old : QDir(work.path()).entryList({"page-*"}))
            QFile::remove(work.filePath(old));
        const QList<QImage> pages = printAndRender();
        RENDER_OR_SKIP(pages);
        ASSERT_EQ(pages.size(), 1) << c.what;
        EXPECT_EQ(inkedArea(pages[0]), c.expected) << c.what;
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

// Shown at 100 %, a large picture tripled would run off both sides of the paper: it is
// shrunk to the printable area, centred, in either view.
TEST_F(Printing, LargePictureIsShrunkToThePage) {
    makePicture("large.bmp", 2000, 1000, Qt::black);
    makeFile("large.pcx", redPcx(2000, 1000));
    startScripted();
    ui.fileList->setNameMask("*.*");
    ui.fitAction->setChecked(false);
    // 6000 x 3000 tripled: the width limits it to the page's 4800, the height to 2400.
    for (const char* name : {"large.bmp", "large.pcx"}) {
        clickInList(name);
        ASSERT_EQ(ui.pcxView->isVisible(), QString(name).endsWith(".pcx")) << name;
        QFile::remove(dialog.output);
        for (const QString& old : QDir(work.path()).entryList({"page-*"}))
            QFile::remove(work.filePath(old));
        const QList<QImage> pages = printAndRender();
        RENDER_OR_SKIP(pages);
        ASSERT_EQ(pages.size(), 1) << name;
        EXPECT_EQ(inkedArea(pages[0]), QRect(0, 2100, 4800, 2400)) << name;
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(Printing, LandscapeCentresOnTheTurnedPage) {
    makePicture("a.bmp", 200, 100, Qt::black);
    startScripted();
    clickInList("a.bmp");
    dialog.orientation = QPageLayout::Landscape;
    const QList<QImage> pages = printAndRender();
    RENDER_OR_SKIP(pages);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].size(), QSize(6600, 4800));
    EXPECT_EQ(inkedArea(pages[0]), QRect(3000, 2250, 600, 300));
}

TEST_F(Printing, NothingShownPrintsOneEmptyPage) {
    startScripted();
    const QList<QImage> pages = printAndRender();
    EXPECT_EQ(form->printer().docName(), "Orbelin: ");
    RENDER_OR_SKIP(pages);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(inkedArea(pages[0]).isNull());
}

TEST_F(Printing, PrinterThatCannotBeOpenedGoesToTheDefaultErrorReport) {
    makePicture("a.bmp", 200, 100, Qt::black);
    startScripted();
    clickInList("a.bmp");
    dialog.output = work.filePath("no such folder/out.pdf");
    ui.printAction->trigger();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].caption, "Orbelin 2.0");
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Error);
    EXPECT_FALSE(QFileInfo::exists(dialog.output));
}

// Qt's print engine takes sRGB: the paper gets the picture's own profile converted to sRGB,
// not the copy converted for a screen whose profile is P3; the screen's copy comes back after.
TEST_F(Printing, PrintsThePictureInSrgbWhateverTheScreen) {
    const QByteArray icc = test::MakeSwappedProfile();
    const QByteArray p3 = test::MakeP3Profile();
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(200, 120, 40)};
    QImage picture(128, 32, QImage::Format_RGB32);
    for (int x = 0; x < 128; ++x)
        for (int y = 0; y < 32; ++y)
            picture.setPixel(x, y, colours[x / 32]);
    picture.setColorSpace(QColorSpace::fromIccProfile(icc));
    ASSERT_TRUE(picture.save(dir.filePath("swapped.png"), "PNG"));
    orbelin::testing::store(QStringLiteral("barvni profil"), makeFile("screen.icc", p3));
    startScripted();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return colour::DisplayProfile() == test::MakeP3Profile(); }, 60000));
    clickInList("swapped.png");
    const auto shown = [&] {
        return ui.pictureView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const std::array<int, 3> onScreen = test::ReferenceColour(icc, p3, {255, 0, 0});
    ASSERT_EQ(ui.pictureView->size(), QSize(128, 32));
    // Decoded and shown for the screen.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return test::ChannelDistance(shown().pixel(16, 16), onScreen) <= 2; }, 60000))
        << "the screen's copy: " << std::hex << shown().pixel(16, 16);
    const quint64 screenGeneration = colour::DisplayGeneration();
    const QList<QImage> pages = printAndRender(true);
    EXPECT_EQ(colour::DisplayProfile(), p3);
    EXPECT_EQ(colour::DisplayGeneration(), screenGeneration);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    // Shown for the screen again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::ChannelDistance(shown().pixel(16, 16), onScreen) <= 2 &&
                   !ui.pictureView->picture().graphic()->Decoding();
        },
        60000));
    RENDER_OR_SKIP(pages);
    ASSERT_EQ(pages.size(), 1);
    const QImage page = pages[0].convertToFormat(QImage::Format_RGB32);
    // Centred at three times its size (green is too light to count as ink).
    const QRect area(2208, 3252, 384, 96);
    EXPECT_TRUE(area.contains(inkedArea(page))) << "ink outside the picture's place";
    for (int i = 0; i < 4; ++i) {
        const QPoint at(area.left() + 96 * i + 48, area.top() + 48);
        const std::array<int, 3> stored{qRed(colours[i]), qGreen(colours[i]), qBlue(colours[i])};
        EXPECT_LE(test::ChannelDistance(page.pixel(at), test::ReferenceColour(icc, {}, stored)), 2)
            << "colour " << i << " on paper";
    }
    // Stored red is on paper as green, and not the P3 screen's green.
    EXPECT_GT(test::ChannelDistance(page.pixel(area.left() + 48, area.top() + 48), onScreen), 8);
    form.reset();
    colour::SetDisplay(false); // as the next window finds it
}

TEST_F(Printing, CancelPrintsNothingButKeepsTheTitle) {
    const QString path = makePicture("a.bmp", 200, 100, Qt::black);
    startScripted();
    clickInList("a.bmp");
    dialog.confirm = false;
    ui.printAction->trigger();
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_FALSE(QFileInfo::exists(dialog.output));
    EXPECT_EQ(form->printer().docName(), "Orbelin: " + path);
}

} // namespace

namespace {

// A metafile goes through the whole viewer: listed under "Vse (*.*)" only, opened, fitted,
// zoomed and printed through its own drawing.
TEST_F(Printing, MetafileOpensFitsZoomsAndPrints) {
    registerPictureFormats();
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBELIN_SOURCE_DIR "/samples/shapes.wmf"),
                            dir.filePath("SHAPES.WMF")));
    startScripted();
    EXPECT_FALSE(listed().contains("SHAPES.WMF")); // not under the default mask
    ui.typeFilter->setCurrentIndex(ui.typeFilter->count() - 1);
    Q_EMIT ui.typeFilter->activated(ui.typeFilter->currentIndex());
    ASSERT_EQ(ui.fileList->nameMask(), "*.*");
    clickInList("SHAPES.WMF");
    ASSERT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    const QSize natural = ui.pictureView->size();
    EXPECT_GT(natural.width(), 50);
    // The picture is drawn: something other than the background inside the view.
    const QImage shown = ui.pictureView->grab().toImage();
    EXPECT_NE(shown.pixelColor(shown.width() / 2, shown.height() / 2), shown.pixelColor(0, 0));

    form->resize(60 + 120, 40 + 24); // an area smaller than the picture: the resize fits it
    QApplication::processEvents();
    EXPECT_LE(ui.pictureView->width(), 60);
    EXPECT_LE(ui.pictureView->height(), 40);
    const QSize fitted = ui.pictureView->size();
    ui.zoomInAction->trigger();
    EXPECT_EQ(ui.pictureView->width(), qRound(fitted.width() * 1.4));

    const QList<QImage> pages = printAndRender();
    EXPECT_EQ(dialog.titleWhenShown, "Orbelin: " + dir.filePath("SHAPES.WMF"));
    RENDER_OR_SKIP(pages);
    ASSERT_EQ(pages.size(), 1);
    const QRect inked = inkedArea(pages[0]);
    EXPECT_FALSE(inked.isNull());
    EXPECT_LE(inked.width(), 3 * ui.pictureView->width() + 2); // within its placement
}

} // namespace
