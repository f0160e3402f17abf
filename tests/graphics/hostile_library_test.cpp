// The hostile files of tools/make-hostile.py for the formats libraries read (SVG, SVGZ, HEIC,
// AVIF, PNG, WebP, TIFF, JPEG XL) and for TGA: each opens and draws, or fails with its message,
// by itself and within the budget; the FIFO a drawing refers to is never opened.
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
    int frames = 0; // counted as the file says; 0: not looked at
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
        {"heic_grid_sizes_past_idat.heic",
         {"Damaged: the size the picture is composed at cannot be read", {}}},
        // libavif stops at its idat itself.
        {"avif_grid_sizes_past_idat.avif",
         {"BMFF parsing failed: Item ID 1 has impossible extent size in idat buffer", {}}},
        // libheif says the file has no meta box; it has one, cut short.
        {"heic_cut_in_meta.heic", {"HEIF file ends early", {}}},
        {"avif_empty.avif", {"File is empty", {}}},
        {"heic_empty.heic", {"File is empty", {}}},
        {"jxl_empty.jxl", {"File is empty", {}}},
        {"png_empty.png", {"File is empty", {}}},
        {"tga_empty.tga", {"File is empty", {}}},
        {"tiff_empty.tif", {"File is empty", {}}},
        {"webp_empty.webp", {"File is empty", {}}},
        {"png_ihdr_crc_error.png", {"Damaged: CRC error in IHDR", {}}},
        {"png_ok_16bit_11585x11585.png", {"", QColor(128, 128, 128)}},
        {"png_truncated.png", {"The picture data end early", {}}},
        {"jxl_ok_16x16.jxl", {"", QColor()}},
        {"jxl_truncated_half.jxl", {"JPEG XL file ends early", {}}},
        {"jxl_truncated_header.jxl", {"JPEG XL file ends early", {}}},
        {"tga_ok_imagemagick_no_footer.tga", {"", kRed}},
        {"tga_ok_run_length.tga", {"", kRed}},
        {"tga_ok_run_length_grey.tga", {"", QColor(64, 64, 64)}},
        // A run is cut at the picture's end, as other readers cut it.
        {"tga_run_length_overrun.tga", {"", kRed}},
        {"tga_dimension_bomb_65535x65535.tga", {"Picture too large (65535 x 65535 pixels)", {}}},
        // libtiff refuses a side beyond 32 bits itself.
        {"tiff_bigtiff_2pow40.tif", {"Incorrect value for \"ImageWidth\"", {}}},
        // Transparent frames, on white; the long one plays as it decodes.
        {"webp_ok_animation_3_frames.webp", {"", kWhite, "", 3}},
        {"webp_frame_count_bomb_200000.webp", {"", kWhite, "", 200000}},
        {"webp_canvas_bomb_11585x11585.webp", {"", kWhite, kAnimationTooLarge, 2}},
        {"webp_canvas_bomb_16383x16383.webp", {"Picture too large (16383 x 16383 pixels)", {}}},
        {"webp_still_16383x16383.webp", {"Picture too large (16383 x 16383 pixels)", {}}},
        {"webp_frame_outside_canvas.webp",
         {"Invalid WebP animation: a frame lies outside its canvas", {}}},
        {"webp_truncated_animation.webp", {"WebP file ends early", {}}},
    };
    return table;
}

struct Seen {
    std::string error;
    QColor centre;
    QString note;
    int frames = 0;
    int held = 0; // frames decoded and held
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
        seen.frames = g.FrameCount();
        const auto* library = dynamic_cast<const BackgroundGraphic*>(&g);
        seen.held = library ? int(library->Frames().frames.size()) : 1;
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

    const QStringList files = QDir(dir.path())
                                  .entryList({"*.png", "*.svg", "*.svgz", "*.heic", "*.avif",
                                              "*.webp", "*.tif", "*.tga", "*.jxl"},
                                             QDir::Files, QDir::Name);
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
        if (o.frames == 0) continue;
        EXPECT_EQ(seen.frames, o.frames);
        // A long animation or one too large holds one frame once decoded, not all of them.
        EXPECT_EQ(seen.held, o.frames > kMaxHeldFrames || *o.note ? 1 : o.frames);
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
