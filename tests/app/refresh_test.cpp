// The refresh over a big folder: the list keeps the selected index, opens nothing, and moving
// on from the kept index opens the right picture, whether the refresh moved a few rows or
// refilled the list.
#include "keys_fixture.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace orbelin;
using orbelin::testing::ViewerTest;

namespace {

class Refresh : public ViewerTest {
protected:
    void touch(const QString& name) {
        const int fd =
            ::open(QFile::encodeName(dir.filePath(name)).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0) << qPrintable(name);
        ::close(fd);
    }
    int indexOf(const QString& name) const { return int(listed().indexOf(name)); }
    void activate() {
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    }
};

TEST_F(Refresh, ABigListKeepsTheIndexAndOpensTheRightPictures) {
    // 3,000 empty files of the picture mask and of others, with two real pictures among them.
    // k0001.gif, k0002.gif, k0003.txt, ... made out of order; the gif files are listed.
    for (int i = 0; i < 3000; ++i) {
        const int v = i * 7 % 3000;
        touch(QStringLiteral("k%1.%2").arg(v, 4, 10, QChar('0')).arg(v % 3 ? "gif" : "txt"));
    }
    makePicture("k1500a.bmp", 50, 40);
    makePicture("k1500b.bmp", 70, 60);
    start();
    ASSERT_EQ(ui.fileList->count(), 2002);
    const int first = indexOf("k1500a.bmp");
    ASSERT_EQ(first, 1000); // after the 1,000 gif files below 1500

    ui.fileList->setFocus();
    ui.fileList->setItemIndex(first - 1);
    QTest::keyClick(ui.fileList, Qt::Key_Down); // a key that moves the selection opens
    ASSERT_EQ(form->viewing().currentFileName(), dir.filePath("k1500a.bmp"));
    ASSERT_EQ(ui.pictureView->size(), QSize(50, 40));

    const struct {
        const char* what;
        std::function<void()> change;
        QString selectedAfter; // the name now at the kept index
    } cases[] = {
        {"nothing changed", [] {}, "k1500a.bmp"},
        {"a file added above", [&] { touch("a.gif"); }, "k1499.gif"},
        {"two files removed above",
         [&] {
             QFile::remove(dir.filePath("a.gif"));
             QFile::remove(dir.filePath("k0001.gif"));
         },
         "k1500b.bmp"},
        {"a file added below", [&] { touch("z.gif"); }, "k1500b.bmp"},
        {"many files added above",
         [&] {
             for (int i = 0; i < 500; ++i)
                 touch(QStringLiteral("j%1.ico").arg(i));
         },
         "k0752.gif"}, // the 500th file before the change
    };
    for (const auto& c : cases) {
        const int index = ui.fileList->itemIndex();
        const QString opened = form->viewing().currentFileName();
        c.change();
        activate();
        EXPECT_EQ(ui.fileList->itemIndex(), index) << c.what;
        EXPECT_EQ(ui.fileList->fileName(), dir.filePath(c.selectedAfter)) << c.what;
        EXPECT_EQ(form->viewing().currentFileName(), opened) << c.what << ": nothing opens";
        EXPECT_EQ(listed().size(), ui.fileList->count()) << c.what;
        // In natural order, as the list sorts: "k2" before "k10", case aside.
        QStringList sorted = listed();
        QCollator natural(QLocale().language() == QLocale::C ? QLocale(QLocale::English)
                                                             : QLocale());
        natural.setNumericMode(true);
        natural.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(sorted.begin(), sorted.end(),
                  [&](const QString& a, const QString& b) { return natural.compare(a, b) < 0; });
        EXPECT_EQ(listed(), sorted) << c.what;
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));

    // Up from the kept index to the first picture, then down to the second: each opens.
    const int pictures = indexOf("k1500a.bmp");
    ui.fileList->setItemIndex(pictures + 1);
    QTest::keyClick(ui.fileList, Qt::Key_Up);
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("k1500a.bmp"));
    EXPECT_EQ(ui.pictureView->size(), QSize(50, 40));
    QTest::keyClick(ui.fileList, Qt::Key_Down);
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("k1500b.bmp"));
    EXPECT_EQ(ui.pictureView->size(), QSize(70, 60));
    // A click on the entry in view opens it too.
    ui.fileList->setItemIndex(pictures);
    clickInList("k1500a.bmp");
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("k1500a.bmp"));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

} // namespace
