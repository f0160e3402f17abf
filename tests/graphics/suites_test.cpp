// Two public conformance sets against independent decoders run at test time: every PngSuite
// file as libpng reads it through netpbm's pngtopam, every Link-U AVIF as libavif's avifdec
// reads it, turned and cropped as the file's properties say. Compared premultiplied, within
// one level a channel: at 100 % (drawn) and fitted (shrunk by area).
#include "graphics/area_shrink.h"
#include "graphics/background_graphic.h"
#include "graphics/graphics.h"
#include "graphics_support.h"
#include "support/corpus.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbelin {
namespace {

const QString kCorpus = QString::fromStdString(testfiles::CorpusDir());

// Runs a tool; its standard output, or the test fails with its error text.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << qPrintable(program) << " failed (scripts/deps.sh installs it): "
                      << qPrintable(process.errorString()) << " "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// A netpbm PAM: its samples at the depth it was written.
struct Pam {
    int width = 0, height = 0, depth = 0, maxval = 0;
    std::vector<int> samples;
};

Pam readPam(const QByteArray& bytes) {
    Pam pam;
    const qsizetype end = bytes.indexOf("ENDHDR\n");
    if (!bytes.startsWith("P7\n") || end < 0) return pam;
    for (const QByteArray& line : bytes.left(end).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 2) continue;
        if (f[0] == "WIDTH") pam.width = f[1].toInt();
        if (f[0] == "HEIGHT") pam.height = f[1].toInt();
        if (f[0] == "DEPTH") pam.depth = f[1].toInt();
        if (f[0] == "MAXVAL") pam.maxval = f[1].toInt();
    }
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + end + 7;
    const std::size_t count = std::size_t(pam.width) * pam.height * pam.depth;
    const int bytesEach = pam.maxval > 255 ? 2 : 1;
    if (std::size_t(bytes.size() - end - 7) < count * bytesEach) return Pam();
    for (std::size_t i = 0; i < count; ++i, p += bytesEach)
        pam.samples.push_back(bytesEach == 2 ? p[0] << 8 | p[1] : p[0]);
    return pam;
}

// The key of a truecolour PNG's tRNS chunk, at the file's depth; empty when it has none.
std::vector<int> truecolourKey(const QByteArray& png) {
    auto be32 = [&](qsizetype at) {
        return quint32(quint8(png[at])) << 24 | quint8(png[at + 1]) << 16 |
               quint8(png[at + 2]) << 8 | quint8(png[at + 3]);
    };
    int colourType = -1;
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const qsizetype length = be32(at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IHDR") colourType = quint8(png[at + 8 + 9]);
        if (type == "tRNS" && colourType == 2 && length >= 6)
            return {int(be32(at + 8) >> 16), int(be32(at + 10) >> 16), int(be32(at + 12) >> 16)};
        at += 12 + length;
    }
    return {};
}

// What libpng reads: pngtopam's samples, scaled to 8 bits. netpbm's pngtopam drops the tRNS
// key of a truecolour picture, so the key is applied here, compared at the file's depth.
QImage libpngReference(const QString& path) {
    const Pam pam = readPam(run("pngtopam", {"-alphapam", path}));
    QFile file(path);
    if (pam.samples.empty() || !file.open(QIODevice::ReadOnly)) return {};
    const std::vector<int> key = truecolourKey(file.readAll());
    QImage out(pam.width, pam.height, QImage::Format_RGBA8888);
    auto scaled = [&](int v) { return uchar((v * 255 + pam.maxval / 2) / pam.maxval); };
    for (int y = 0; y < pam.height; ++y)
        for (int x = 0; x < pam.width; ++x) {
            const int* s = &pam.samples[(std::size_t(y) * pam.width + x) * pam.depth];
            const bool grey = pam.depth <= 2, alpha = pam.depth % 2 == 0;
            int rgba[4] = {s[0], grey ? s[0] : s[1], grey ? s[0] : s[2],
                           alpha ? s[pam.depth - 1] : pam.maxval};
            if (!key.empty() && rgba[0] == key[0] && rgba[1] == key[1] && rgba[2] == key[2])
                rgba[3] = 0;
            uchar* p = out.scanLine(y) + 4 * x;
            for (int c = 0; c < 4; ++c)
                p[c] = scaled(rgba[c]);
        }
    return out;
}

// The largest difference of a channel of two pictures, premultiplied; -1 when their sizes
// differ.
int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage pa = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    int most = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const uchar* ra = pa.constScanLine(y);
        const uchar* rb = pb.constScanLine(y);
        for (int i = 0; i < pa.width() * 4; ++i)
            most = std::max(most, std::abs(ra[i] - rb[i]));
    }
    return most;
}

QImage drawnAtFullSize(Graphic& graphic) {
    QImage canvas(graphic.Width(), graphic.Height(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    graphic.Draw(painter, canvas.rect());
    return canvas;
}

class Suites : public ::testing::Test {
protected:
    void SetUp() override {
        ORBELIN_SKIP_WITHOUT_CORPUS();
        test::EnsureApp();
        RegisterBuiltinFormats();
    }

    // Opens path as the view does and compares it with reference at 100 % and fitted.
    void expectShowsAs(const QString& path, const QImage& reference, int tolerance = 1) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(reference.isNull()) << "no reference";
        PictureContainer picture;
        picture.LoadFromFile(path);
        auto* g = dynamic_cast<BackgroundGraphic*>(picture.graphic());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(QSize(g->Width(), g->Height()), reference.size());
        g->DecodeNow();
        ASSERT_NE(g->Raster(), nullptr);
        EXPECT_LE(maxDifference(*g->Raster(), reference), tolerance) << "decoded";
        EXPECT_LE(maxDifference(drawnAtFullSize(*g), reference), tolerance) << "at 100 %";
        const QSize fitted = (reference.size() / 3).expandedTo(QSize(1, 1));
        EXPECT_LE(maxDifference(
                      shrinkByArea(*g->Raster(), fitted),
                      shrinkByArea(reference.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                   fitted)),
                  tolerance)
            << "fitted";
    }
};

TEST_F(Suites, EveryPngSuiteFileShowsAsLibpngReadsIt) {
    const QDir dir(kCorpus + "/png/libpng/contrib/pngsuite");
    const QStringList files = dir.entryList({"*.png"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 60);
    for (const QString& name : files)
        expectShowsAs(dir.filePath(name), libpngReference(dir.filePath(name)));
}

// A monochrome picture from avifdec's raw samples (y4m) of path, its range applied by H.273;
// null when avifdec gives colour samples.
QImage monochromeSamples(const QString& path, const QTemporaryDir& dir) {
    const QString out = dir.filePath("reference.y4m");
    run("avifdec", {"--no-strict", path, out});
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray y4m = file.readAll();
    const QList<QByteArray> header = y4m.left(y4m.indexOf('\n')).split(' ');
    int width = 0, height = 0, bits = 0;
    bool limited = false;
    for (const QByteArray& f : header) {
        if (f.startsWith('W')) width = f.mid(1).toInt();
        if (f.startsWith('H')) height = f.mid(1).toInt();
        if (f == "Cmono") bits = 8;
        if (f == "Cmono10") bits = 10;
        if (f == "Cmono12") bits = 12;
        if (f == "XCOLORRANGE=LIMITED") limited = true;
    }
    const qsizetype at = y4m.indexOf("FRAME\n") + 6;
    const int bytesEach = bits > 8 ? 2 : 1;
    if (bits == 0 || at < 6 || y4m.size() - at < qsizetype(width) * height * bytesEach) return {};
    const auto* samples = reinterpret_cast<const uchar*>(y4m.constData()) + at;
    QImage grey(width, height, QImage::Format_RGBX8888);
    const double black = limited ? 16 << (bits - 8) : 0;
    const double range = limited ? 219 << (bits - 8) : (1 << bits) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            const int v = bytesEach == 2 ? samples[2 * i] | samples[2 * i + 1] << 8 : samples[i];
            const int level = int(std::lround(std::clamp((v - black) * 255 / range, 0.0, 255.0)));
            uchar* p = grey.scanLine(y) + 4 * x;
            p[0] = p[1] = p[2] = uchar(level);
            p[3] = 255;
        }
    return grey;
}

// avifdec's picture of path, as stored: 8-bit RGBA from its PNG, or for a monochrome picture
// the samples with their range applied here, since libavif's fast 8-bit monochrome path
// (libyuv) shows limited-range samples as if they were full range. (One file named
// monochrome, hato.profile2.12bpc.yuv422.monochrome.no-cdef.no-restoration, is coded in
// colour.)
QImage libavifReference(const QString& path, const QTemporaryDir& dir) {
    if (path.contains(".monochrome.")) {
        const QImage grey = monochromeSamples(path, dir);
        if (!grey.isNull()) return grey;
    }
    const QString out = dir.filePath("reference.png");
    run("avifdec", {"--depth", "8", "--no-strict", path, out});
    return QImage(out).convertToFormat(QImage::Format_RGBA8888);
}

// Crop (in the stored picture), then quarter turns anticlockwise, then mirror, as MIAF
// orders them; the values are the files' own clap, irot and imir properties.
struct Transform {
    QRect crop;       // empty: none
    int quarters = 0; // irot
    int mirror = -1;  // imir mode: 0 top and bottom exchanged, 1 left and right; -1 none
};

QImage transformed(QImage picture, const Transform& t) {
    if (!t.crop.isEmpty()) picture = picture.copy(t.crop);
    if (t.quarters) picture = picture.transformed(QTransform().rotate(-90 * t.quarters));
    if (t.mirror == 0) picture = picture.mirrored(false, true);
    if (t.mirror == 1) picture = picture.mirrored(true, false);
    return picture;
}

const std::map<QString, Transform>& kimonoTransforms() {
    static const std::map<QString, Transform> t{
        {"kimono.crop.avif", {QRect(272, 39, 385, 330), 0, -1}},
        {"kimono.mirror-horizontal.avif", {QRect(), 0, 1}},
        {"kimono.mirror-vertical.avif", {QRect(), 0, 0}},
        {"kimono.mirror-vertical.rotate270.avif", {QRect(), 1, 0}},
        {"kimono.mirror-vertical.rotate270.crop.avif", {QRect(39, 272, 330, 385), 1, 0}},
        {"kimono.rotate270.avif", {QRect(), 1, -1}},
        {"kimono.rotate90.avif", {QRect(), 3, -1}},
    };
    return t;
}

TEST_F(Suites, EveryLinkUAvifShowsAsLibavifReadsIt) {
    const QDir dir(kCorpus + "/avif/av1-avif/testFiles/Link-U");
    const QStringList files = dir.entryList({"*.avif"}, QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 83);
    QTemporaryDir tmp;
    for (const QString& name : files) {
        const auto t = kimonoTransforms().find(name);
        const Transform turn = t == kimonoTransforms().end() ? Transform() : t->second;
        expectShowsAs(dir.filePath(name),
                      transformed(libavifReference(dir.filePath(name), tmp), turn));
    }
}

// Every turned, mirrored or cropped kimono is coded so that it shows as the plain one (or
// its crop): a wrong order or sense of the operations shows a different picture.
TEST_F(Suites, TurnedAndMirroredKimonosShowAsThePlainOne) {
    const QDir dir(kCorpus + "/avif/av1-avif/testFiles/Link-U");
    QTemporaryDir tmp;
    const QImage plain = libavifReference(dir.filePath("kimono.avif"), tmp);
    for (const auto& [name, t] : kimonoTransforms()) {
        SCOPED_TRACE(name.toStdString());
        PictureContainer picture;
        picture.LoadFromFile(dir.filePath(name));
        auto* g = dynamic_cast<BackgroundGraphic*>(picture.graphic());
        ASSERT_NE(g, nullptr);
        g->DecodeNow();
        const QImage wanted = t.crop.isEmpty() ? plain : plain.copy(QRect(272, 39, 385, 330));
        ASSERT_EQ(g->Raster()->size(), wanted.size());
        EXPECT_LT(test::MeanDifference(g->Raster()->convertToFormat(QImage::Format_RGBX8888),
                                       wanted.convertToFormat(QImage::Format_RGBX8888)),
                  3.0);
    }
}

} // namespace
} // namespace orbelin
