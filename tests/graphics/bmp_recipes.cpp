/*
 * Builds BMP files byte by byte from a short description and compares images pixel by pixel.
 * MakeBmp gathers the info header, the masks and table, and the pixels separately, then writes the
 * file header, which needs their sizes. The stored values depend only on the seed, row number,
 * width, depth and table size, so two recipes that differ just in header or coding hold the same
 * picture, and the reader tests rely on that. MakeV5Bmp is a second path that starts from a real
 * image and adds colour-space fields and a profile. Recipes are taken as given: header, depth and
 * coding have to fit together.
 */
#include "graphics/bmp_recipes.h"

#include <QList>
#include <QtEndian>

#include <cstdio>

namespace orbelin::test {
namespace {

// Appends the low 16 bits with the low byte first; higher bits are dropped.
void put16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The number of entries really written, 0 above 8 bits. The table writer and the pixel generator
// both use it, so generated indices stay inside even a shortened table.
int tableSize(const BmpRecipe& r) {
    if (r.bits > 8) return 0;
    return r.colours ? r.colours : 1 << r.bits;
}

// Packs a row of indices or values as the file stores it, padded to 4 bytes.
QByteArray packRow(const BmpRecipe& r, const std::vector<std::uint32_t>& row) {
    QByteArray b;
    // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
    // 4 words, so 16 bytes for 15 bytes of pixels.
    const int stride = (r.width * r.bits + 31) / 32 * 4;
    if (r.bits < 8) {
        b.fill('\0', stride);
        const int perByte = 8 / r.bits;
        for (int x = 0; x < r.width; ++x) {
            // The leftmost pixel takes the highest bits of its byte. At 4 bits x = 0 shifts by 4
            // and x = 1 by 0; at 1 bit x = 10 lands in byte 1 with a shift of 5. The bytes start
            // as zero because values are ORed in.
            const int shift = 8 - r.bits * (x % perByte + 1);
            b[x / perByte] = char(uchar(b[x / perByte]) | row[std::size_t(x)] << shift);
        }
        return b;
    }
    for (const std::uint32_t v : row)
        for (int i = 0; i < r.bits / 8; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    b.resize(stride, '\0');
    return b;
}

// RLE: constant stretches of 3 or more as encoded runs, the rest as literal runs (or single
// encoded pixels when fewer than 3), an end of line after each row and an end of picture.
QByteArray encodeRle(const BmpRecipe& r) {
    const bool four = r.bits == 4;
    QByteArray out;
    std::vector<std::uint32_t> literal;
    const auto flush = [&] {
        // A literal run is a 0 byte followed by its length, but lengths 0, 1 and 2 there mean end
        // of line, end of picture and delta. One or two pixels must therefore go out as encoded
        // runs of length 1.
        if (literal.size() >= 3) {
            out.append('\0');
            out.append(char(literal.size()));
            QByteArray bytes;
            for (std::size_t i = 0; i < literal.size(); ++i) {
                if (!four)
                    bytes.append(char(literal[i]));
                else if (i % 2 == 0)
                    bytes.append(char(literal[i] << 4));
                else
                    bytes[bytes.size() - 1] = char(uchar(bytes.back()) | literal[i]);
            }
            // Literal data are padded to an even number of bytes: five 4-bit pixels take 3 bytes
            // and get a fourth.
            if (bytes.size() % 2) bytes.append('\0');
            out += bytes;
        } else {
            for (const std::uint32_t v : literal) {
                out.append('\1');
                out.append(char(four ? v << 4 : v));
            }
        }
        literal.clear();
    };
    for (int row = 0; row < r.height; ++row) {
        const std::vector<std::uint32_t> v = RecipeRow(r, row);
        // The loop moves on by whole stretches. A row A A A B C becomes 03 A, then 01 B and 01 C,
        // since two leftover pixels are too few for a literal run.
        for (std::size_t x = 0; x < v.size();) {
            std::size_t run = 1;
            // The length is stored in one byte, so longer stretches are split at 255.
            while (x + run < v.size() && v[x + run] == v[x] && run < 255)
                ++run;
            if (run >= 3) {
                // Pending literals lie to the left of this run and have to be written before it.
                flush();
                out.append(char(run));
                // At 4 bits a run alternates between the two halves of its byte, so both must hold
                // the same index to give one colour.
                out.append(char(four ? v[x] << 4 | v[x] : v[x]));
            } else {
                for (std::size_t i = 0; i < run; ++i) {
                    literal.push_back(v[x]);
                    // Flushing at 254 keeps the literal length within its single byte.
                    if (literal.size() == 254) flush();
                }
            }
            x += run;
        }
        // Literals left at the end of the row must come before its end marker, or they would be
        // drawn in the next row.
        flush();
        out.append('\0');
        out.append(row + 1 == r.height ? '\1' : '\0');
    }
    return out;
}

} // namespace

std::string BmpRecipe::Name() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%dx%d %d-bit coding %u header %d%s masks %x/%x/%x/%x colours %d", width, height,
                  bits, coding, headerSize, topDown ? " top-down" : "", masks[0], masks[1],
                  masks[2], masks[3], colours);
    return text;
}

std::vector<std::uint32_t> RecipeRow(const BmpRecipe& r, int row) {
    std::vector<std::uint32_t> v(std::size_t(r.width));
    // A state of 0 would make the shifts below yield 0 for ever; the added 1 keeps seed 0 with row
    // 0 from starting there. The products may wrap, which is well defined for unsigned values.
    std::uint32_t state = r.seed * 2654435761u + std::uint32_t(row) * 40503u + 1;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const std::uint32_t count = std::uint32_t(tableSize(r));
    for (int x = 0; x < r.width; ++x) {
        // Every few pixels repeat the one before, so runs occur.
        if (x > 0 && next() % 3 == 0) {
            v[std::size_t(x)] = v[std::size_t(x) - 1];
            continue;
        }
        const std::uint32_t n = next();
        // Indices are reduced to the table size. 32 bits has its own branch because shifting 1u by
        // 32 is undefined; 16 and 24 bits mask off what would not fit.
        if (r.bits <= 8)
            v[std::size_t(x)] = n % count;
        else if (r.bits == 32)
            v[std::size_t(x)] = n;
        else
            v[std::size_t(x)] = n & ((1u << r.bits) - 1);
    }
    return v;
}

QByteArray MakeBmp(const BmpRecipe& r) {
    QByteArray info;
    // The 12-byte header has 16-bit sizes and no fields for coding, row order or colour count, so
    // those parts of a recipe have no effect on it.
    const bool core = r.headerSize == 12;
    put32(info, std::uint32_t(r.headerSize));
    if (core) {
        put16(info, std::uint32_t(r.width));
        put16(info, std::uint32_t(r.height));
        put16(info, 1);
        put16(info, std::uint32_t(r.bits));
    } else {
        put32(info, std::uint32_t(r.width));
        // A negative height marks rows stored from the top. The values from RecipeRow are in
        // storage order either way, so the flag flips the picture shown but not the pixel bytes.
        put32(info, std::uint32_t(r.topDown ? -r.height : r.height));
        put16(info, 1);
        put16(info, std::uint32_t(r.bits));
        put32(info, r.coding);
        put32(info, 0); // image size
        put32(info, 2835);
        put32(info, 2835);
        put32(info, r.colours ? std::uint32_t(r.colours) : 0);
        put32(info, 0);
        // Longer headers hold the masks themselves, whatever the coding: three in the 52- and
        // 64-byte ones, four from 56 on. Zeros then fill the header to its stated size.
        if (r.headerSize > 40) {
            for (int i = 0; i < (r.headerSize >= 56 && r.headerSize != 64 ? 4 : 3); ++i)
                put32(info, r.masks[std::size_t(i)]);
            if (r.headerSize >= 108) put32(info, 0x73524742); // sRGB
            info.resize(r.headerSize, '\0');
        }
    }
    QByteArray extra;
    // The 40-byte header has no room for masks, so they follow it, ahead of any colour table, and
    // count towards the pixel offset.
    if (r.headerSize == 40 && (r.coding == kBitfields || r.coding == kAlphaBitfields))
        for (int i = 0; i < (r.coding == kAlphaBitfields ? 4 : 3); ++i)
            put32(extra, r.masks[std::size_t(i)]);
    for (int i = 0; i < tableSize(r); ++i) {
        // Distinct colours, none grey.
        const std::uint32_t c = std::uint32_t(i) * 0x9E3779B1u;
        extra.append(char(c >> 8));
        extra.append(char(c >> 16));
        extra.append(char(c >> 24));
        if (!core) extra.append('\0');
    }
    QByteArray pixels;
    if (r.coding == kRle8 || r.coding == kRle4) {
        pixels = encodeRle(r);
    } else {
        for (int row = 0; row < r.height; ++row)
            pixels += packRow(r, RecipeRow(r, row));
    }
    QByteArray file("BM");
    // The pixels start after the 14-byte file header, the info header, and the masks or table:
    // with 40 bytes and 2 colours, 14 + 40 + 8 = 62.
    const std::uint32_t offset = std::uint32_t(14 + info.size() + extra.size());
    put32(file, offset + std::uint32_t(pixels.size()));
    put32(file, 0);
    put32(file, offset);
    return file + info + extra + pixels;
}

std::vector<BmpRecipe> AllBmpRecipes() {
    std::vector<BmpRecipe> all;
    std::uint32_t seed = 1;
    // Turns one shape into eight files, or four for the 12-byte header, which cannot say top-down.
    // Width, height, row order and seed given by the caller are replaced, and each file gets its
    // own seed and so its own pattern.
    const auto add = [&](BmpRecipe r) {
        for (const int width : {1, 5, 7, 18}) {
            for (const bool topDown : {false, true}) {
                if (topDown && r.headerSize == 12) continue;
                r.width = width;
                r.height = 4;
                r.topDown = topDown;
                r.seed = seed++;
                all.push_back(r);
            }
        }
    };
    for (const int header : {12, 40, 52, 56, 64, 108, 124}) {
        for (const int bits : {1, 4, 8}) {
            for (const int colours : {0, 2, 3}) {
                if (header == 12 && colours) continue; // OS/2 tables are full
                // Skips tables larger than the depth can address, here 3 colours at 1 bit.
                if (colours > (1 << bits)) continue;
                add({.bits = bits, .headerSize = header, .colours = colours});
                if (header == 12 || header == 64) continue;
                if (bits == 8)
                    add({.bits = 8, .coding = kRle8, .headerSize = header, .colours = colours});
                if (bits == 4)
                    add({.bits = 4, .coding = kRle4, .headerSize = header, .colours = colours});
            }
        }
        add({.bits = 24, .headerSize = header});
        if (header == 12) continue;
        add({.bits = 16, .headerSize = header});
        add({.bits = 32, .headerSize = header});
        // The 64-byte header is left out of the bit-field shapes, as coding 3 does not mean bit
        // fields in that OS/2 header.
        if (header == 64) continue;
        const bool alphaInHeader = header >= 56;
        add({.bits = 16,
             .coding = kBitfields,
             .headerSize = header,
             .masks = {0xF800, 0x07E0, 0x001F, 0}});
        add({.bits = 16,
             .coding = kBitfields,
             .headerSize = header,
             .masks = {0x7C00, 0x03E0, 0x001F, 0}});
        add({.bits = 32,
             .coding = kBitfields,
             .headerSize = header,
             .masks = {0xFF0000, 0xFF00, 0xFF, 0}});
        // Red and blue swap places compared with the shape before, so a reader that ignored the
        // masks would show wrong colours.
        add({.bits = 32,
             .coding = kBitfields,
             .headerSize = header,
             .masks = {0xFF, 0xFF00, 0xFF0000, 0}});
        if (alphaInHeader) {
            add({.bits = 16,
                 .coding = kBitfields,
                 .headerSize = header,
                 .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}});
            add({.bits = 16,
                 .coding = kBitfields,
                 .headerSize = header,
                 .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}});
            add({.bits = 32,
                 .coding = kBitfields,
                 .headerSize = header,
                 .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}});
            // Plain coding with an alpha mask in the header: the reference reader's answer decides
            // whether that alpha counts.
            add({.bits = 32, .coding = kRgb, .headerSize = header, .masks = {0, 0, 0, 0xFF000000}});
        }
    }
    add({.bits = 32, .coding = kAlphaBitfields, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}});
    add({.bits = 16, .coding = kAlphaBitfields, .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}});
    return all;
}

std::string PremultipliedDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ: " + std::to_string(a.width()) + "x" + std::to_string(a.height()) +
               " and " + std::to_string(b.width()) + "x" + std::to_string(b.height());
    // In premultiplied form pixels with alpha 0 are equal whatever their colour was, and indexed
    // and direct images can be compared with each other.
    const QImage ca = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage cb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ca.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(ca.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(cb.constScanLine(y));
        for (int x = 0; x < ca.width(); ++x)
            if (pa[x] != pb[x]) {
                char text[120];
                std::snprintf(text, sizeof text, "pixel (%d,%d): got #%08x, wanted #%08x", x, y,
                              pa[x], pb[x]);
                return text;
            }
    }
    return {};
}

QByteArray MakeV5Bmp(const QImage& picture, const BmpColours& c, bool indexed) {
    const int w = picture.width(), h = picture.height();
    // Colours enter the table in order of first appearance from the top left. An index is written
    // as one byte, so an indexed picture may have at most 256 distinct colours.
    QList<QRgb> table;
    if (indexed)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!table.contains(picture.pixel(x, y))) table.append(picture.pixel(x, y));
    const int bits = indexed ? 8 : 24;
    const int stride = (w * bits + 31) / 32 * 4;
    QByteArray pixels;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            const QRgb p = picture.pixel(x, y);
            if (indexed) {
                row += char(table.indexOf(p));
            } else {
                row += char(qBlue(p));
                row += char(qGreen(p));
                row += char(qRed(p));
            }
        }
        pixels += row + QByteArray(stride - row.size(), '\0');
    }
    QByteArray colours;
    for (QRgb t : table) {
        colours += char(qBlue(t));
        colours += char(qGreen(t));
        colours += char(qRed(t));
        colours += '\0';
    }
    // Fields not set below stay 0, among them the coding, which makes the pixels uncompressed.
    QByteArray info(124, '\0');
    const auto put = [&](int at, qint64 v) { qToLittleEndian(quint32(v), info.data() + at); };
    put(0, 124);
    put(4, w);
    put(8, h);
    // Two 16-bit fields written as one value, planes in the low half: 24 bits gives 0x00180001.
    put(12, 1 | bits << 16); // planes, bits per pixel
    put(20, pixels.size());
    put(24, 2835);
    put(28, 2835);
    put(32, table.size());
    put(56, c.type);
    for (int i = 0; i < 12; ++i)
        put(60 + 4 * i, c.calibrated[std::size_t(i)]);
    put(108, 4); // pictures
    // The profile's place is counted from the start of the info header, so the 14 bytes of the
    // file header are not added. A value of 0 or more from the caller is written as it is, which
    // lets a header disagree with where the profile lies.
    put(112, c.profileData >= 0 ? c.profileData : 124 + colours.size() + pixels.size());
    put(116, c.profileSize >= 0 ? c.profileSize : c.profile.size());
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    const qint64 offset = 14 + 124 + colours.size();
    // The file size counts the profile bytes really appended, even when the header was given
    // another profile size.
    qToLittleEndian(quint32(offset + pixels.size() + c.profile.size()), file.data() + 2);
    qToLittleEndian(quint32(offset), file.data() + 10);
    return file + info + colours + pixels + c.profile;
}

} // namespace orbelin::test
