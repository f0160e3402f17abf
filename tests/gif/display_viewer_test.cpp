// GIF files through the real main window: a still GIF shows, an animated one plays and stops
// when another file opens (its painter thread ends), and quick switching does not crash. The
// painter's clock is scripted, so frames follow each other as fast as the event loop runs them.
#include "display_fixtures.h"

#include "app/main_window.h"
#include "app/program_folder.h"
#include "support/corpus.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"
#include "support/window_parts.h"
#include "viewing/viewing_controller.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

const std::vector<Rgb> kColors{{0, 0, 0}, {220, 0, 0}, {0, 220, 0}, {0, 0, 220}};

class GifViewer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        clearStore();
        store("windowstate", "0");
        storeReturningUser(); // no first-start about dialog
        RegisterBuiltinFormats();
        RegisterGIFFormat({.paletteScreen = false, .clock = &clock});
        write("still.gif", GifRecipe{20, 10, kColors, 0, {Solid(0, 0, 20, 10, 1)}});
        FrameRecipe first = Solid(0, 0, 20, 10, 2);
        first.loopCount = 0;
        first.delay = 5;
        FrameRecipe second = Solid(0, 0, 20, 10, 3);
        second.delay = 5;
        write("moving.gif", GifRecipe{20, 10, kColors, 0, {first, second}});
        QImage bmp(8, 8, QImage::Format_RGB32);
        bmp.fill(Qt::yellow);
        ASSERT_TRUE(bmp.save(dir.filePath("other.bmp"), "BMP"));

        form = std::make_unique<MainWindow>(QStringList{}, &boxes, programFolder());
        ui = WindowParts(*form);
        ui.folderList->setDirectory(dir.path());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QApplication::processEvents();
        boxes.shown.clear(); // start-up's own messages are not what these tests look at
    }
    void TearDown() override {
        form.reset();
        RegisterGIFFormat();
    }

    void write(const QString& name, const GifRecipe& recipe) {
        const std::vector<std::uint8_t> bytes = MakeGif(recipe);
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }

    void open(const QString& name) {
        ui.fileList->setNameMask("*.*");
        const auto items = ui.fileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        ui.fileList->setItemIndex(ui.fileList->row(items.first()));
        form->viewing().openSelectedFile();
    }

    GifGraphic* gif() const {
        return dynamic_cast<GifGraphic*>(ui.pictureView->picture().graphic());
    }

    QRgb centre() const {
        const QImage shot = ui.pictureView->grab().toImage();
        return shot.pixel(shot.width() / 2, shot.height() / 2) | 0xFF000000u;
    }

    // Opens every GIF of the folder, draws it and lets it play a little; returns the names
    // that gave a message.
    QStringList openAllGifs(const QString& folder) {
        QStringList refused;
        ui.folderList->setDirectory(folder);
        ui.fileList->setNameMask("*.gif");
        for (int i = 0; i < ui.fileList->count(); ++i) {
            boxes.shown.clear();
            ui.fileList->setItemIndex(i);
            form->viewing().openSelectedFile();
            // Paints the visible part only; a grab would render all of a 65535-pixel screen.
            ui.pictureView->repaint();
            pump(3);
            if (!boxes.shown.isEmpty()) refused << ui.fileList->item(i)->text();
        }
        return refused;
    }

    void pump(int rounds) {
        for (int i = 0; i < rounds; ++i)
            QApplication::processEvents();
    }

    QTemporaryDir dir;
    ScriptedClock clock;
    ScriptedBoxes boxes;
    std::unique_ptr<MainWindow> form;
    WindowParts ui;
};

} // namespace

TEST_F(GifViewer, StillGifShows) {
    open("still.gif");
    ASSERT_NE(gif(), nullptr);
    EXPECT_EQ(ui.pictureView->size(), QSize(20, 10));
    EXPECT_EQ(centre(), qRgb(220, 0, 0));
    EXPECT_EQ(ImageCache(*gif()).ActivePainter, nullptr);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join(" | "));
}

TEST_F(GifViewer, AnimatedGifPlaysAndStopsWhenAnotherFileOpens) {
    open("moving.gif");
    ASSERT_NE(gif(), nullptr);
    auto painted = std::make_shared<std::atomic<int>>(0);
    ImageCache(*gif()).PaintCallbacks.OnFramePaint = [painted](GifPainter*) { ++*painted; };
    ui.pictureView->repaint();
    // The painter runs on its own thread: on a busy machine it may need more than a few
    // rounds of the event loop to reach its third frame.
    QElapsedTimer waited;
    waited.start();
    while (painted->load() < 3 && waited.elapsed() < 20000) {
        pump(1);
        QThread::msleep(2);
    }
    EXPECT_GE(painted->load(), 3) << "frames keep coming";
    EXPECT_NE(ImageCache(*gif()).ActivePainter, nullptr);
    const QRgb shown = centre();
    EXPECT_TRUE(shown == qRgb(0, 220, 0) || shown == qRgb(0, 0, 220));

    open("other.bmp");
    const int after = painted->load();
    pump(50);
    EXPECT_EQ(painted->load(), after) << "no frame of the old picture after the switch";
    // The bitmap decodes on the pool: it shows once that has ended.
    ui.pictureView->grab();
    waited.restart();
    while (ui.pictureView->picture().graphic()->Decoding() && waited.elapsed() < 20000) {
        pump(1);
        QThread::msleep(2);
    }
    EXPECT_EQ(centre(), qRgb(255, 255, 0));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join(" | "));
}

TEST_F(GifViewer, SwitchingQuicklyBetweenFilesIsSafe) {
    const QStringList names{"moving.gif", "still.gif", "moving.gif", "other.bmp", "moving.gif"};
    for (int round = 0; round < 4; ++round)
        for (const QString& name : names) {
            open(name);
            ui.pictureView->repaint();
            pump(round);
        }
    ASSERT_NE(gif(), nullptr);
    pump(20);
    const QRgb shown = centre();
    EXPECT_TRUE(shown == qRgb(0, 220, 0) || shown == qRgb(0, 0, 220));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join(" | "));
}

namespace {
// The process's threads, from /proc (Linux), but for the work pool's: they outlive the
// decodes they ran (bitmaps, neighbours read ahead) by design.
int ThreadCount() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists()) return -1;
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)"))
            continue;
        ++count;
    }
    return count;
}
} // namespace

// A slideshow replaces playing animations all the time: each one's painter thread must end
// with its picture, or threads and their pictures pile up.
TEST_F(GifViewer, ReplacedAnimationsLeaveNoPainterThreadBehind) {
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    for (int round = 0; round < 5; ++round) {
        open("moving.gif");
        ui.pictureView->repaint();
        pump(5);
        ASSERT_NE(gif(), nullptr);
        EXPECT_NE(ImageCache(*gif()).ActivePainter, nullptr) << "round " << round;
        open("other.bmp");
    }
    // A painter's thread ends just after it has let go of its picture.
    QElapsedTimer waited;
    waited.start();
    while (ThreadCount() > before && waited.elapsed() < 5000) {
        pump(1);
        QThread::msleep(10);
    }
    EXPECT_LE(ThreadCount(), before);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join(" | "));
}

TEST_F(GifViewer, EveryCorpusAndHostileGifShowsOrGivesAMessage) {
    // The malformed files are always there; the corpus only when one is set.
    const QString corpus = QString::fromStdString(orbelin::testfiles::CorpusDir() + "/gif");
    const QString script = QString::fromStdString(orbelin::testfiles::HostileGenerator());
    QStringList folders;
    if (!orbelin::testfiles::CorpusDir().empty()) {
        folders << corpus;
        QDirIterator it(corpus, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
    }
    QStringList refused;
    for (const QString& folder : folders)
        refused << openAllGifs(folder);

    QTemporaryDir hostile;
    QProcess gen;
    gen.start("python3", {script, hostile.path()});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    refused << openAllGifs(hostile.path());
    EXPECT_GT(ui.fileList->count(), 50);
    std::printf("%lld GIF files gave a message: %s\n", static_cast<long long>(refused.size()),
                qPrintable(refused.join(' ')));
}
