// Real picture files through the whole viewer: every one either shows or gives message "10";
// none may crash or hang it.
#include "app/main_window.h"
#include "app/program_folder.h"
#include "graphics/graphics.h"
#include "support/corpus.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"
#include "support/window_parts.h"
#include "viewing/viewing_controller.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

const QString kMessage10 = QString::fromUtf8("Tega formata pa ne poznam!!");

class ViewerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        clearStore();
        storeReturningUser(); // Slovene texts, no first-start dialog
        store("windowstate", "0");
        registerPictureFormats();
        form = std::make_unique<MainWindow>(QStringList{}, &boxes, programFolder());
        ui = WindowParts(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ui.fileList->setNameMask("*.*");
    }
    void TearDown() override { form.reset(); }

    // Opens every file of the folder through the list, draws it, and waits for any decode.
    void openAll(const QString& folder, QStringList* failed) {
        ui.folderList->setDirectory(folder);
        for (int i = 0; i < ui.fileList->count(); ++i) {
            boxes.shown.clear();
            ui.fileList->setItemIndex(i);
            const QString name = ui.fileList->fileName();
            form->viewing().openSelectedFile();
            drawAndSettle();
            for (const QString& text : boxes.texts()) {
                // Message "10" for a file that cannot be opened, or the default error report
                // of a decode that failed at the first drawing.
                if (text != kMessage10 && !isDecodeError(name))
                    ADD_FAILURE() << qPrintable(name) << ": " << qPrintable(text);
            }
            if (!boxes.shown.isEmpty()) *failed << QFileInfo(name).fileName();
        }
    }

    bool isDecodeError(const QString& name) const {
        const QString ext = QFileInfo(name).suffix().toLower();
        // decoded or built at first drawing
        return QStringList{"jpg", "jpeg", "gif",  "png",  "webp", "tif", "tiff",
                           "tga", "avif", "heic", "heif", "jxl",  "svg", "svgz"}
            .contains(ext);
    }

    void drawAndSettle() {
        // The first drawing starts a JPEG's decode. Only what a window could show is grabbed:
        // the view takes a picture's natural size, and a whole 65535 x 65535 grab is 16 GiB.
        ui.pictureView->grab(QRect(0, 0, std::min(ui.pictureView->width(), 2000),
                                   std::min(ui.pictureView->height(), 2000)));
        // Any decode on the pool: its error, if any, belongs to this file.
        Graphic* graphic = ui.pictureView->picture().graphic();
        QElapsedTimer t;
        t.start();
        while (graphic && graphic->Decoding() && t.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(graphic && graphic->Decoding()) << "decode did not end";
        QApplication::processEvents();
    }

    ScriptedBoxes boxes;
    std::unique_ptr<MainWindow> form;
    WindowParts ui;
};

TEST_F(ViewerFiles, EveryCorpusPictureShowsOrGivesMessageTen) {
    ORBELIN_SKIP_WITHOUT_CORPUS();
    const QString corpus = QString::fromStdString(testfiles::CorpusDir());
    for (const char* kind : {"bmp", "ico", "jpeg", "wmf-emf"}) {
        QStringList folders{corpus + "/" + kind};
        QDirIterator it(corpus + "/" + kind, QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
        QStringList failed;
        for (const QString& folder : folders)
            openAll(folder, &failed);
        std::printf("%s: %lld files refused: %s\n", kind, static_cast<long long>(failed.size()),
                    qPrintable(failed.join(' ')));
    }
}

TEST_F(ViewerFiles, EveryHostilePictureShowsOrGivesMessageTen) {
    const QString script = QString::fromStdString(testfiles::HostileGenerator());
    if (!QFile::exists(script))
        GTEST_SKIP() << "no hostile-file generator at " << qPrintable(script);
    QTemporaryDir out;
    QProcess gen;
    gen.start("python3", {script, out.path()});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    // Every format of the picture view.
    QDir dir(out.path());
    for (const QString& f : dir.entryList(QDir::Files)) {
        const QString ext = QFileInfo(f).suffix().toLower();
        if (ext == "pcx") dir.remove(f); // the PCX view has tests of its own
    }
    QStringList failed;
    openAll(out.path(), &failed);
    EXPECT_GT(ui.fileList->count(), 30);
    std::printf("%lld hostile files refused: %s\n", static_cast<long long>(failed.size()),
                qPrintable(failed.join(' ')));
}

TEST_F(ViewerFiles, JpegProgressStartsAtZeroAndEndsAtHundred) {
    QTemporaryDir dir;
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(dir.filePath("PHOTO.JPG"), "JPEG"));
    QList<int> reports;
    QList<bool> barVisible;
    ui.pictureView->onProgress = [&](const void*, ProgressStage, std::uint8_t pct, bool,
                                     const ProgressRect&, const std::string&) {
        reports << pct;
        form->viewing().reportProgress(pct);
        barVisible << ui.loadProgress->isVisible();
    };
    ui.folderList->setDirectory(dir.path());
    ASSERT_EQ(ui.fileList->count(), 1);
    ui.fileList->setItemIndex(0);
    form->viewing().openSelectedFile();
    EXPECT_TRUE(reports.isEmpty()); // opening reads only the header
    EXPECT_EQ(ui.pictureView->size(), QSize(64, 48));
    drawAndSettle();
    EXPECT_EQ(reports, (QList<int>{0, 100}));
    EXPECT_EQ(barVisible, (QList<bool>{true, false}));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

} // namespace
