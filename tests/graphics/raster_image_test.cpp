// Bitmaps and icons through Qt's readers: pixels, the icon entry shown, errors and sizes.
#include "graphics/graphics_support.h"
#include "graphics/raster_image.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace orbelin {
namespace {

// Appends the low byte first, because BMP and ICO fields are little-endian whatever the host's
// byte order.
void put16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Writes the low 32 bits, lowest byte first: 40 becomes 28 00 00 00 in hex. The 64-bit parameter
// takes opaque colours such as 0xFFFF0000, which would not fit a signed 32-bit one.
void put32(QByteArray& b, qint64 v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// BITMAPINFOHEADER: size 40, width, height, 1 plane, bit count, no compression, image size 0,
// resolution 0 x 0, colours used 0, important 0.
QByteArray InfoHeader(int width, int height, int bits) {
    QByteArray b;
    put32(b, 40);
    put32(b, width);
    put32(b, height);
    put16(b, 1);
    put16(b, bits);
    // These six fields bring the header to the 40 bytes it declares: 16 written above and 24 here.
    for (int i = 0; i < 6; ++i)
        put32(b, 0);
    return b;
}

// A 24-bit bottom-up BMP file whose pixels are colour(x, y) (top-down coordinates).
QByteArray Bmp24(int width, int height, const std::function<QRgb(int, int)>& colour) {
    // Each BMP row is padded to a multiple of 4 bytes: a width of 2 has 6 colour bytes and a
    // stride of 8, a width of 3 has 9 and a stride of 12.
    const int stride = (width * 3 + 3) & ~3;
    QByteArray file("BM");
    put32(file, 14 + 40 + stride * height); // file size
    put32(file, 0);                         // reserved
    put32(file, 14 + 40);                   // pixel data offset
    file += InfoHeader(width, height, 24);
    // A positive height in the header means that the bottom row is stored first, so y runs
    // downwards to 0 while colour still gets top-down coordinates.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            // The format stores a pixel as blue, green, red.
            row.append(char(qBlue(c)));
            row.append(char(qGreen(c)));
            row.append(char(qRed(c)));
        }
        // Pads the row with zeros to the stride, on which the file size above also relies.
        row.resize(stride, '\0');
        file += row;
    }
    return file;
}

// An icon file of 32-bit entries, each one colour and fully opaque.
QByteArray Icon(const std::vector<std::pair<int, QRgb>>& entries) {
    // The directory and the image data grow side by side and are joined at the end, so the offsets
    // must already count the whole directory.
    QByteArray dir, data;
    put16(dir, 0); // reserved
    put16(dir, 1); // type: icon
    put16(dir, int(entries.size()));
    // The first image follows the 6-byte header and one 16-byte entry per image, so with two
    // entries it starts at 38.
    int offset = 6 + 16 * int(entries.size());
    for (const auto& [side, colour] : entries) {
        QByteArray dib = InfoHeader(side, 2 * side, 32); // the height counts the AND mask too
        for (int i = 0; i < side * side; ++i)
            put32(dib, qint64(colour | 0xFF000000u));
        // The mask has one bit a pixel, with rows padded to 32 bits: side 16 takes 4 x 16 = 64
        // bytes, side 48 takes 8 x 48 = 384.
        dib += QByteArray(((side + 31) / 32) * 4 * side, '\0'); // AND mask: all shown
        // The side is stored in a single byte, so larger sides than the 48 used here are limited
        // by that field.
        dir.append(char(side));
        dir.append(char(side));
        dir.append('\0'); // colour count
        dir.append('\0'); // reserved
        put16(dir, 1);    // planes
        put16(dir, 32);   // bit count
        put32(dir, dib.size());
        put32(dir, offset);
        // Moves on to where the next image will begin. A 16-pixel entry takes 40 + 1024 + 64 =
        // 1128 bytes, so a second one starts at 38 + 1128 = 1166.
        offset += int(dib.size());
        data += dib;
    }
    return dir + data;
}

class RasterImage : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureApp(); }
};

TEST_F(RasterImage, BitmapPixelsAndDrawing) {
    BmpGraphic bmp;
    // Red depends on x and green on y, so a flipped picture or swapped channels would change the
    // pixels compared below.
    bmp.LoadFromData(Bmp24(3, 2, [](int x, int y) { return qRgb(x * 100, y * 200, 7); }));
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(bmp.Height(), 2);
    // An ASSERT, because the loop below dereferences the pointer.
    ASSERT_NE(bmp.Raster(), nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(bmp.Raster()->pixel(x, y) & 0xFFFFFFu, qRgb(x * 100, y * 200, 7) & 0xFFFFFFu)
                << x << "," << y;

    QImage canvas(6, 4, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    bmp.Draw(painter, canvas.rect()); // twice the size
    // Ends the painting before the canvas is read.
    painter.end();
    // At twice the size, canvas pixel (5, 3) belongs to bitmap pixel (2, 1), whose colour is (200,
    // 200, 7).
    EXPECT_EQ(canvas.pixel(5, 3) & 0xFFFFFFu, qRgb(200, 200, 7) & 0xFFFFFFu);
}

TEST_F(RasterImage, IconShowsTheLargestEntryAndTheFirstOfTies) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, QRgb>> entries;
        int side;
        QRgb colour;
    };
    // The larger entry comes once second and once first, so picking by position alone fails one of
    // the two. In the tie only the colour tells the entries apart.
    const Case cases[] = {
        {"larger second", {{16, qRgb(255, 0, 0)}, {32, qRgb(0, 0, 255)}}, 32, qRgb(0, 0, 255)},
        {"larger first", {{48, qRgb(0, 255, 0)}, {16, qRgb(255, 0, 0)}}, 48, qRgb(0, 255, 0)},
        {"tie", {{16, qRgb(255, 0, 0)}, {16, qRgb(0, 0, 255)}}, 16, qRgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IcoGraphic icon;
        icon.LoadFromData(Icon(c.entries));
        EXPECT_EQ(icon.Width(), c.side);
        EXPECT_EQ(icon.Height(), c.side);
        ASSERT_NE(icon.Raster(), nullptr);
        EXPECT_EQ(icon.Raster()->pixel(1, 1), c.colour | 0xFF000000u);
    }
}

TEST_F(RasterImage, BadFilesRaiseTheReadersError) {
    QByteArray huge = Bmp24(2, 2, [](int, int) { return qRgb(0, 0, 0); });
    // The width lies at 18, after the 14-byte file header and the 4-byte size field, and the
    // height follows at 22. The data still hold just 2 x 2 pixels.
    qToLittleEndian<qint32>(65535, huge.data() + 18);
    qToLittleEndian<qint32>(65535, huge.data() + 22);
    struct Case {
        const char* name;
        bool icon;
        QByteArray bytes;
        const char* message; // empty: any text (the reader's)
        bool wrongFormat;    // raised as WrongFormatError: the data start as no such file
    };
    // The flag turns on how the data begin. The bitmap cut to 20 bytes ends 6 bytes into its info
    // header but still starts with "BM", and the icon without entries has a complete icon header,
    // so neither counts as a wrong format.
    const Case cases[] = {
        {"no bytes", false, QByteArray(), "", true},
        {"not a bitmap", false, QByteArray("hello, world, this is text"), "", true},
        {"bitmap header cut", false, Bmp24(4, 4, [](int, int) { return 0u; }).left(20), "", false},
        {"65535 x 65535 bitmap with 4 pixels", false, huge, "", false},
        {"icon without entries", true, QByteArray("\0\0\1\0\0\0", 6), "", false},
        {"a bitmap as an icon", true, Bmp24(4, 4, [](int, int) { return 0u; }), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Graphic> g;
        if (c.icon)
            g = std::make_unique<IcoGraphic>();
        else
            g = std::make_unique<BmpGraphic>();
        try {
            g->LoadFromData(c.bytes);
            ADD_FAILURE() << "loaded " << g->Width() << "x" << g->Height();
        } catch (const PictureError& e) {
            // Each failure must carry some text, even where the wording is left to the reader.
            EXPECT_STRNE(e.what(), "");
            EXPECT_EQ(dynamic_cast<const WrongFormatError*>(&e) != nullptr, c.wrongFormat);
            if (*c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        // A failed load must leave the graphic empty, with no raster that a caller could take for
        // a picture.
        EXPECT_TRUE(g->Empty());
        EXPECT_EQ(g->Raster(), nullptr);
    }
}

// Qt widens what it reads (a 24-bit bitmap comes out 32-bit); the depth is the file's.
TEST_F(RasterImage, BitsPerPixelAreTheFilesOwn) {
    // Qt writes as few bits as the colour table needs.
    QImage indexed(4, 4, QImage::Format_Indexed8);
    // Two colours in an Indexed8 image are expected to give a 4-bit file, not a 1-bit one; the
    // 1-bit case comes from the Mono image below.
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    indexed.fill(1);
    QImage indexed256 = indexed;
    QVector<QRgb> greys;
    for (int i = 0; i < 256; ++i)
        greys << qRgb(i, i, i);
    // The copy keeps its pixel indices and only gets a longer table, whose 256 colours need the
    // full 8 bits.
    indexed256.setColorTable(greys);
    QImage mono(4, 4, QImage::Format_Mono);
    mono.fill(1);
    // Encodes in memory: the buffer writes directly into bytes, which is then returned as a
    // complete BMP file.
    auto bmp = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    };
    struct Case {
        const char* name;
        bool icon;
        QByteArray bytes;
        int bits;
    } const cases[] = {
        {"24-bit bitmap", false, Bmp24(4, 4, [](int, int) { return 0u; }), 24},
        {"8-bit bitmap", false, bmp(indexed256), 8},
        {"4-bit bitmap", false, bmp(indexed), 4},
        {"1-bit bitmap", false, bmp(mono), 1},
        {"32-bit icon", true, Icon({{16, qRgb(1, 2, 3)}}), 32},
    };
    for (const Case& c : cases) {
        std::unique_ptr<RasterGraphic> g;
        if (c.icon)
            g = std::make_unique<IcoGraphic>();
        else
            g = std::make_unique<BmpGraphic>();
        // No exception is expected here; one thrown by the load would fail the test.
        g->LoadFromData(c.bytes);
        EXPECT_EQ(g->BitsPerPixel(), c.bits) << c.name;
    }
}

} // namespace
} // namespace orbelin
