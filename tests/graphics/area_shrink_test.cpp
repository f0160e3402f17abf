// Shrinking by area against a plain double-precision reference: sizes that divide and sizes
// that do not, alpha, indexed rows, rows given bottom-up, and the banded whole-picture path.
#include "graphics/area_shrink.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orbelin {
namespace {

// The mean of the source area each target pixel covers, premultiplied, exactly.
QImage referenceShrink(const QImage& source, QSize target) {
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double sx = double(src.width()) / target.width();
    const double sy = double(src.height()) / target.height();
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    for (int ty = 0; ty < target.height(); ++ty) {
        for (int tx = 0; tx < target.width(); ++tx) {
            double sum[4] = {0, 0, 0, 0};
            const double x0 = tx * sx, x1 = (tx + 1) * sx, y0 = ty * sy, y1 = (ty + 1) * sy;
            for (int y = int(y0); y < int(std::ceil(y1)); ++y) {
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
                for (int x = int(x0); x < int(std::ceil(x1)); ++x) {
                    const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    sum[0] += w * qRed(line[x]);
                    sum[1] += w * qGreen(line[x]);
                    sum[2] += w * qBlue(line[x]);
                    sum[3] += w * qAlpha(line[x]);
                }
            }
            const double area = sx * sy;
            out.setPixel(tx, ty,
                         qRgba(int(std::lround(sum[0] / area)), int(std::lround(sum[1] / area)),
                               int(std::lround(sum[2] / area)), int(std::lround(sum[3] / area))));
        }
    }
    return out;
}

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y), q = pb.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

QImage noise(QSize size, QImage::Format format, quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const quint32 v = random.generate();
            // Smooth areas with hard edges, as photos and drawings have.
            const int r = (x * 7 + y * 3) % 256, g = ((x / 5) * 40) % 256;
            image.setPixel(x, y, qRgba(r, g, int(v & 0xff), int(128 + (v >> 8) % 128)));
        }
    return image.convertToFormat(format);
}

struct Case {
    QSize source, target;
    QImage::Format format;
};

TEST(AreaShrink, MatchesTheReferenceOnEvenAndUnevenSizes) {
    const Case cases[] = {
        {{8, 6}, {4, 3}, QImage::Format_RGB32},         // exact halves
        {{10, 7}, {3, 2}, QImage::Format_RGB32},        // nothing divides
        {{97, 61}, {13, 60}, QImage::Format_RGB32},     // one side barely shrinks
        {{50, 40}, {50, 40}, QImage::Format_RGB32},     // no shrink at all
        {{33, 17}, {1, 1}, QImage::Format_RGB32},       // everything into one pixel
        {{31, 29}, {7, 11}, QImage::Format_ARGB32},     // alpha
        {{64, 48}, {20, 15}, QImage::Format_RGB888},    // read through row conversion
        {{45, 30}, {16, 9}, QImage::Format_Grayscale8}, // likewise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 to %3x%4 format %5")
                         .arg(c.source.width())
                         .arg(c.source.height())
                         .arg(c.target.width())
                         .arg(c.target.height())
                         .arg(int(c.format))
                         .toStdString());
        const QImage source = noise(c.source, c.format, 7);
        const QImage shrunk = shrinkByArea(source, c.target);
        ASSERT_EQ(shrunk.size(), c.target);
        EXPECT_EQ(shrunk.hasAlphaChannel(), source.hasAlphaChannel());
        EXPECT_LE(largestDifference(shrunk, referenceShrink(source, c.target)), 1);
    }
}

TEST(AreaShrink, IndexedRowsAndBottomUpRowsGiveTheSamePicture) {
    QImage indexed(37, 23, QImage::Format_Indexed8);
    QVector<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.append(qRgb(i, 255 - i, (i * 37) % 256));
    indexed.setColorTable(colours);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.setPixel(x, y, uint((x * 11 + y * 5) % 256));
    const QSize target(9, 7);
    const QImage reference = referenceShrink(indexed, target);
    EXPECT_LE(largestDifference(shrinkByArea(indexed, target), reference), 1);

    // The rows of a 32-bit copy fed from the last to the first, as a BMP stores them.
    const QImage rgb = indexed.convertToFormat(QImage::Format_RGB32);
    AreaShrinker bottomUp(rgb.size(), target, false);
    for (int y = rgb.height() - 1; y >= 0; --y)
        bottomUp.addRow(y, reinterpret_cast<const QRgb*>(rgb.constScanLine(y)));
    EXPECT_LE(largestDifference(bottomUp.take(), reference), 1);
}

TEST(AreaShrink, BandsOnSeveralThreadsMeetWithoutSeams) {
    // Large enough to be split into bands; the seams fall inside target rows.
    const QImage source = noise({1500, 1001}, QImage::Format_RGB32, 3);
    const QSize target(333, 217);
    AreaShrinker whole(source.size(), target, false);
    for (int y = 0; y < source.height(); ++y)
        whole.addRow(y, reinterpret_cast<const QRgb*>(source.constScanLine(y)));
    EXPECT_EQ(shrinkByArea(source, target), whole.take());
}

TEST(AreaShrink, RowsThatNeverCameStayBlack) {
    const QImage source = noise({20, 20}, QImage::Format_RGB32, 5);
    AreaShrinker shrinker(source.size(), {5, 5}, false);
    for (int y = 0; y < 8; ++y)
        shrinker.addRow(y, reinterpret_cast<const QRgb*>(source.constScanLine(y)));
    shrinker.addRow(-1, nullptr); // out of range rows are ignored
    shrinker.addRow(20, nullptr);
    const QImage shrunk = shrinker.take();
    EXPECT_NE(shrunk.pixel(2, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shrunk.pixel(2, 4), qRgb(0, 0, 0));
}

} // namespace
} // namespace orbelin
