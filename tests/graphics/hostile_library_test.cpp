// The hostile files of tools/make-hostile.py for the formats libraries read (SVG, SVGZ, HEIC,
// AVIF): each opens and draws, or fails with its message, by itself and within the budget;
// the FIFO a drawing refers to is never opened.
#include "graphics/heif_items.h"
#include "graphics/library_graphics.h"
#include "graphics_support.h"
#include "support/corpus.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace orbelin;

namespace {

const char* const kNotShown = "references outside the picture were not shown";

struct Outcome {
    const char* error = ""; // the load's or the decode's message; empty: it opens
    QColor centre;          // drawn at 10 x 10 on white; invalid: not looked at
    const char* note = "";
};

const QColor kRed(Qt::red);
const QColor kWhite(Qt::white);

const std::map<QString, Outcome>& outcomes() {
    static const std::map<QString, Outcome> table{
        {"png_ok_red_4x4.png", {"", kRed}},
        {"svg_ok_relative_picture.svg", {"", kRed}},
        {"svg_ok_data_uri.svg", {"", kRed}},
        {"svgz_ok_small.svgz", {"", kRed}},
        {"svg_ref_absolute_path.svg", {"", kWhite, kNotShown}},
        {"svg_ref_file_url.svg", {"", kWhite, kNotShown}},
        {"svg_ref_parent_folders.svg", {"", kWhite, kNotShown}},
        {"svg_ref_proc_environ.svg", {"", kWhite, kNotShown}},
        {"svg_ref_dev_stdin.svg", {"", kWhite, kNotShown}},
        {"svg_ref_dev_zero.svg", {"", kWhite, kNotShown}},
        {"svg_ref_fifo.svg", {"", kWhite, kNotShown}},
        {"svg_ref_stylesheet.svg", {"", kRed, kNotShown}},
        {"svg_ref_entity.svg", {"", kWhite, kNotShown}},
        {"svg_ref_inside_embedded_drawing.svg", {"", kWhite, kNotShown}},
        {"svg_data_uri_bomb_100x5000x5000.svg", {"", kRed, kNotShown}},
        {"svg_data_uri_16384x16384.svg", {"", kWhite, kNotShown}},
        {"svg_slow_100000_rectangles.svg", {"", QColor()}},
        {"svgz_gzip_bomb_1gib.svgz", {"Picture too large (drawing of over 64 MiB of text)", {}}},
        {"svgz_gzip_bomb_before_root.svgz",
         {"Picture too large (drawing that does not begin within 1 MiB)", {}}},
        {"svgz_truncated.svgz", {"Invalid SVG drawing", {}}},
        {"heic_grid_lie_10000x10000.heic",
         {"Damaged: composed at 10000 x 10000 for a picture of 64 x 64", {}}},
        {"heic_grid_lie_30000x30000.heic", {"Picture too large (30000 x 30000 pixels)", {}}},
        {"heic_grid_lie_70000x70000.heic", {"Picture too large (70000 x 70000 pixels)", {}}},
        {"avif_grid_lie_10000x10000.avif",
         {"Damaged: composed at 10000 x 10000 for a picture of 64 x 64", {}}},
        // libavif refuses it itself, with our pixel limit.
        {"avif_grid_lie_30000x30000.avif",
         {"Invalid image grid: Grid box dimensions are too large: [30000 x 30000]", {}}},
    };
    return table;
}

struct Seen {
    std::string error;
    QColor centre;
    QString note;
};

// Opens, decodes and draws the file as printing does: all on the calling thread.
Seen openAndDraw(const QString& path) {
    Seen seen;
    try {
        PictureContainer container;
        container.LoadFromFile(path);
        Graphic& g = *container.graphic();
        g.DecodeNow(QSize(10, 10));
        QImage canvas(10, 10, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        g.Draw(painter, canvas.rect());
        painter.end();
        seen.centre = canvas.pixelColor(5, 5);
        seen.note = g.Note();
    } catch (const PictureError& e) {
        seen.error = e.what();
    }
    return seen;
}

TEST(HostileLibraryFiles, EachOpensOrFailsByItselfWithItsMessage) {
    test::EnsureApp();
    RegisterBuiltinFormats();
    const QString script = QString::fromStdString(testfiles::HostileGenerator());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess python;
    python.start("python3", {script, dir.path()});
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        GTEST_SKIP() << "python3 could not run the generator " << script.toStdString();

    const QStringList files =
        QDir(dir.path())
            .entryList({"*.png", "*.svg", "*.svgz", "*.heic", "*.avif"}, QDir::Files, QDir::Name);
    EXPECT_GE(files.size(), int(outcomes().size()));
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const auto expected = outcomes().find(name);
        ASSERT_NE(expected, outcomes().end()) << "a new hostile file needs its outcome here";
        // A reader that blocks fails the test instead of hanging it: its thread is left behind.
        auto done = std::make_shared<std::promise<Seen>>();
        std::future<Seen> run = done->get_future();
        std::thread([done, path = dir.filePath(name)] {
            done->set_value(openAndDraw(path));
        }).detach();
        ASSERT_EQ(run.wait_for(std::chrono::minutes(2)), std::future_status::ready)
            << "the file does not end by itself";
        const Seen seen = run.get();
        if (name.endsWith(".heic") || name.endsWith(".avif")) {
            // The boxes are read within bounds however the file is cut.
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (qsizetype n = 0; n < bytes.size(); ++n)
                PrimaryComposedSize(bytes.left(n));
        }
        const Outcome& o = expected->second;
        EXPECT_EQ(seen.error, o.error);
        if (!seen.error.empty()) continue;
        if (o.centre.isValid()) {
            EXPECT_EQ(seen.centre, o.centre);
        }
        EXPECT_EQ(seen.note, QString(o.note));
    }

    // With no reader ever there, a writer that will not wait is turned away.
    const QByteArray fifo = QFile::encodeName(dir.filePath("svg_ref_fifo_target.fifo"));
    errno = 0;
    const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
}

} // namespace
