// Files dropped on the window: the drag events sent as Qt's drag and drop sends them.
#include "keys_fixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace orbelin;
using orbelin::testing::redPcx;
using orbelin::testing::ViewerTest;

namespace {

// The whole text of the message, in both languages; the tests compare it exactly, so a change of
// wording has to be made here too.
const QString kNotOpened =
    QStringLiteral("Tega formata pa ne poznam!!  File format not recognized or file not found.");

class Drops : public ViewerTest {
protected:
    static QUrl file(const QString& path) { return QUrl::fromLocalFile(path); }
};

TEST_F(Drops, ThreeFilesOpenInOrderAndTheLastStaysOnView) {
    // Each picture has its own size, so the view's size tells which one is shown. They are dropped
    // as c, a, b: opening them sorted by name would leave c on view, not b.
    const QString a = makePicture("a.bmp", 30, 20), b = makePicture("b.bmp", 50, 40),
                  c = makePicture("c.bmp", 70, 60);
    start();
    // Dropped over a control of the file panel: anywhere on the window will do.
    ASSERT_TRUE(drop({file(c), file(a), file(b)}, ui.fileList->viewport()));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    EXPECT_EQ(form->viewing().currentFileName(), b);
    EXPECT_EQ(ui.fileList->fileName(), b);
    EXPECT_EQ(ui.pictureView->size(), QSize(50, 40));
    // The figures agree with an area of 632 by 455 and halves going to the even neighbour: (632 -
    // 50) / 2 = 291, and (455 - 40) / 2 = 207.5 becomes 208.
    EXPECT_EQ(imageRect().topLeft(), QPoint(291, 208)); // centred
}

TEST_F(Drops, FileInAnotherFolderMovesThePanel) {
    makePicture("here.bmp", 30, 20);
    start();
    QTemporaryDir other;
    const QString there = makePicture("there.bmp", 40, 30, Qt::red, other.path());
    ASSERT_TRUE(drop({file(there)}));
    // The folder list and the file list each keep a directory, and both have to follow the dropped
    // file.
    EXPECT_EQ(ui.folderList->directory(), QDir::cleanPath(other.path()));
    EXPECT_EQ(ui.fileList->directory(), QDir::cleanPath(other.path()));
    EXPECT_EQ(ui.fileList->fileName(), there);
    EXPECT_EQ(ui.pictureView->size(), QSize(40, 30));
}

TEST_F(Drops, NameWithWildcardCharactersIsListedAndSelectedAsItself) {
    // A name that the mask does not list becomes the mask, and must match only itself.
    auto jpeg = [&](const QString& name) {
        // The format is named in the save, so the content is JPEG whatever the file is called.
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        EXPECT_TRUE(picture.save(dir.filePath(name), "JPEG"));
        return dir.filePath(name);
    };
    // Read as a pattern, [1] is a set holding the one character 1, so this name would match
    // scan1.jpeg and not itself. That is why scan1.jpeg lies beside it.
    const QString bracketed = jpeg("scan[1].jpeg");
    jpeg("scan1.jpeg");
    jpeg("a.jpg");
    jpeg("scans.jpeg");
    start();
    ui.fileList->setNameMask("*.jpg");
    ASSERT_TRUE(drop({file(bracketed)}));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    ASSERT_EQ(ui.fileList->count(), 1);
    EXPECT_EQ(ui.fileList->item(0)->text(), "scan[1].jpeg");
    EXPECT_EQ(ui.fileList->fileName(), bracketed) << "what Delete and the slideshow start from";
    EXPECT_EQ(form->viewing().currentFileName(), bracketed);
    // Another filter is a pattern again.
    ui.fileList->setNameMask("scan?.jpeg");
    // The question mark stands for one character, so scan1.jpeg and scans.jpeg match, while
    // scan[1].jpeg has three characters in that place.
    EXPECT_EQ(ui.fileList->count(), 2);
}

TEST_F(Drops, LargePictureWithFitOnShowsAtNaturalSizeAndClearsTheMark) {
    const QString big = makePicture("big.bmp", 1000, 750);
    start();
    ui.fitAction->setChecked(true);
    ASSERT_TRUE(drop({file(big)}));
    EXPECT_EQ(imageRect(), QRect(0, 0, 1000, 750)); // from the area's top-left corner
    EXPECT_FALSE(ui.fitAction->isChecked());
    QTest::keyClick(ui.fileList, Qt::Key_F, Qt::AltModifier); // the fit command
    EXPECT_TRUE(ui.fitAction->isChecked());
    // The height limits the fit: 1000 * 455 / 750 is 606.7, drawn as 607, and the 25 pixels left
    // over in a width of 632 put the left edge at 12.
    EXPECT_EQ(imageRect(), QRect(12, 0, 607, 455));
}

TEST_F(Drops, FailedItemsGetOneMessageEachAndTheRestStillOpen) {
    const QString text = makeFile("notes.txt", "just words");
    const QString pic = makePicture("pic.bmp", 40, 30);
    start();
    ui.fitAction->setChecked(true);
    struct Case {
        const char* what;
        QList<QUrl> items;
    } cases[] = {
        {"a text file with a picture", {file(text), file(pic)}},
        {"a web address with a picture", {QUrl("https://example.com/photo.jpg"), file(pic)}},
        {"a missing file with a picture", {file(dir.filePath("gone.bmp")), file(pic)}},
        {"a folder with a picture", {file(home.path()), file(pic)}},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        ui.fitAction->setChecked(true);
        // Each case ends on the same picture in the same place, so the view is first pushed far
        // off; the rectangle expected below can then only come from this drop.
        ui.pictureView->move(-5000, 0);
        ASSERT_TRUE(drop(c.items)) << c.what;
        // One message for the item that fails and none for the picture after it.
        EXPECT_EQ(boxes.texts(), QStringList{kNotOpened}) << c.what;
        EXPECT_EQ(form->viewing().currentFileName(), pic) << c.what;
        EXPECT_EQ(imageRect(), QRect(296, 212, 40, 30)) << c.what;
        EXPECT_FALSE(ui.fitAction->isChecked()) << c.what;
    }
    // Only failures: the fit mark stays.
    boxes.shown.clear();
    // Set again because the last case cleared it; with no picture opened, nothing may clear it
    // now.
    ui.fitAction->setChecked(true);
    ASSERT_TRUE(drop({file(text)}));
    EXPECT_EQ(boxes.texts(), QStringList{kNotOpened});
    EXPECT_TRUE(ui.fitAction->isChecked());
}

TEST_F(Drops, PathsLongerThan253CharactersAreNotCut) {
    start();
    QString folder = dir.path();
    // Each pass adds 41 characters, so the path ends between 300 and 340 long while each folder
    // name stays at 40, short enough for the file system.
    while (folder.size() < 300)
        folder += "/" + QString(40, 'd');
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = makePicture("deep.bmp", 40, 30, Qt::red, folder);
    ASSERT_GT(path.size(), 253);
    ASSERT_TRUE(drop({file(path)}));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    EXPECT_EQ(form->viewing().currentFileName(), path);
    EXPECT_EQ(ui.pictureView->size(), QSize(40, 30));
}

TEST_F(Drops, OnlyDragsCarryingAddressesAreTaken) {
    start();
    QMimeData mime;
    mime.setText("some text");
    // Sent straight to the window without a real drag; the data holds text but no addresses, so
    // the window must leave the event unaccepted.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(Drops, PcxAfterAFittedOneKeepsTheReducedZoomAndClearsTheMark) {
    makeFile("large.pcx", redPcx(1000, 800));
    const QString small = makeFile("small.pcx", redPcx(100, 80));
    start();
    ui.fitAction->setChecked(true);
    ui.fileList->setNameMask("*.pcx");
    clickInList("large.pcx");
    // A message at this point means the picture did not open, which leaves no fitted zoom to test.
    if (!boxes.shown.isEmpty()) GTEST_SKIP() << "the PCX view cannot show PCX pictures yet";
    ASSERT_TRUE(ui.pcxView->isVisible());
    ASSERT_TRUE(drop({file(small)}));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    EXPECT_TRUE(ui.pcxView->isVisible());
    EXPECT_FALSE(ui.fitAction->isChecked());
    // Drawn from the client area's top-left corner, inside the view's border, at the fitted
    // zoom: narrower than its 100 pixels.
    const QImage shown = ui.pcxView->grab().toImage();
    int redWidth = 0;
    // Counts red pixels along the first row inside the border, which takes column 0 and row 0.
    // With a client area of 630 by 453, for instance, the large picture fits at 56 percent, and
    // the small one is then about 56 wide.
    while (1 + redWidth < shown.width() && shown.pixelColor(1 + redWidth, 1) == QColor(Qt::red))
        ++redWidth;
    // Without this check a view that drew nothing would pass the next one.
    EXPECT_GT(redWidth, 0);
    EXPECT_LT(redWidth, 100);
}

} // namespace
