// Turning the picture on view (Ctrl+R, Ctrl+Shift+R), saving the turn into its file (Ctrl+S)
// and the pages of a multi-page TIFF (Ctrl+Page Down, Ctrl+Page Up), on the running window.
#include "keys_fixture.h"

#include "saving/turn_saving.h"

#include <QProcess>
#include <QStandardPaths>

using namespace orbelin;
using orbelin::testing::ViewerTest;

namespace {

class Turning : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        orbelin::testing::store("jezik", "1"); // English status words
    }

    void ctrl(Qt::Key key, Qt::KeyboardModifiers more = {}) {
        QTest::keyClick(ui.fileList, key, Qt::ControlModifier | more);
        QApplication::processEvents();
    }

    // A picture whose left half is red and right half blue, as `format`.
    QString makeHalves(const QString& name, int w, int h, const char* format = "BMP") {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::blue);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, 95));
        return path;
    }

    // The view as drawn once the picture has been decoded.
    QImage drawn() {
        Graphic* graphic = ui.pictureView->picture().graphic();
        EXPECT_NE(graphic, nullptr);
        if (graphic) graphic->DecodeNow();
        return ui.pictureView->grab().toImage();
    }

    static bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
    static bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

    QString pictureStatus() const { return ui.statusBar->panelText(1); }
    QSize viewSize() const { return ui.pictureView->size(); }

    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(Turning, CtrlRTurnsClockwiseAndCtrlShiftRBackAndTheNextFileForgetsIt) {
    makeHalves("a.bmp", 200, 100);
    makePicture("b.bmp", 90, 40);
    start();
    clickInList("a.bmp");
    ASSERT_EQ(viewSize(), QSize(200, 100));
    struct Step {
        Qt::KeyboardModifiers shift;
        QSize size;
        QPoint red, blue; // points of the view
    } const steps[] = {
        {{}, {100, 200}, {50, 20}, {50, 180}},                // the left half on top
        {Qt::ShiftModifier, {200, 100}, {20, 50}, {180, 50}}, // back upright
        {Qt::ShiftModifier, {100, 200}, {50, 180}, {50, 20}}, // the left half at the bottom
        {{}, {200, 100}, {20, 50}, {180, 50}},
        {{}, {100, 200}, {50, 20}, {50, 180}},
        {{}, {200, 100}, {180, 50}, {20, 50}}, // a half turn
    };
    for (const Step& s : steps) {
        ctrl(Qt::Key_R, s.shift);
        EXPECT_EQ(viewSize(), s.size);
        const QImage view = drawn();
        EXPECT_TRUE(reddish(view.pixel(s.red))) << s.red.x() << ',' << s.red.y();
        EXPECT_TRUE(bluish(view.pixel(s.blue))) << s.blue.x() << ',' << s.blue.y();
        EXPECT_TRUE(pictureStatus().startsWith(
            QString::fromUtf8("%1 × %2").arg(s.size.width()).arg(s.size.height())))
            << qPrintable(pictureStatus());
    }
    // The next file comes upright, and so does this one when it opens again.
    clickInList("b.bmp");
    EXPECT_EQ(viewSize(), QSize(90, 40));
    ctrl(Qt::Key_R);
    clickInList("a.bmp");
    EXPECT_EQ(viewSize(), QSize(200, 100));
    EXPECT_TRUE(reddish(drawn().pixel(20, 50)));
}

TEST_F(Turning, FittingAndZoomingTakeTheTurnedSize) {
    makePicture("wide.bmp", 1000, 300);
    makePicture("small.bmp", 60, 20);
    start();
    // Fitted: a wide picture turned stands in the area's height.
    ui.fitAction->setChecked(true);
    clickInList("wide.bmp");
    EXPECT_EQ(viewSize().width(), 632);
    ctrl(Qt::Key_R);
    EXPECT_EQ(viewSize().height(), 455);
    EXPECT_NEAR(viewSize().width(), 455 * 300 / 1000, 1);
    EXPECT_NEAR(ui.pictureView->x(), (632 - viewSize().width()) / 2, 1);
    // Ctrl+0 fits it from its turned natural size as well, and Ctrl+1 shows that size centred.
    ctrl(Qt::Key_0);
    EXPECT_EQ(viewSize().height(), 455);
    ctrl(Qt::Key_1);
    EXPECT_EQ(viewSize(), QSize(300, 1000));
    EXPECT_EQ(ui.pictureView->x(), (632 - 300) / 2);

    // Zoomed: the turn keeps the zoom and swaps the sides.
    ui.fitAction->setChecked(false);
    clickInList("small.bmp");
    QTest::keyClick(ui.fileList, Qt::Key_Equal);
    QApplication::processEvents();
    const QSize zoomed = viewSize();
    ASSERT_GT(zoomed.width(), 60);
    ctrl(Qt::Key_R);
    EXPECT_EQ(viewSize(), zoomed.transposed());
    EXPECT_TRUE(pictureStatus().contains(QString::fromUtf8("20 × 60")))
        << qPrintable(pictureStatus());
}

TEST_F(Turning, FullScreenFitsTheTurnedPicture) {
    makePicture("wide.bmp", 1000, 300);
    start();
    clickInList("wide.bmp");
    QTest::keyClick(ui.fileList, Qt::Key_F11);
    QApplication::processEvents();
    ASSERT_TRUE(form->showsFullScreen());
    ctrl(Qt::Key_R);
    const QSize area = ui.pictureArea->size();
    EXPECT_LE(viewSize().height(), area.height());
    EXPECT_TRUE(viewSize().height() == area.height() || viewSize() == QSize(300, 1000));
    EXPECT_NEAR(double(viewSize().width()) / viewSize().height(), 0.3, 0.01);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QApplication::processEvents();
    ASSERT_FALSE(form->showsFullScreen());
    // Back in the window it stays turned.
    EXPECT_LT(viewSize().width(), viewSize().height());
    EXPECT_EQ(form->viewing().turnOnView(), 1);
}

// ---- saving the turn ----

TEST_F(Turning, CtrlSSavesAJpegTurnedWithoutLoss) {
    const QString path = makeHalves("photo.jpg", 64, 32, "JPEG");
    const QByteArray before = bytesOf(path);
    start();
    ui.fileList->setNameMask("*.*");
    clickInList("photo.jpg");
    ctrl(Qt::Key_R);
    ctrl(Qt::Key_S);
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(bytesOf(path) == saving::turnJpeg(before, 1, saving::PartialBlocks::Refuse));
    // Opened again: the file itself is turned now, and the view holds no turn of its own.
    EXPECT_EQ(form->viewing().turnOnView(), 0);
    EXPECT_EQ(viewSize(), QSize(32, 64));
    const QImage view = drawn();
    EXPECT_TRUE(reddish(view.pixel(16, 8)));
    EXPECT_TRUE(bluish(view.pixel(16, 56)));
    // Nothing turned, nothing written.
    const QByteArray turned = bytesOf(path);
    ctrl(Qt::Key_S);
    EXPECT_TRUE(bytesOf(path) == turned);
}

TEST_F(Turning, PartialBlocksAreTrimmedOnlyWhenTheUserSaysSo) {
    const QString path = makeHalves("odd.jpg", 50, 30, "JPEG");
    const QByteArray before = bytesOf(path);
    start();
    ui.fileList->setNameMask("*.*");
    clickInList("odd.jpg");
    ctrl(Qt::Key_R);
    boxes.answers = {MsgResult::Cancel};
    ctrl(Qt::Key_S);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains("not whole JPEG blocks"));
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::OKCancel);
    EXPECT_TRUE(bytesOf(path) == before);
    EXPECT_EQ(form->viewing().turnOnView(), 1); // still turned on view

    boxes.answers = {MsgResult::OK};
    ctrl(Qt::Key_S);
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_TRUE(bytesOf(path) == saving::turnJpeg(before, 1, saving::PartialBlocks::Trim));
    EXPECT_EQ(form->viewing().turnOnView(), 0);
}

TEST_F(Turning, AFormatWithoutAStoredOrientationIsRefusedAndKept) {
    const QString path = makeHalves("a.bmp", 20, 10);
    const QByteArray before = bytesOf(path);
    start();
    clickInList("a.bmp");
    ctrl(Qt::Key_R);
    ctrl(Qt::Key_S);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains("only into a JPEG file"))
        << qPrintable(boxes.shown[0].text);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(bytesOf(path) == before);
}

// ---- pages ----

TEST_F(Turning, AMultiPageTiffStepsItsPagesWithCtrlPageDownAndUp) {
    const QString tiffcp = QStandardPaths::findExecutable("tiffcp");
    if (tiffcp.isEmpty()) GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    const struct {
        QSize size;
        QColor colour;
    } pages[] = {{{40, 30}, Qt::red}, {{50, 20}, Qt::blue}, {{30, 60}, Qt::green}};
    QStringList arguments;
    for (int i = 0; i < 3; ++i) {
        QImage page(pages[i].size, QImage::Format_RGB32);
        page.fill(pages[i].colour);
        const QString name = dir.filePath(QString("page%1.tif").arg(i));
        ASSERT_TRUE(page.save(name, "TIFF"));
        arguments << name;
    }
    const QString multi = dir.filePath("pages.tif");
    arguments << multi;
    ASSERT_EQ(QProcess::execute(tiffcp, arguments), 0);
    for (int i = 0; i < 3; ++i)
        QFile::remove(arguments[i]);
    start();
    ui.fileList->setNameMask("*.*");
    clickInList("pages.tif");
    struct Step {
        Qt::Key key; // Qt::Key_unknown: none, as opened
        int page;
    } const steps[] = {
        {Qt::Key_unknown, 1},  {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3},
        {Qt::Key_PageDown, 3}, // the last stays
        {Qt::Key_PageUp, 2},   {Qt::Key_PageUp, 1},   {Qt::Key_PageUp, 1},
    };
    for (const Step& s : steps) {
        if (s.key != Qt::Key_unknown) ctrl(s.key);
        SCOPED_TRACE(s.page);
        const auto& page = pages[s.page - 1];
        EXPECT_EQ(viewSize(), page.size);
        EXPECT_TRUE(pictureStatus().endsWith(QString("page %1 / 3").arg(s.page)))
            << qPrintable(pictureStatus());
        EXPECT_EQ(QColor(drawn().pixel(5, 5)), page.colour);
    }
    // The graphic itself: a page beyond the last is refused, and the page shown stays.
    Graphic* graphic = ui.pictureView->picture().graphic();
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->PageCount(), 3);
    EXPECT_THROW(graphic->ShowPage(3), PictureError);
    EXPECT_THROW(graphic->ShowPage(-1), PictureError);
    EXPECT_EQ(graphic->Page(), 0);
    EXPECT_EQ(QSize(graphic->Width(), graphic->Height()), pages[0].size);
    // A picture of one page says nothing of pages, and Ctrl+Page Down does nothing there.
    makePicture("one.bmp", 10, 10);
    ui.fileList->reread();
    clickInList("one.bmp");
    ctrl(Qt::Key_PageDown);
    EXPECT_FALSE(pictureStatus().contains("page")) << qPrintable(pictureStatus());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

} // namespace
