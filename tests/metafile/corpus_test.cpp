// The public metafiles render like independent renderers' pictures of them, and every
// malformed file of tools/make-hostile.py loads and draws or fails with the graphic error.
#include "helpers.h"
#include "support/corpus.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using namespace helpers;

namespace {

// Built during static initialisation, before a test body runs, so the path may name a directory
// that is not there. The tests that use it therefore start with REQUIRE_CORPUS.
const QString kCorpus = QString::fromStdString(orbelin::testfiles::CorpusDir() + "/wmf-emf");

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Mean absolute difference of the colour channels, 0..255, over the whole picture.
double MeanDifference(const QImage& a, const QImage& b) {
    // Both pictures go to one format without alpha, so an indexed GIF, a PNG and our ARGB picture
    // compare channel by channel. The loops use the size of the first, so the second must be as
    // large; the callers below see to that.
    const QImage x = a.convertToFormat(QImage::Format_RGB32),
                 y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel: black against white in a quarter of the picture gives 255 / 4 =
    // 63.75. The picture must not be empty, since 0 / 0.0 would be NaN.
    return sum / (3.0 * x.width() * x.height());
}

QImage RenderFile(const QString& path, QSize size) {
    return Render(ReadAll(path), size);
}

#define REQUIRE_CORPUS()                                                                           \
    do {                                                                                           \
        ORBELIN_SKIP_WITHOUT_CORPUS();                                                             \
    } while (false)

struct ReferenceCase {
    const char* file;
    const char* reference;
    double tolerance; // mean absolute difference, 0..255
};

// References: Windows GDI (Pillow's test pictures) and libwmf (ImageMagick's). Edges and
// text differ by a pixel or so, which the tolerance absorbs; a misplaced or missing shape
// does not fit in it.
TEST(MetafileCorpus, MatchesIndependentRenders) {
    REQUIRE_CORPUS();
    const ReferenceCase cases[] = {
        {"pillow/Tests/images/drawing.wmf", "pillow/Tests/images/drawing_wmf_ref.png", 8},
        {"pillow/Tests/images/drawing.wmf", "pillow/Tests/images/drawing_wmf_ref_144.png", 8},
        {"pillow/Tests/images/drawing.emf", "pillow/Tests/images/drawing_emf_ref.png", 8},
        {"pillow/Tests/images/drawing.emf", "pillow/Tests/images/drawing_emf_ref_72_144.png", 8},
        {"imagemagick/PerlMagick/t/wmf/clock.wmf",
         "imagemagick/PerlMagick/t/reference/wmf/clock.gif", 12},
        {"imagemagick/PerlMagick/t/wmf/wizard.wmf",
         "imagemagick/PerlMagick/t/reference/wmf/wizard.gif", 12},
    };
    for (const ReferenceCase& c : cases) {
        QImage reference(kCorpus + "/" + c.reference);
        // A null picture has no size to render at or divide by, so the test stops here and the
        // cases after it do not run.
        ASSERT_FALSE(reference.isNull()) << c.reference;
        // Only the width is tested and the aspect ratio is dropped: 800 x 600 becomes 400 x 400.
        // Ours is then drawn at that same size, so both are squeezed alike.
        if (reference.width() > 400)
            reference = reference.scaled(400, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage ours = RenderFile(kCorpus + "/" + c.file, reference.size());
        const double difference = MeanDifference(ours, reference);
        RecordProperty(c.reference, std::to_string(difference));
        EXPECT_LE(difference, c.tolerance) << c.file << " against " << c.reference;
        // The tolerance tells pictures apart: a blank one falls outside it.
        QImage blank(reference.size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        // With a tolerance of 8 a white picture must differ by more than 16, so a renderer that
        // draws nothing cannot pass.
        EXPECT_GT(MeanDifference(blank, reference), 2 * c.tolerance) << c.reference;
    }
}

// One drawing in every mapping mode: all render alike.
TEST(MetafileCorpus, MappingModesAgree) {
    REQUIRE_CORPUS();
    const QString dir = kCorpus + "/libuemf-via-libemf2svg/vendor/libuemf/";
    const QSize size(280, 198);
    const QImage text = RenderFile(dir + "test_mm_text_ref.emf", size);
    for (const char* mode :
         {"lometric", "himetric", "loenglish", "hienglish", "twips", "isotropic", "anisotropic"}) {
        const QImage other = RenderFile(dir + "test_mm_" + mode + "_ref.emf", size);
        // Tighter than the tolerances against other renderers, because the same code draws both
        // pictures.
        EXPECT_LE(MeanDifference(other, text), 3.0) << mode;
    }
    // White pictures would agree perfectly, so the one that the others are measured against must
    // hold real ink: over 1000 of 280 x 198 = 55440 pixels.
    EXPECT_GT(Inked(text, text.rect()), 1000);
}

// The record samplers: every record kind loads and draws; the EMF+ one draws its EMF part.
TEST(MetafileCorpus, SamplersDraw) {
    REQUIRE_CORPUS();
    const QString dir = kCorpus + "/libuemf-via-libemf2svg/vendor/libuemf/";
    for (const char* name :
         {"test_libuemf_ref.emf", "test_libuemf_ref.wmf", "test_libuemf_p_ref.emf"}) {
        orbelin::MetafileGraphic m;
        ASSERT_NO_THROW(m.LoadFromFile(dir + name)) << name;
        const QImage image = Render(ReadAll(dir + name), QSize(400, 283));
        // QByteArray makes this a comparison of text and not of pointers. The EMF+ sampler only
        // has to load and draw without an exception; the others must ink more than a quarter of
        // the picture, 28300 pixels.
        if (QByteArray(name) != "test_libuemf_p_ref.emf") {
            EXPECT_GT(Inked(image, image.rect()), 400 * 283 / 4) << name;
        }
    }
}

TEST(MetafileCorpus, MalformedFilesLoadAndDrawOrFail) {
    const QString script = QString::fromStdString(orbelin::testfiles::HostileGenerator());
    if (!QFileInfo::exists(script))
        GTEST_SKIP() << "no generator of malformed files at " << script.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess python;
    python.start("python3", {script, dir.path()});
    // False also when python3 cannot be started or takes longer than two minutes. That skips the
    // test, since it says nothing about the metafile code.
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        GTEST_SKIP() << "python3 could not run the generator";
    const QStringList files =
        QDir(dir.path()).entryList({"*.wmf", "*.emf"}, QDir::Files, QDir::Name);
    // An empty list would let the loop below pass without testing a file.
    EXPECT_GE(files.size(), 20);
    int loaded = 0;
    for (const QString& name : files) {
        orbelin::MetafileGraphic m;
        try {
            // Only PictureError counts as a proper refusal; an unrelated exception leaves the test
            // body and fails it. Draw stands outside the try, so a file that loads must also draw
            // without throwing.
            m.LoadFromFile(dir.filePath(name));
        } catch (const orbelin::PictureError&) {
            EXPECT_FALSE(name.contains("_ok_")) << name.toStdString() << " is well-formed";
            continue;
        }
        ++loaded;
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        m.Draw(p, image.rect());
        if (name.contains("_ok_")) {
            EXPECT_GT(Inked(image, image.rect()), 0) << name.toStdString();
        }
    }
    EXPECT_GT(loaded, 0);
}

} // namespace
