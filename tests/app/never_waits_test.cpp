// Opening another file never waits for the decode of the one before: a library's decode that
// cannot be interrupted runs out on the work pool, and what it decodes is dropped.
#include "core/work_pool.h"
#include "graphics/background_graphic.h"
#include "keys_fixture.h"
#include "support/corpus.h"

#include <QProcess>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// A decode that blocks until the test opens the gate, as a library's long decode does.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0, ended = 0;

    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    int Started() {
        std::lock_guard lock(mutex);
        return started;
    }
    int Ended() {
        std::lock_guard lock(mutex);
        return ended;
    }
};

class BlockingGraphic final : public BackgroundGraphic {
public:
    explicit BlockingGraphic(std::shared_ptr<Gate> gate)
        : BackgroundGraphic(
              [gate](const QByteArray&) {
                  std::unique_lock lock(gate->mutex);
                  ++gate->started;
                  gate->changed.wait(lock, [&] { return gate->open; });
                  ++gate->ended;
                  DecodedFrames decoded;
                  decoded.frames.emplace_back(64, 48, QImage::Format_RGB32);
                  decoded.frames.back().fill(Qt::red);
                  return decoded;
              },
              {}) {}

protected:
    PictureHeader ReadHeader(const QByteArray&) override {
        PictureHeader header;
        header.size = QSize(64, 48);
        return header;
    }
};

// Lets every blocked decode go however the test ends, so a failure cannot hang the program's
// wait for the pool.
struct OpenAtEnd {
    std::shared_ptr<Gate> gate;
    ~OpenAtEnd() {
        gate->Open();
        workpool::WaitForDone();
    }
};

class NeverWaits : public ViewerTest {};

TEST_F(NeverWaits, TheNextFileShowsWhileAnAbandonedDecodeStillRuns) {
    auto gate = std::make_shared<Gate>();
    const OpenAtEnd openAtEnd{gate};
    PictureContainer::RegisterFileFormat(
        "tif", "blocking", [gate] { return std::make_unique<BlockingGraphic>(gate); });
    makeFile("a.tif", "bytes a library would take seconds over");
    makePicture("b.bmp", 40, 30);
    start();
    clickInList("a.tif");
    ui.pictureView->grab(); // drawn: the decode starts
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Started() == 1; }))
        << "the decode never started";

    // Had the window waited for the decode, the key would never come back; the watchdog then
    // lets the decode go, and the test fails rather than hangs.
    std::atomic<bool> waited{false}, done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            waited = true;
            gate->Open();
        }
    });
    QTest::keyClick(ui.fileList, Qt::Key_Down);
    QApplication::processEvents();
    ui.pictureView->grab();
    const bool stillDecoding = gate->Ended() == 0;
    done = true;
    watchdog.join();
    EXPECT_FALSE(waited) << "opening b.bmp waited for the decode of a.tif";
    EXPECT_TRUE(stillDecoding);
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("b.bmp"));
    EXPECT_EQ(imageRect().size(), QSize(40, 30));

    // The abandoned decode ends on the pool; its picture is dropped.
    gate->Open();
    workpool::WaitForDone();
    QApplication::processEvents();
    EXPECT_EQ(gate->Ended(), 1);
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("b.bmp"));
    EXPECT_EQ(imageRect().size(), QSize(40, 30));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
}

TEST_F(NeverWaits, DecodesAbandonedBeforeTheyStartNeverRun) {
    auto gate = std::make_shared<Gate>();
    const OpenAtEnd openAtEnd{gate};
    PictureContainer::RegisterFileFormat(
        "tif", "blocking", [gate] { return std::make_unique<BlockingGraphic>(gate); });
    // More pictures than the pool has threads, each abandoned for the next.
    const int files = workpool::MaxThreads() + 3;
    for (int i = 0; i < files; ++i)
        makeFile(QStringLiteral("p%1.tif").arg(i, 2, 10, QChar('0')), "bytes");
    start();
    clickInList("p00.tif");
    for (int i = 0; i < files; ++i) {
        ui.pictureView->grab();
        QTest::keyClick(ui.fileList, Qt::Key_Down);
        QApplication::processEvents();
    }
    ui.pictureView->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->Started() >= 1; }));
    gate->Open();
    workpool::WaitForDone();
    QApplication::processEvents();
    // The pool ran only what filled its threads and the picture on view: the rest were
    // abandoned in the queue and never decoded.
    EXPECT_LE(gate->Ended(), workpool::MaxThreads() + 1);
    const QString last = dir.filePath(QStringLiteral("p%1.tif").arg(files - 1, 2, 10, QChar('0')));
    EXPECT_EQ(form->viewing().currentFileName(), last);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ui.pictureView->grab();
        return ui.pictureView->picture().graphic() &&
               ui.pictureView->picture().graphic()->Raster() != nullptr;
    }));
}

// The hostile files that cost the most to decode or draw, as tools/make-hostile.py writes them:
// pressing Down while one loads shows the next picture at once, and the animation of 200,000
// frames holds one of them once it plays.
TEST_F(NeverWaits, AKeyWhileAHostileAnimationOrDrawingLoadsShowsTheNextPicture) {
    QTemporaryDir made;
    ASSERT_TRUE(made.isValid());
    QProcess python;
    python.start("python3", {QString::fromStdString(testfiles::HostileGenerator()), made.path()});
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        GTEST_SKIP() << "python3 could not run the generator " << testfiles::HostileGenerator();
    const QStringList hostile{"webp_frame_count_bomb_200000.webp",
                              "webp_canvas_bomb_11585x11585.webp",
                              "svg_slow_100000_rectangles.svg"};
    // Each followed by a picture of its own in the list.
    for (int i = 0; i < hostile.size(); ++i) {
        ASSERT_TRUE(QFile::copy(made.filePath(hostile[i]),
                                dir.filePath(QStringLiteral("%1a_").arg(i) + hostile[i])));
        makePicture(QStringLiteral("%1b.bmp").arg(i), 40 + i, 30);
    }
    start();
    for (int i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].toStdString());
        clickInList(QStringLiteral("%1a_").arg(i) + hostile[i]);
        ASSERT_EQ(form->viewing().currentFileName(),
                  dir.filePath(QStringLiteral("%1a_").arg(i) + hostile[i]));
        ui.pictureView->grab(); // drawn: the decode starts on the pool
        QTest::keyClick(ui.fileList, Qt::Key_Down);
        QApplication::processEvents();
        ui.pictureView->grab();
        EXPECT_EQ(form->viewing().currentFileName(),
                  dir.filePath(QStringLiteral("%1b.bmp").arg(i)));
        EXPECT_EQ(imageRect().size(), QSize(40 + i, 30));
    }

    // Back on the long animation: it plays, holding one frame, with its frames counted.
    clickInList("0a_webp_frame_count_bomb_200000.webp");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ui.pictureView->grab();
            auto* g = dynamic_cast<BackgroundGraphic*>(ui.pictureView->picture().graphic());
            return g && g->Decoded();
        },
        60000));
    auto* g = dynamic_cast<BackgroundGraphic*>(ui.pictureView->picture().graphic());
    EXPECT_EQ(g->FrameCount(), 200000);
    EXPECT_EQ(g->Frames().frames.size(), 1u);
    EXPECT_TRUE(g->Streaming());
    QTest::keyClick(ui.fileList, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(form->viewing().currentFileName(), dir.filePath("0b.bmp"));
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('\n'));
    workpool::WaitForDone();
}

} // namespace
