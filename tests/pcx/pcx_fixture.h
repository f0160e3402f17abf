#pragma once
// Builds small PCX files in memory from readable recipes.

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pcxtest {

using Bytes = std::vector<std::uint8_t>;

struct Header {
    int manufacturer = 10;
    int version = 5;
    int encoding = 1; // 0 raw, 1 RLE
    int bitsPerPixel = 8;
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0; // width = xmax - xmin + 1
    int hres = 72, vres = 72;
    int planes = 1;
    int bytesPerLine = 0;
};

inline void PutWord(Bytes& b, std::size_t at, int v) {
    b[at] = std::uint8_t(v & 0xFF);
    b[at + 1] = std::uint8_t((v >> 8) & 0xFF);
}

inline Bytes MakeHeader(const Header& h) {
    Bytes b(128, 0);
    b[0] = std::uint8_t(h.manufacturer);
    b[1] = std::uint8_t(h.version);
    b[2] = std::uint8_t(h.encoding);
    b[3] = std::uint8_t(h.bitsPerPixel);
    PutWord(b, 4, h.xmin);
    PutWord(b, 6, h.ymin);
    PutWord(b, 8, h.xmax);
    PutWord(b, 10, h.ymax);
    PutWord(b, 12, h.hres);
    PutWord(b, 14, h.vres);
    b[65] = std::uint8_t(h.planes);
    PutWord(b, 66, h.bytesPerLine);
    PutWord(b, 68, 1);
    return b;
}

// Entry i is (i, 255 - i, i ^ 0x5A), so a colour names its index.
inline Bytes TestPalette() {
    Bytes p;
    for (int i = 0; i < 256; ++i) {
        p.push_back(std::uint8_t(i));
        p.push_back(std::uint8_t(255 - i));
        p.push_back(std::uint8_t(i ^ 0x5A));
    }
    return p;
}

inline QRgb PaletteColour(int i) {
    return qRgb(i, 255 - i, i ^ 0x5A);
}

// Header, data and, for one-plane files, the marker byte and the palette.
inline Bytes MakePcx(const Header& h, const Bytes& data, int marker = 12) {
    const Bytes header = MakeHeader(h);
    const Bytes palette = h.planes == 1 ? TestPalette() : Bytes();
    // Sized once and filled, which keeps GCC 12's -O3 bounds warning quiet.
    Bytes b(header.size() + data.size() + (palette.empty() ? 0 : 1 + palette.size()));
    auto at = std::copy(header.begin(), header.end(), b.begin());
    at = std::copy(data.begin(), data.end(), at);
    if (!palette.empty()) {
        *at++ = std::uint8_t(marker);
        std::copy(palette.begin(), palette.end(), at);
    }
    return b;
}

// RLE-encodes one line as the format's writers do: runs of up to 63, and a single byte
// of 192 or more as a run of one.
inline Bytes RleLine(const Bytes& line) {
    Bytes out;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t n = 1;
        while (i + n < line.size() && line[i + n] == line[i] && n < 63)
            ++n;
        if (n > 1 || line[i] >= 0xC0) out.push_back(std::uint8_t(0xC0 | n));
        out.push_back(line[i]);
        i += n;
    }
    return out;
}

inline void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The colour of pixel (x, y) as 0xRRGGBB-style QRgb.
inline QRgb Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

inline std::string Hex(QRgb c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06x", unsigned(c & 0xFFFFFF));
    return buf;
}

// Empty when equal, else the first difference.
inline std::string Compare(const QImage& got, const QImage& want) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) +
               ", wanted " + std::to_string(want.width()) + "x" + std::to_string(want.height());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       Hex(got.pixel(x, y)) + ", wanted " + Hex(want.pixel(x, y));
    return {};
}

} // namespace pcxtest
