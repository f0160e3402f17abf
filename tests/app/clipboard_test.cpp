// Copying from the running window onto the real clipboard: Ctrl+C the picture in sight (the
// name in the lists, as Qt's lists copy it), Ctrl+Shift+C its file's path.
#include "keys_fixture.h"

#include <QClipboard>

using namespace orbelin;
using orbelin::testing::redPcx;
using orbelin::testing::ViewerTest;

namespace {

class Clipboard : public ViewerTest {
protected:
    QClipboard* clipboard() const { return QGuiApplication::clipboard(); }
    // The picture on the clipboard equals the one made, pixel for pixel.
    static bool samePixels(const QImage& a, const QImage& b) {
        return a.size() == b.size() &&
               a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(Clipboard, CtrlCCopiesThePictureInSightAndTheNameInTheLists) {
    const QString bmp = makePicture("a.bmp", 300, 200, Qt::darkCyan);
    makeFile("b.pcx", redPcx(40, 30));
    QImage drawn(300, 200, QImage::Format_RGB32);
    drawn.fill(Qt::darkCyan);
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    start();
    ui.fileList->setNameMask("*.*");
    const struct {
        const char* name;
        QImage picture;
    } cases[] = {{"a.bmp", drawn}, {"b.pcx", red}};
    for (const auto& c : cases) {
        clickInList(c.name);
        // Fitted small, the copy is still the whole picture.
        ui.fitAction->setChecked(true);
        form->resize(300, 200);
        clipboard()->clear();
        ui.driveSelector->setFocus();
        QTest::keyClick(ui.driveSelector, Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(samePixels(clipboard()->image(), c.picture)) << c.name;
        form->resize(632 + 120, 455 + 24);
        // In the list Ctrl+C is the list's: the selected name.
        ui.fileList->setFocus();
        QTest::keyClick(ui.fileList, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard()->text(), c.name);
    }
    // In full screen, where the window has the keys.
    clickInList("a.bmp");
    QTest::keyClick(ui.fileList, Qt::Key_F11);
    ASSERT_TRUE(form->showsFullScreen());
    clipboard()->clear();
    QTest::keyClick(form.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(samePixels(clipboard()->image(), drawn));
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(bmp, dir.filePath("a.bmp"));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(Clipboard, CtrlShiftCCopiesThePathOfThePictureInSight) {
    const QString path = makePicture("a b.bmp", 20, 10);
    start();
    clipboard()->clear();
    QTest::keyClick(ui.fileList, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard()->text(), "") << "nothing in sight, nothing copied";
    clickInList("a b.bmp");
    for (QWidget* w : {static_cast<QWidget*>(ui.fileList), static_cast<QWidget*>(ui.typeFilter)}) {
        clipboard()->clear();
        w->setFocus();
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(clipboard()->text(), path) << qPrintable(w->objectName());
        const QMimeData* data = clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    }
}

} // namespace
