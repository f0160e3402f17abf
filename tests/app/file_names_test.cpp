// File names through the whole window: a name that is not UTF-8 is listed, opens from the list,
// the command line and a drop, and goes to the trash so that it can be restored; a hidden file
// is not listed but opens when it is named.
#include "keys_fixture.h"

#include "core/file_path.h"
#include "support/byte_names.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

const QByteArray kLatin1Name = "caf\xE9.jpg";
const QString kShownName = QString::fromUtf8("caf\uFFFD.jpg");
const QString kAsk = QString::fromUtf8("Si prepričan, da želiš izbrisati datoteko ");

class FileNames : public ViewerTest {
protected:
    void TearDown() override {
        ViewerTest::TearDown();
        clearFolder(dir.path());
        clearFolder(home.path());
    }

    // A real 64 x 48 JPEG under the given name's bytes; its path as the viewer carries it.
    QString makeJpeg(const QByteArray& name) {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const QString plain = dir.filePath("plain.jpg");
        EXPECT_TRUE(img.save(plain, "JPEG"));
        renameToBytes(plain, bytesIn(dir.path(), name));
        return filePathFromBytes(bytesIn(dir.path(), name));
    }

    // The address a file manager hands over: the path's bytes percent-encoded.
    static QUrl addressOf(const QString& path) {
        return QUrl::fromEncoded("file://" + filePathBytes(path).toPercentEncoding("/"));
    }

    QByteArray selectedBytes() const { return filePathBytes(ui.fileList->fileName()); }
};

TEST_F(FileNames, ALatin1NameIsListedOpensFromTheListAndGoesToTheTrash) {
    const QString path = makeJpeg(kLatin1Name);
    makePicture("b.bmp", 30, 20);
    start();
    for (const char* mask : {"*.jpg", "*.*"}) {
        ui.fileList->setNameMask(mask);
        EXPECT_TRUE(listed().contains(kShownName))
            << mask << ": " << qPrintable(listed().join(' '));
    }
    ui.fileList->setNameMask("*.jpg;*.bmp");
    clickInList(kShownName);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    EXPECT_EQ(filePathBytes(form->viewing().currentFileName()), bytesIn(dir.path(), kLatin1Name));
    EXPECT_EQ(ui.pictureView->size(), QSize(64, 48));

    const QByteArray content = readAtBytes(filePathBytes(path));
    QTest::keyClick(ui.fileList, Qt::Key_Delete);
    ASSERT_EQ(boxes.shown.size(), 1) << qPrintable(boxes.texts().join('\n'));
    EXPECT_EQ(boxes.shown[0].text, kAsk + displayFilePath(path) + "?");
    EXPECT_FALSE(existsAtBytes(filePathBytes(path)));
    EXPECT_EQ(listed(), QStringList{"b.bmp"});

    // In the trash under its own bytes, and restored by the path its info file records.
    const QString trash = home.filePath("data/Trash");
    const QByteArray trashed = bytesIn(trash, "files/" + kLatin1Name);
    EXPECT_EQ(readAtBytes(trashed), content);
    const QByteArray info = readAtBytes(bytesIn(trash, "info/" + kLatin1Name + ".trashinfo"));
    const QList<QByteArray> lines = info.split('\n');
    ASSERT_GE(lines.size(), 2) << info.constData();
    ASSERT_TRUE(lines[1].startsWith("Path=")) << info.constData();
    EXPECT_TRUE(lines[1].endsWith("/caf%E9.jpg")) << info.constData();
    const QByteArray restoreTo = QByteArray::fromPercentEncoding(lines[1].mid(5));
    EXPECT_EQ(restoreTo, bytesIn(QFileInfo(dir.path()).canonicalFilePath(), kLatin1Name));
    ASSERT_EQ(::rename(trashed.constData(), restoreTo.constData()), 0);
    EXPECT_EQ(readAtBytes(filePathBytes(path)), content);
}

TEST_F(FileNames, NamedFilesOpenFromTheCommandLine) {
    // The first activation's language gives the list the all-pictures mask again, so a file
    // that mask leaves out, hidden or not, opens but is not selected.
    const struct {
        const char* what;
        QByteArray name;
        QString selected; // as the list shows it; empty: nothing selected
    } cases[] = {
        {"a Latin-1 name", kLatin1Name, kShownName},
        {"a hidden file", ".secret.jpg", ""},
        {"a file the mask leaves out", "photo.jpeg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        const QString path = makeJpeg(c.name);
        boxes.shown.clear();
        start({path});
        EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
        EXPECT_FALSE(form->usesStartFolder());
        EXPECT_EQ(form->viewing().currentFileName(), path);
        EXPECT_EQ(ui.pictureView->size(), QSize(64, 48));
        EXPECT_EQ(ui.fileList->nameMask(), localisation::allPicturesMask());
        if (c.selected.isEmpty()) {
            EXPECT_EQ(ui.fileList->itemIndex(), -1);
            continue;
        }
        EXPECT_EQ(selectedBytes(), filePathBytes(path));
        ASSERT_NE(ui.fileList->currentItem(), nullptr);
        EXPECT_EQ(ui.fileList->currentItem()->text(), c.selected);
    }
}

TEST_F(FileNames, DroppedFilesWithSuchNamesOpenAndAreSelected) {
    makePicture("a.bmp", 30, 20);
    const QString latin1 = makeJpeg(kLatin1Name);
    const QString hidden = makeJpeg(".secret.jpg");
    start();
    EXPECT_EQ(listed(), (QStringList{"a.bmp", kShownName})) << "the hidden file is not listed";
    ui.fitAction->setChecked(true);
    for (const QString& path : {latin1, hidden}) {
        SCOPED_TRACE(qPrintable(displayFilePath(path)));
        boxes.shown.clear();
        ui.pictureView->resize(1, 1);
        ASSERT_TRUE(drop({addressOf(path)}));
        EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
        EXPECT_EQ(form->viewing().currentFileName(), path);
        EXPECT_EQ(ui.pictureView->size(), QSize(64, 48));
        EXPECT_EQ(selectedBytes(), filePathBytes(path));
        EXPECT_FALSE(ui.fitAction->isChecked());
    }
}

} // namespace
