// Our TGA reader over every kind writers produce: colour-mapped, true-colour and grey, raw
// and run-length encoded, stored from the bottom or the top, with and without the version 2
// footer. Each file is written here from a known picture and must read back as that picture.
#include "graphics/tga_reader.h"
#include "graphics_support.h"
#include "support/test_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace orbelin;

namespace {

// A table of kinds drives a small TGA writer, encode(), which turns the known picture from
// picture() into the bytes of a file. The reader's header and pixels are then compared with that
// picture, pixel for pixel and without tolerance. This works because the picture is small enough
// for one-byte sizes and its colours survive the depths they are stored at. Files that must fail
// start as good ones and have single bytes changed, and the last test takes the way through
// PictureContainer.
struct Kind {
    const char* name;
    int type;      // 1 to 3, 9 to 11
    int depth;     // bits a pixel as stored
    int mapBits;   // a map entry's bits; 0 without a map
    bool fromTop;  // rows stored from the top
    bool footer;   // the version 2 footer
    int alphaBits; // the descriptor's attribute bits
};

// Low byte first, as TGA stores its numbers; v must lie between 0 and 65535.
void put16(QByteArray& b, int v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

// A stored colour of the given bits, as the reader takes it in.
QByteArray stored(QRgb c, int bits) {
    // At 15 and 16 bits each channel keeps its upper five bits, red highest, and the top bit stays
    // 0. So 132 becomes 16, which widens back to 16 * 8 + 16 / 4 = 132. The deeper kinds store
    // blue, green, red, and alpha only at 32 bits.
    QByteArray b;
    if (bits == 15 || bits == 16)
        put16(b, ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3));
    else {
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (bits == 32) b.append(char(qAlpha(c)));
    }
    return b;
}

// The picture written as the kind says; runs of a run-length file cross the rows' ends.
QByteArray encode(const QImage& picture, const Kind& k) {
    std::vector<QRgb> palette;
    std::map<QRgb, int> index;
    // One entry a pixel, as its stored bytes in file order, so that the raw and the run-length
    // branch below work alike for every depth.
    std::vector<QByteArray> pixels;
    for (int row = 0; row < picture.height(); ++row) {
        // From the bottom, the first row stored is the picture's last: of three rows, row 0 in the
        // file is y = 2.
        const int y = k.fromTop ? row : picture.height() - 1 - row;
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            // Run-length types are the raw ones plus 8, so the low three bits give the kind of
            // picture: 9, 10 and 11 become 1, 2 and 3.
            const int base = k.type & 7;
            if (base == 1) {
                if (!index.count(c)) {
                    index[c] = int(palette.size());
                    palette.push_back(c);
                }
                pixels.push_back(QByteArray(1, char(index[c] + 2))); // the map starts at 2
            } else if (base == 3) {
                QByteArray g(1, char(qRed(c)));
                if (k.depth == 16) g.append(char(qAlpha(c)));
                pixels.push_back(g);
            } else {
                pixels.push_back(stored(c, k.depth));
            }
        }
    }
    // Fields left alone stay zero. Only the low bytes of the sizes and of the map's length are
    // written below, so each must fit in one byte.
    QByteArray f(18, '\0');
    f[0] = 3; // an identification of three bytes
    f[1] = k.mapBits ? 1 : 0;
    f[2] = char(k.type);
    if (k.mapBits) {
        // The first index of the map is 2 and entries 0 and 1 are not stored, so a reader has to
        // subtract this start from each index.
        f[3] = 2;
        f[5] = char(palette.size());
        f[7] = char(k.mapBits);
    }
    f[12] = char(picture.width());
    f[14] = char(picture.height());
    f[16] = char(k.depth);
    // 0x20 marks rows stored from the top; the low bits count the alpha bits.
    f[17] = char((k.fromTop ? 0x20 : 0) | k.alphaBits);
    // The identification sits between header and map, so a reader that does not skip its three
    // bytes takes in everything after it shifted.
    f.append("id!");
    for (QRgb c : palette)
        f.append(stored(c, k.mapBits));
    if (k.type < 9) {
        for (const QByteArray& p : pixels)
            f.append(p);
    } else {
        for (std::size_t i = 0; i < pixels.size();) {
            // A run packet holds at most 128 equal pixels: a byte with the top bit set and the
            // count less one, then the pixel once. Stored from the top, the picture begins with
            // 0x81 for two pixels, 0x01 for two raw ones, and 0x84 for five that cross into the
            // second row.
            std::size_t same = 1;
            while (i + same < pixels.size() && same < 128 && pixels[i + same] == pixels[i])
                ++same;
            if (same > 1) {
                f.append(char(0x80 | (same - 1))).append(pixels[i]);
                i += same;
                continue;
            }
            // A raw packet ends before two equal pixels, so that they can start a run. It holds at
            // least one pixel, which keeps the loop moving.
            std::size_t raw = 1;
            while (i + raw < pixels.size() && raw < 128 &&
                   !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1]))
                ++raw;
            f.append(char(raw - 1));
            for (std::size_t j = 0; j < raw; ++j)
                f.append(pixels[i + j]);
            i += raw;
        }
    }
    // Two empty offsets of four bytes, then the signature. Its length of 18 takes in the closing
    // zero byte, for 26 bytes in all.
    if (k.footer) f += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    return f;
}

// 7 x 3, runs of one colour crossing the rows' ends, channels 0, 132 and 255 so that
// 15 and 16 bits keep them exactly.
QImage picture(bool grey, bool alpha) {
    const QRgb colours[] = {qRgba(255, 0, 0, 255), qRgba(0, 132, 255, 128), qRgba(132, 132, 132, 0),
                            qRgba(255, 255, 255, 255)};
    // 40 would come back from five bits as 41, but grey is stored with eight, so it may stand
    // here.
    const QRgb greys[] = {qRgba(0, 0, 0, 255), qRgba(132, 132, 132, 128), qRgba(255, 255, 255, 0),
                          qRgba(40, 40, 40, 255)};
    QImage img(7, 3, QImage::Format_ARGB32);
    const int order[] = {0, 0, 1, 2, 3, 3, 3, 3, 3, 1, 0, 2, 2, 2, 1, 1, 0, 3, 2, 1, 0};
    for (int i = 0; i < 21; ++i) {
        QRgb c = (grey ? greys : colours)[order[i]];
        // qRgb sets alpha to 255, which is what an opaque picture gives back when it is converted
        // to ARGB32.
        if (!alpha) c = qRgb(qRed(c), qGreen(c), qBlue(c));
        img.setPixel(i % 7, i / 7, c);
    }
    return img;
}

TEST(TgaReader, EveryKindReadsAsThePictureItHolds) {
    const Kind kinds[] = {
        {"colour-mapped, 24-bit map, bottom-up, no footer", 1, 8, 24, false, false, 0},
        {"colour-mapped, 32-bit map with alpha, top-down", 1, 8, 32, true, true, 8},
        {"colour-mapped, 16-bit map, RLE", 9, 8, 16, false, false, 0},
        {"colour-mapped, 15-bit map, RLE, top-down", 9, 8, 15, true, true, 0},
        {"true colour 24, bottom-up, no footer", 2, 24, 0, false, false, 0},
        {"true colour 24, top-down, footer", 2, 24, 0, true, true, 0},
        {"true colour 32 with alpha, bottom-up", 2, 32, 0, false, false, 8},
        {"true colour 32 without alpha bits", 2, 32, 0, true, false, 0},
        {"true colour 16", 2, 16, 0, false, false, 0},
        {"true colour 15, top-down", 2, 15, 0, true, false, 0},
        {"true colour 24, RLE, bottom-up", 10, 24, 0, false, false, 0},
        {"true colour 32, RLE with alpha, top-down", 10, 32, 0, true, true, 8},
        {"true colour 16, RLE", 10, 16, 0, false, false, 0},
        {"grey 8, bottom-up", 3, 8, 0, false, false, 0},
        {"grey 8, RLE, top-down", 11, 8, 0, true, true, 0},
        {"grey 16 with alpha", 3, 16, 0, false, false, 8},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const bool grey = (k.type & 7) == 3;
        // The descriptor decides, not the depth: the kind with 32 bits and no alpha bits must read
        // back without an alpha channel.
        const bool alpha = k.alphaBits > 0;
        const QImage source = picture(grey, alpha);
        const QByteArray bytes = encode(source, k);
        const TgaHeader header = ReadTgaHeader(bytes);
        EXPECT_EQ(QSize(header.width, header.height), source.size());
        EXPECT_EQ(header.pixelDepth, k.depth);
        EXPECT_EQ(header.alpha, alpha);
        const QImage read = DecodeTga(bytes);
        // Stops here on a wrong size, since the loop below would ask for pixels outside the
        // picture.
        ASSERT_EQ(read.size(), source.size());
        EXPECT_EQ(read.hasAlphaChannel(), alpha);
        const QImage argb = read.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                EXPECT_EQ(argb.pixel(x, y), source.pixel(x, y)) << "at " << x << "," << y;
    }
}

TEST(TgaReader, BadFilesAreRefusedWithAPictureError) {
    const Kind plain{"", 2, 24, 0, false, false, 0};
    const QByteArray good = encode(picture(false, false), plain);
    QByteArray huge = good;
    // Both bytes of width and height, so 65535 each, while the data stay those of 21 pixels.
    huge[12] = huge[13] = huge[14] = huge[15] = char(0xFF);
    QByteArray noType = good;
    noType[2] = 0;
    QByteArray depth = good;
    depth[16] = 12;
    QByteArray badIndex = encode(picture(false, false), {"", 1, 8, 24, false, false, 0});
    // Without a footer and run-length coding, the last byte is the last pixel's index. Four
    // colours starting at 2 reach up to 5, so 200 is outside.
    badIndex[badIndex.size() - 1] = char(200); // an index past the map's end
    const struct {
        const char* what;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"empty", QByteArray(), "Invalid TGA file: the header is short"},
        {"too large, refused at the header", huge, "Picture too large (65535 x 65535 pixels)"},
        {"no picture type", noType, "Invalid TGA file: unknown picture type"},
        {"a depth no writer uses", depth, "Invalid TGA file: unsupported pixel depth"},
        {"cut short", good.left(good.size() - 2), "The TGA picture data end early"},
        {"an index outside its map", badIndex, "Invalid TGA file: a colour outside its map"},
    };
    for (const auto& c : cases) {
        try {
            DecodeTga(c.bytes);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": read";
        } catch (const PictureError& e) {
            EXPECT_STREQ(e.what(), c.error) << c.what;
        }
    }
}

TEST(TgaReader, TheGraphicReportsTheStoredDepthAndDecodesOnAWorker) {
    test::EnsureApp();
    RegisterBuiltinFormats();
    QTemporaryDir dir;
    const QString path = orbelin::testing::writeFile(
        dir.path(), "plain.tga", encode(picture(false, false), {"", 2, 24, 0, false, false, 0}));
    PictureContainer container;
    container.LoadFromFile(path);
    auto* g = dynamic_cast<TgaGraphic*>(container.graphic());
    ASSERT_NE(g, nullptr);
    // Asked before decoding, so the depth has to be known from loading alone.
    EXPECT_EQ(g->BitsPerPixel(), 24);
    g->DecodeNow();
    ASSERT_NE(g->Raster(), nullptr);
    EXPECT_EQ(test::FirstDifference(g->Raster()->convertToFormat(QImage::Format_ARGB32),
                                    picture(false, false)),
              "");
}

} // namespace
