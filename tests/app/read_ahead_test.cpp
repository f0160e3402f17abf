// Stepping through a folder: once the picture on view is drawn, its neighbours are read and
// decoded ahead, and the next key press shows one without decoding it again.
#include "core/work_pool.h"
#include "keys_fixture.h"

#include <QDateTime>
#include <QFileInfo>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

class ReadAheadTest : public ViewerTest {
protected:
    // Draws the picture on view as a paint would; its neighbours are read ahead after that.
    void drawUntilDecoded() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                ui.pictureView->grab();
                const Graphic* g = ui.pictureView->picture().graphic();
                return g && !g->Decoding();
            },
            10000));
    }

    bool readAhead(const QString& name) const {
        return form->viewing().readAheadReady(dir.filePath(name));
    }

    void TearDown() override {
        workpool::WaitForDone();
        ViewerTest::TearDown();
    }
};

TEST_F(ReadAheadTest, TheNextPictureIsDecodedBeforeTheKeyAndShownWithoutDecoding) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        makeFile(name, jpegBytes(1600, 1200));
    start();
    ui.fitAction->setChecked(true); // fitted: decoded reduced for the area
    clickInList("b.jpg");
    drawUntilDecoded();
    // Stepped down the list: the next one first, the one above too, no more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAhead("c.jpg") && readAhead("a.jpg"); }, 10000));
    EXPECT_FALSE(readAhead("d.jpg"));

    QTest::keyClick(ui.fileList, Qt::Key_Down);
    // At the key press, before any event has run: the picture is there, decoded.
    const Graphic* shown = ui.pictureView->picture().graphic();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("c.jpg"));
    EXPECT_FALSE(shown->Decoding());
    ASSERT_NE(shown->Raster(), nullptr);
    // Decoded for the fitted size, and placed as a fitted picture is.
    EXPECT_LT(shown->Raster()->width(), 1600);
    EXPECT_EQ(imageRect().size(), QSize(607, 455));

    // Going on down reads d ahead and keeps b, the one behind.
    drawUntilDecoded();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAhead("d.jpg") && readAhead("b.jpg"); }, 10000));
}

TEST_F(ReadAheadTest, APictureChangedOnDiskSinceItWasReadIsReadAgain) {
    makeFile("a.jpg", jpegBytes(640, 480));
    makeFile("b.jpg", jpegBytes(320, 240));
    start();
    clickInList("a.jpg");
    drawUntilDecoded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAhead("b.jpg"); }, 10000));

    // Another picture under the same name, a different size and time.
    makeFile("b.jpg", jpegBytes(200, 100));
    QFile file(dir.filePath("b.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                 QFileDevice::FileModificationTime));
    file.close();

    QTest::keyClick(ui.fileList, Qt::Key_Down);
    const Graphic* shown = ui.pictureView->picture().graphic();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(QSize(shown->Width(), shown->Height()), QSize(200, 100));
    EXPECT_EQ(imageRect().size(), QSize(200, 100));
}

TEST_F(ReadAheadTest, AnotherFitDropsWhatWasReadForTheOld) {
    makeFile("a.jpg", jpegBytes(640, 480));
    makeFile("b.jpg", jpegBytes(1600, 1200));
    start();
    ui.fitAction->setChecked(true);
    clickInList("a.jpg");
    drawUntilDecoded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAhead("b.jpg"); }, 10000));

    // Decoded reduced for the fit; at natural size it would be drawn blurred.
    ui.fitAction->setChecked(false);
    QTest::keyClick(ui.fileList, Qt::Key_Down);
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("b.jpg"));
    EXPECT_EQ(imageRect().size(), QSize(1600, 1200));
    // Opened afresh: nothing decoded yet, where the picture read ahead had its reduced copy.
    EXPECT_EQ(ui.pictureView->picture().graphic()->Raster(), nullptr);
    drawUntilDecoded();
    const QImage* raster = ui.pictureView->picture().graphic()->Raster();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->size(), QSize(1600, 1200));
}

// PCX pictures show in a view of their own, and are read ahead like any other; a file named
// .pcx is read as PCX whatever its bytes, so what was read ahead as another format is not shown.
TEST_F(ReadAheadTest, APcxNeighbourIsReadAheadForThePcxViewOnlyWhenItIsPcx) {
    makeFile("a.jpg", jpegBytes(320, 240));
    makeFile("b.pcx", onePlanePcx(40, 30));
    makeFile("c.pcx", jpegBytes(100, 80)); // a JPEG under a PCX name
    start();
    clickInList("a.jpg");
    drawUntilDecoded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAhead("b.pcx"); }, 10000));

    // Other pixels under the same size and time: only a picture read again would show them.
    const QString b = dir.filePath("b.pcx");
    const QDateTime modified = QFileInfo(b).lastModified();
    const QByteArray blue = onePlanePcx(40, 30, QColor(0, 0, 200));
    ASSERT_EQ(blue.size(), QFileInfo(b).size());
    makeFile("b.pcx", blue);
    QFile file(b);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    QTest::keyClick(ui.fileList, Qt::Key_Down);
    ASSERT_TRUE(ui.pcxView->isVisible());
    EXPECT_EQ(ui.pcxView->naturalSize(), QSize(40, 30));
    const QImage shown = ui.pcxView->grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(200, 0, 0)) << "read again, not taken";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ui.pcxView->grab();
            return readAhead("c.pcx");
        },
        10000));
    EXPECT_FALSE(readAhead("b.pcx")) << "what the view holds is not kept twice";

    QTest::keyClick(ui.fileList, Qt::Key_Down);
    EXPECT_EQ(boxes.shown.size(), 1) << "refused as PCX, as it always was";
    EXPECT_TRUE(ui.pcxView->isVisible());
    EXPECT_EQ(ui.pcxView->naturalSize(), QSize(40, 30));
}

} // namespace
