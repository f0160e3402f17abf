// Orientations: what each of the eight does to sizes, rectangles and pixels (the whole picture
// at once and rows as they arrive), and the value an EXIF block stores.
#include "graphics/orientation.h"

#include "support/oriented_pictures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orbelin {
namespace {

using testing::cornerColours;
using testing::cornerPicture;
using testing::exifOrientation;
using testing::uprightCorners;

// Joins a list into one string, so that two corner lists are compared in order as a single value.
QString names(const QStringList& list) {
    return list.join(", ");
}

// The result of UprightImage is checked first against the expected corners and then serves as the
// reference for the other routes: an indexed picture, a 24-bit one, and rows placed singly. The
// picture is not square, so a width and height mixed up cannot go unnoticed.
TEST(Orientation, PicturesSizesAndRowsTurnTheSameWay) {
    const QImage stored = cornerPicture(1); // 2 x 3 pixels, one a cell
    QImage indexed = stored.convertToFormat(QImage::Format_Indexed8);
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        const QSize size = orientation::UprightSize(stored.size(), o);
        // Orientations 5 to 8 swap the sides, so 2 x 3 becomes 3 x 2; 1 to 4 keep them.
        EXPECT_EQ(size, o >= 5 ? QSize(3, 2) : QSize(2, 3));

        const QImage upright = orientation::UprightImage(stored, o);
        ASSERT_EQ(upright.size(), size);
        EXPECT_EQ(upright.format(), stored.format());
        EXPECT_EQ(names(cornerColours(upright)), names(uprightCorners(o)));
        const QImage uprightIndexed = orientation::UprightImage(indexed, o);
        // Comparing two QImages takes their format into account, hence the conversion back before
        // the check.
        EXPECT_EQ(uprightIndexed.convertToFormat(QImage::Format_RGB32), upright)
            << "an indexed picture keeps its colours";
        // Qt's way through a 24-bit layout agrees with ours.
        EXPECT_EQ(orientation::UprightImage(stored.convertToFormat(QImage::Format_RGB888), o)
                      .convertToFormat(QImage::Format_RGB32),
                  upright);

        // Rows placed one at a time as a decode delivers them, and each pixel's rectangle.
        QImage placed(size, QImage::Format_RGB32);
        // A new QImage has undefined content; the fill gives a pixel that the placer misses a
        // fixed value instead of a chance one.
        placed.fill(Qt::black);
        // The placer writes straight into the memory of placed, so that image must stay alive and
        // keep its buffer while rows arrive. The size passed is the stored one, not the upright
        // one, and 4 matches the bytes of an RGB32 pixel.
        const orientation::RowPlacer placer(placed.bits(), placed.bytesPerLine(), stored.size(), 4,
                                            o);
        // Each row is checked right after its own Place call, so its pixels must be in place by
        // then and not only after the last row. With orientation 6, stored (x, y) lands at (2 - y,
        // x): (0, 0) goes to (2, 0), the top right.
        for (int y = 0; y < stored.height(); ++y) {
            placer.Place(stored.constScanLine(y), stored.bytesPerLine(), y, 1);
            for (int x = 0; x < stored.width(); ++x) {
                const QRect at = orientation::UprightRect(QRect(x, y, 1, 1), stored.size(), o);
                ASSERT_EQ(at.size(), QSize(1, 1));
                EXPECT_EQ(placed.pixel(at.topLeft()), stored.pixel(x, y))
                    << "stored (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(placed, upright);
        // QRect keeps inclusive corners, so turning by corners can easily make a height of 0 into
        // 1. The 2 x 0 band must come out as 0 x 2 or stay 2 x 0.
        EXPECT_EQ(orientation::UprightRect(QRect(0, 1, 2, 0), stored.size(), o).size(),
                  o >= 5 ? QSize(0, 2) : QSize(2, 0))
            << "an empty band stays empty";
    }
}

TEST(Orientation, ValuesOutsideOneToEightShowThePictureAsStored) {
    const QImage stored = cornerPicture(1);
    // 0 and 9 lie just outside the range, and 65535 is the largest value that a 16-bit EXIF field
    // can hold.
    for (int o : {0, 9, -1, 65535}) {
        EXPECT_EQ(orientation::UprightImage(stored, o), stored) << o;
        EXPECT_EQ(orientation::UprightSize(stored.size(), o), stored.size()) << o;
    }
}

TEST(Orientation, ExifBlocksGiveTheOrientationOfTheirFirstDirectory) {
    // The offsets used below follow the block's layout: 6 bytes of Exif header, 8 of TIFF header,
    // 2 for the entry count, one 12-byte entry (tag 2, type 2, count 4, value 4) and 4 for the
    // offset of the next directory.
    const QByteArray little = exifOrientation(6);
    struct Case {
        const char* what;
        QByteArray block;
        int wanted;
    };
    std::vector<Case> cases;
    for (int o = 1; o <= 8; ++o) {
        cases.push_back({"Intel order", exifOrientation(o), o});
        cases.push_back({"Motorola order", exifOrientation(o, true), o});
    }
    // The link to the next directory is replaced by 0x1A = 26, counted from the TIFF header: 8 + 2
    // + 12 + 4, exactly where the appended directory starts. Code that followed the link would
    // find 6 there, but the wanted answer is 1.
    QByteArray thumbnailOnly = exifOrientation(6);
    thumbnailOnly[6 + 8 + 2] = char(0x13); // the first directory's tag is now 0x0113
    thumbnailOnly.chop(4);
    thumbnailOnly += QByteArray("\x1A\0\0\0", 4); // a second directory, the thumbnail's
    thumbnailOnly += exifOrientation(6).mid(6 + 8);
    QByteArray directoryBeyondTheEnd = little;
    // This is the low byte of the first directory's offset, which changes from 8 to 112, while
    // only 26 bytes follow the Exif header.
    directoryBeyondTheEnd[6 + 4] = char(0x70);
    QByteArray countZero = little;
    // The low byte of the entry's count, at offset 20, goes from 1 to 0.
    countZero[6 + 8 + 2 + 4] = 0;
    const Case broken[] = {
        {"zero", exifOrientation(0), 1},
        {"nine", exifOrientation(9), 1},
        {"65535", exifOrientation(65535), 1},
        {"a LONG instead of a SHORT", exifOrientation(6, false, 4), 1},
        {"no components", countZero, 1},
        {"only the thumbnail's directory has one", thumbnailOnly, 1},
        {"the directory lies beyond the end", directoryBeyondTheEnd, 1},
        {"cut within the entry", little.left(6 + 8 + 2 + 6), 1},
        {"the TIFF header alone", little.left(6 + 8), 1},
        {"not a TIFF header", QByteArray("Exif\0\0XX*\0\x08\0\0\0", 14) + little.mid(14), 1},
        {"no Exif header", little.mid(6), 1},
        {"empty", QByteArray(), 1},
    };
    cases.insert(cases.end(), std::begin(broken), std::end(broken));
    for (const Case& c : cases) {
        EXPECT_EQ(orientation::FromExif(reinterpret_cast<const unsigned char*>(c.block.constData()),
                                        std::size_t(c.block.size())),
                  c.wanted)
            << c.what << " " << c.block.toHex().toStdString();
    }
}

// Writes seeds for the fuzz target: a choice byte (0x80: inside a JPEG, 0x40: on an 8-bit
// screen, then the reduction) and an EXIF block:
//   graphics_test --gtest_also_run_disabled_tests --gtest_filter='*WriteOrientationFuzzSeeds'
// with ORBELIN_ORIENTATION_SEEDS naming the folder (fuzz/orientation/seeds).
TEST(Orientation, DISABLED_WriteOrientationFuzzSeeds) {
    const QString dir = qEnvironmentVariable("ORBELIN_ORIENTATION_SEEDS");
    if (dir.isEmpty()) GTEST_SKIP() << "ORBELIN_ORIENTATION_SEEDS names no folder";
    const auto write = [&](const QString& name, char choice, const QByteArray& block) {
        // QDir::filePath only joins the names and opening a file creates no folder, so the folder
        // must exist already. A failed ASSERT leaves just this lambda; the test goes on to the
        // next seed.
        QFile f(QDir(dir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(choice + block);
    };
    for (int o = 1; o <= 8; ++o) {
        // Even orientations are in Motorola order here and odd ones in the JPEG seeds, so the two
        // sets together hold each orientation in both byte orders.
        write(QStringLiteral("block-%1").arg(o), 0x00, exifOrientation(o, o % 2 == 0));
        // For o = 5 the choice byte is 0x80 | 0x40 | 1 = 0xC1, for o = 6 it is 0x80 | 2 = 0x82.
        write(QStringLiteral("jpeg-%1").arg(o), char(0x80 | ((o & 1) << 6) | (o & 3)),
              exifOrientation(o, o % 2 == 1));
    }
    // Here both directories carry an orientation, 3 in the first and 6 in the linked second.
    QByteArray twoDirectories = exifOrientation(3);
    twoDirectories.chop(4);
    twoDirectories += QByteArray("\x1A\0\0\0", 4) + exifOrientation(6).mid(6 + 8);
    write("jpeg-two-directories", char(0x81), twoDirectories);
    write("block-long", 0x00, exifOrientation(6, false, 4));
}

} // namespace
} // namespace orbelin
