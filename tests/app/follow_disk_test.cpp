// The file list follows its folder on disk without F5, and the picture on view its file:
// real files changed in a real folder, the window's own watch telling it.
#include "keys_fixture.h"

using namespace orbelin;
using orbelin::testing::ViewerTest;

namespace {

class FollowDisk : public ViewerTest {
protected:
    QString selected() const { return QFileInfo(ui.fileList->fileName()).fileName(); }
};

TEST_F(FollowDisk, TheListFollowsItsFolderKeepingTheSelectionAndThePicture) {
    makePicture("b.bmp", 30, 20);
    const QString onView = makePicture("d.bmp", 40, 30);
    start();
    clickInList("d.bmp");
    const QRect placed = imageRect();
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList listed;
    } steps[] = {
        {"a file added above", [&] { makePicture("a.bmp", 10, 10); }, {"a.bmp", "b.bmp", "d.bmp"}},
        {"a file removed", [&] { QFile::remove(dir.filePath("b.bmp")); }, {"a.bmp", "d.bmp"}},
        {"a file renamed",
         [&] { QFile::rename(dir.filePath("a.bmp"), dir.filePath("e.bmp")); },
         {"d.bmp", "e.bmp"}},
        {"files of another type", [&] { makeFile("notes.txt", "words"); }, {"d.bmp", "e.bmp"}},
    };
    for (const auto& s : steps) {
        s.change();
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == s.listed; }, 5000))
            << s.what << ": " << qPrintable(listed().join(' '));
        EXPECT_EQ(selected(), "d.bmp") << s.what;
        EXPECT_EQ(form->viewing().currentFileName(), onView) << s.what;
        EXPECT_EQ(imageRect(), placed) << s.what;
    }
    // The picture on view written anew is read again.
    makePicture("d.bmp", 60, 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return imageRect().size() == QSize(60, 50); }, 5000));
    EXPECT_EQ(selected(), "d.bmp");
    // Another folder chosen: its changes are followed, the old one's no longer.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    makePicture("x.bmp", 10, 10, Qt::red, other.path());
    ui.folderList->setDirectory(other.path());
    ASSERT_EQ(listed(), QStringList{"x.bmp"});
    makePicture("y.bmp", 10, 10, Qt::red, other.path());
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList({"x.bmp", "y.bmp"}); }, 5000));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

} // namespace
