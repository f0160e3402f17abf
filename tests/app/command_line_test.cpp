// What the command line names, opened in the running window: a folder is listed and its first
// picture shown, as eog and gpicview do.
#include "keys_fixture.h"

using namespace orbelin;
using orbelin::testing::ViewerTest;

namespace {

class CommandLine : public ViewerTest {};

TEST_F(CommandLine, AFolderIsListedAndItsFirstPictureShown) {
    QTemporaryDir pictures, empty;
    ASSERT_TRUE(pictures.isValid() && empty.isValid());
    makePicture("pic10.bmp", 30, 20, Qt::red, pictures.path());
    makePicture("pic2.bmp", 40, 30, Qt::red, pictures.path());
    orbelin::testing::writeFile(pictures.path(), "notes.txt", "words");
    const struct {
        const char* what;
        QString folder;
        QString shown; // the first picture, in the list's order; empty for none
        QSize size;
    } cases[] = {
        {"a folder of pictures", pictures.path(), "pic2.bmp", {40, 30}},
        {"an empty folder", empty.path(), "", {}},
    };
    for (const auto& c : cases) {
        boxes.shown.clear();
        start({c.folder});
        EXPECT_EQ(QDir(ui.folderList->directory()).canonicalPath(), QDir(c.folder).canonicalPath())
            << c.what;
        EXPECT_FALSE(form->usesStartFolder()) << c.what;
        EXPECT_EQ(QFileInfo(ui.fileList->fileName()).fileName(), c.shown) << c.what;
        EXPECT_EQ(QFileInfo(form->viewing().currentFileName()).fileName(), c.shown) << c.what;
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(ui.pictureView->size(), c.size) << c.what;
        }
        EXPECT_TRUE(boxes.shown.isEmpty())
            << c.what << ": " << qPrintable(boxes.texts().join('\n'));
    }
}

} // namespace
