#pragma once
// Shrinking by area: every target pixel is the mean of the source area it covers, edges
// weighted by how much of a source pixel falls inside. It is what a fitted photo needs (no
// aliasing, no blur beyond the shrink itself) and cheap enough to run over rows as a decoder
// delivers them, so a fitted picture never needs its full-size pixels at once.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace orbelin {

// Takes the source rows one at a time, in order from the top or from the bottom, and builds
// the shrunk picture. Colours are averaged premultiplied, so transparent pixels lend no
// colour to their neighbours.
class AreaShrinker {
public:
    // target is clamped to 1 ... source on each side. The rows may come from the first to the
    // last or the other way round (as most BMP files store them), but always in one order.
    AreaShrinker(QSize source, QSize target, bool withAlpha);

    QSize targetSize() const { return target_; }

    // Row y of the source: source.width() pixels, premultiplied ARGB (or RGB with alpha 255).
    void addRow(int y, const QRgb* pixels);
    // Row y as 8-bit indices into a table of premultiplied colours of 256 entries.
    void addRow(int y, const uchar* indices, const QRgb* colours);

    // The shrunk picture (RGB32, or ARGB32_Premultiplied with alpha); rows no source row
    // reached are black. Call once.
    QImage take();

    // Target column tx covers source columns [first, first + count); the first and the last
    // of them are weighted, every source pixel in units of the target width.
    struct Span {
        int first = 0;
        int count = 0;
        std::uint32_t firstWeight = 0;
        std::uint32_t lastWeight = 0;
    };

    // Shrinks the target rows [first, end) of source into the picture at `out`, reading only
    // the source rows they cover; bands of one picture may run on several threads at once.
    static void shrinkBand(const QImage& source, uchar* out, qsizetype bytesPerLine, QSize target,
                           bool withAlpha, int first, int end);

private:
    AreaShrinker(QSize source, QSize target, bool withAlpha, uchar* out, qsizetype bytesPerLine,
                 int first, int end);
    template <typename PixelAt> void sumAcross(PixelAt pixelAt);
    void addSums(int y);
    void flushRow(int ty);

    QSize source_, target_;
    bool alpha_;
    std::vector<Span> columns_;
    std::vector<std::uint32_t> rowSums_; // one row shrunk across: 4 channels, 8 fraction bits
    std::vector<std::uint32_t> accumulators_[2]; // the two target rows a source row can touch
    int accumulatorRow_[2] = {-1, -1};
    QImage result_; // empty when the rows go to another picture
    uchar* out_ = nullptr;
    qsizetype bytesPerLine_ = 0;
    int firstRow_ = 0, endRow_ = 0; // the target rows this shrinker writes
};

// Shrinks a whole picture to target (clamped as above). Large pictures are split into bands
// of target rows shrunk side by side on the available cores. Any format: others are
// converted row by row, never as a whole copy.
QImage shrinkByArea(const QImage& source, QSize target);

// A 16-bit picture (RGBA64, RGBX64) shrunk to target at 16 bits, by Qt's smooth scaling,
// which averages the area each target pixel covers as shrinkByArea does; with alpha it comes
// premultiplied (RGBA64_Premultiplied).
QImage shrinkWide(const QImage& source, QSize target);

} // namespace orbelin
