/*
 * Averages pixels in integer arithmetic, in two passes. Each source row is first averaged across
 * into the target columns, then added by weight to the one or two target rows it overlaps; a
 * target row is written out when its accumulator is needed for another row, or at the end. Only
 * two target rows are open at a time, which is why source rows must come in one direction. For
 * whole pictures the target rows are split into bands, each with its own shrinker and sums, so
 * threads share the output picture but never write the same row. The 16-bit path leaves the work
 * to Qt.
 */
#include "graphics/area_shrink.h"

#include "core/work_pool.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orbelin {
namespace {

// Every sum is a channel times weights whose total is the source side; that stays within 32
// bits for any side a picture may have (255 x 65535 x 256 < 2^32).
std::vector<AreaShrinker::Span> spansOf(int source, int target) {
    // Needs 1 <= target <= source. For 5 columns to 2, the first target pixel takes columns 0, 1,
    // 2 with weights 2, 2, 1 and the second takes 2, 3, 4 with weights 1, 2, 2; each set adds up
    // to the source side, 5.
    std::vector<AreaShrinker::Span> spans(static_cast<std::size_t>(target));
    for (int t = 0; t < target; ++t) {
        // In units where a source pixel is `target` wide and a target pixel `source` wide.
        const std::int64_t start = std::int64_t(t) * source;
        const std::int64_t end = start + source;
        const int first = int(start / target);
        // The end is exclusive. Without the - 1, a target pixel ending on a column edge would take
        // in the next column, which for the last one lies outside the row.
        const int last = int((end - 1) / target);
        AreaShrinker::Span& s = spans[std::size_t(t)];
        s.first = first;
        s.count = last - first + 1;
        s.firstWeight =
            std::uint32_t(std::min<std::int64_t>(end, std::int64_t(first + 1) * target) - start);
        // Zero for a single column, whose whole weight is in firstWeight.
        s.lastWeight = last > first ? std::uint32_t(end - std::int64_t(last) * target) : 0;
    }
    return spans;
}

// The formats whose scan lines addRow can read in place, as pixels or as indices.
bool directFormat(QImage::Format f) {
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied ||
           f == QImage::Format_Indexed8;
}

} // namespace

AreaShrinker::AreaShrinker(QSize source, QSize target, bool withAlpha)
    : AreaShrinker(source, target, withAlpha, nullptr, 0, 0, 0) {}

// With out given, the shrinker writes rows [first, end) into a picture owned by someone else and
// allocates none. out is the address of target row 0, not of the band's first row.
AreaShrinker::AreaShrinker(QSize source, QSize target, bool withAlpha, uchar* out,
                           qsizetype bytesPerLine, int first, int end)
    : alpha_(withAlpha) {
    source_ = source.expandedTo(QSize(1, 1));
    // A target no taller than the source is what limits a source row to two target rows.
    target_ = target.expandedTo(QSize(1, 1)).boundedTo(source_);
    columns_ = spansOf(source_.width(), target_.width());
    rowSums_.assign(std::size_t(target_.width()) * 4, 0);
    for (auto& a : accumulators_)
        a.assign(std::size_t(target_.width()) * 4, 0);
    if (out) {
        out_ = out;
        bytesPerLine_ = bytesPerLine;
        firstRow_ = std::max(0, first);
        endRow_ = std::min(end, target_.height());
        return;
    }
    result_ = QImage(target_, alpha_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // out_ stays null after a failed allocation, so addRow does nothing and take returns a null
    // image.
    if (result_.isNull()) return;
    result_.fill(alpha_ ? Qt::transparent : Qt::black);
    out_ = result_.bits();
    bytesPerLine_ = result_.bytesPerLine();
    endRow_ = target_.height();
}

void AreaShrinker::addRow(int y, const QRgb* pixels) {
    if (y < 0 || y >= source_.height() || !out_) return;
    // Fills rowSums_, which addSums then spreads over the target rows, so the two calls belong
    // together in this order.
    sumAcross([pixels](int x) { return pixels[x]; });
    addSums(y);
}

void AreaShrinker::addRow(int y, const uchar* indices, const QRgb* colours) {
    if (y < 0 || y >= source_.height() || !out_) return;
    sumAcross([indices, colours](int x) { return colours[indices[x]]; });
    addSums(y);
}

template <typename PixelAt> void AreaShrinker::sumAcross(PixelAt pixelAt) {
    // Two channels ride in the halves of one 64-bit word (blue and red, green and alpha), so
    // a pixel costs two additions; no half can carry into the other (255 x 65535 < 2^32).
    const auto blueRed = [](QRgb p) {
        return std::uint64_t(p & 0xffu) | std::uint64_t(p & 0xff0000u) << 16;
    };
    const auto greenAlpha = [](QRgb p) {
        return std::uint64_t((p >> 8) & 0xffu) | std::uint64_t(p >> 24) << 32;
    };
    // Multiplying by this and shifting right by 32 divides by the source width and keeps 8
    // fraction bits. With width 4, a sum of 400 becomes 25600, which is 100 x 256.
    const std::uint64_t scale = (std::uint64_t(256) << 32) / std::uint64_t(source_.width());
    const std::uint64_t half = std::uint64_t(1) << 31;
    // Inner columns all weigh the target width, so they are added up plain and multiplied once.
    const std::uint64_t full = std::uint64_t(target_.width());
    std::uint32_t* out = rowSums_.data();
    for (const Span& s : columns_) {
        QRgb p = pixelAt(s.first);
        std::uint64_t br = blueRed(p) * s.firstWeight, ga = greenAlpha(p) * s.firstWeight;
        if (s.count > 1) {
            std::uint64_t innerBr = 0, innerGa = 0;
            const int last = s.first + s.count - 1;
            for (int x = s.first + 1; x < last; ++x) {
                p = pixelAt(x);
                innerBr += blueRed(p);
                innerGa += greenAlpha(p);
            }
            p = pixelAt(last);
            br += innerBr * full + blueRed(p) * s.lastWeight;
            ga += innerGa * full + greenAlpha(p) * s.lastWeight;
        }
        // Stored as blue, green, red, alpha, the order flushRow reads them in.
        out[0] = std::uint32_t(((br & 0xffffffffu) * scale + half) >> 32);
        out[1] = std::uint32_t(((ga & 0xffffffffu) * scale + half) >> 32);
        out[2] = std::uint32_t(((br >> 32) * scale + half) >> 32);
        out[3] = std::uint32_t(((ga >> 32) * scale + half) >> 32);
        out += 4;
    }
}

void AreaShrinker::addSums(int y) {
    // Source row y covers [y * th, (y + 1) * th) in units where a target row is sh high.
    const std::int64_t th = target_.height(), sh = source_.height();
    // For 5 rows to 2, source row 2 covers [4, 6) and the boundary is at 5, so target rows 0 and 1
    // each get weight 1.
    const std::int64_t start = std::int64_t(y) * th;
    const std::int64_t end = start + th;
    const int ty = int(start / sh);
    const std::int64_t boundary = std::int64_t(ty + 1) * sh;
    const std::uint32_t w0 = std::uint32_t(std::min(end, boundary) - start);
    const std::uint32_t w1 = std::uint32_t(th) - w0;
    const auto add = [this](int row, std::uint32_t w) {
        // Rows of other bands are dropped here, so a source row on a band's edge adds only this
        // band's share.
        if (row < firstRow_ || row >= endRow_ || w == 0) return;
        // Neighbouring rows differ in parity and so never share a slot. A different row found in
        // the slot is finished, given rows in one direction; out of order, it would be written too
        // early and later overwritten by a partial sum.
        const int slot = row & 1;
        if (accumulatorRow_[slot] != row) {
            if (accumulatorRow_[slot] >= 0) flushRow(accumulatorRow_[slot]);
            accumulatorRow_[slot] = row;
        }
        std::uint32_t* acc = accumulators_[slot].data();
        const std::uint32_t* sums = rowSums_.data();
        const std::size_t n = rowSums_.size();
        for (std::size_t i = 0; i < n; ++i)
            acc[i] += sums[i] * w;
    };
    add(ty, w0);
    add(ty + 1, w1);
}

void AreaShrinker::flushRow(int ty) {
    const int slot = ty & 1;
    std::uint32_t* acc = accumulators_[slot].data();
    auto* line = reinterpret_cast<QRgb*>(out_ + qsizetype(ty) * bytesPerLine_);
    // The weights down a column add up to the source height, and the sums carry 8 fraction bits,
    // hence the 256. Adding half rounds to nearest.
    const std::uint64_t divisor = std::uint64_t(source_.height()) * 256;
    const std::uint64_t half = divisor / 2;
    for (int x = 0; x < target_.width(); ++x, acc += 4) {
        const auto channel = [&](int c) {
            return std::uint32_t(std::min<std::uint64_t>(255, (acc[c] + half) / divisor));
        };
        const std::uint32_t a = alpha_ ? channel(3) : 255;
        // Rounding may lift a colour above its alpha; premultiplied pixels must not be.
        const auto clampTo = [a](std::uint32_t v) { return std::min(v, a); };
        line[x] = qRgba(int(clampTo(channel(2))), int(clampTo(channel(1))),
                        int(clampTo(channel(0))), int(a));
    }
    // The slot must be zero and marked free before another row adds to it.
    std::fill(accumulators_[slot].begin(), accumulators_[slot].end(), 0);
    accumulatorRow_[slot] = -1;
}

QImage AreaShrinker::take() {
    // The last rows have no successor to push them out, so they are written here.
    for (int slot : {0, 1})
        if (accumulatorRow_[slot] >= 0) flushRow(accumulatorRow_[slot]);
    // Makes any later addRow do nothing.
    out_ = nullptr;
    return std::move(result_);
}

void AreaShrinker::shrinkBand(const QImage& source, uchar* out, qsizetype bytesPerLine,
                              QSize target, bool alpha, int first, int end) {
    const int sh = source.height(), th = target.height();
    // The start rounds down and the end up, so a row across a band edge is read by both bands:
    // with 5 rows to 2, band 0 reads rows 0 to 2 and band 1 rows 2 to 4.
    const int yFirst = int(std::int64_t(first) * sh / th);
    const int yEnd = int((std::int64_t(end) * sh + th - 1) / th);
    AreaShrinker band(source.size(), target, alpha, out, bytesPerLine, first, end);
    QVector<QRgb> colours;
    if (source.format() == QImage::Format_Indexed8) {
        colours = source.colorTable();
        // Filled up to 256 entries, so that every 8-bit index lies inside the table.
        colours.resize(256, qRgb(0, 0, 0));
        for (QRgb& c : colours)
            c = alpha ? qPremultiply(c) : (c | 0xff000000u);
    }
    constexpr int kChunk = 16; // rows converted at a time for formats read indirectly
    for (int y = yFirst; y < yEnd;) {
        if (source.format() == QImage::Format_Indexed8) {
            band.addRow(y, source.constScanLine(y), colours.constData());
            ++y;
        } else if (directFormat(source.format())) {
            band.addRow(y, reinterpret_cast<const QRgb*>(source.constScanLine(y)));
            ++y;
        } else {
            const int n = std::min(kChunk, yEnd - y);
            // The inner image only borrows the scan lines; the conversion holds at most kChunk
            // rows.
            const QImage rows = QImage(source.constScanLine(y), source.width(), n,
                                       source.bytesPerLine(), source.format())
                                    .convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
            for (int i = 0; i < n; ++i)
                band.addRow(y + i, reinterpret_cast<const QRgb*>(rows.constScanLine(i)));
            y += n;
        }
    }
    // Called to write the rows still open; the image it returns is empty.
    band.take();
}

QImage shrinkByArea(const QImage& source, QSize target) {
    if (source.isNull()) return {};
    target = target.expandedTo(QSize(1, 1)).boundedTo(source.size());
    const bool alpha = source.hasAlphaChannel();
    QImage out(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull()) return {};
    constexpr qint64 kPixelsPerBand = 1 << 20;
    const qint64 pixels = qint64(source.width()) * source.height();
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    // One band per 2^20 source pixels, limited by cores and target rows: 4000 x 3000 gives 11, cut
    // to 8 on 8 cores.
    const int bands =
        int(std::clamp<qint64>(pixels / kPixelsPerBand, 1, std::min(cores, target.height())));
    uchar* bits = out.bits();
    const qsizetype bytesPerLine = out.bytesPerLine();
    const int th = target.height();
    // Bands go to whoever claims them first, the caller among them: it waits only for bands
    // a pool thread is working on, never for a thread still busy elsewhere (an abandoned
    // decode). A pool job that starts after the last band was claimed does nothing.
    struct Bands {
        std::function<void(int)> shrink;
        int count = 0, next = 0, running = 0;
        std::mutex mutex;
        std::condition_variable done;
    };
    // Shared ownership, because a pool job may start after this function has returned and still
    // has to look at the counters.
    auto shared = std::make_shared<Bands>();
    shared->count = bands;
    // Captures locals by reference. That holds because the function waits for every claimed band,
    // and later jobs find none to claim.
    shared->shrink = [&](int b) {
        AreaShrinker::shrinkBand(source, bits, bytesPerLine, target, alpha,
                                 int(std::int64_t(b) * th / bands),
                                 int(std::int64_t(b + 1) * th / bands));
    };
    const auto claimBands = [shared] {
        for (;;) {
            int b = 0;
            {
                std::lock_guard lock(shared->mutex);
                if (shared->next >= shared->count) return;
                b = shared->next++;
                // Counted under the same lock as the claim, so the waiting caller never sees a
                // claimed band as not running.
                ++shared->running;
            }
            // Runs without the lock, or the bands would go one after another.
            shared->shrink(b);
            {
                std::lock_guard lock(shared->mutex);
                --shared->running;
            }
            shared->done.notify_all();
        }
    };
    for (int b = 1; b < bands; ++b)
        workpool::Run(claimBands);
    claimBands();
    std::unique_lock lock(shared->mutex);
    // The caller's own loop ended because no band was left to claim, so none running means all are
    // done.
    shared->done.wait(lock, [&] { return shared->running == 0; });
    return out;
}

QImage shrinkWide(const QImage& source, QSize target) {
    if (source.isNull()) return {};
    target = target.expandedTo(QSize(1, 1)).boundedTo(source.size());
    // The clamped target never enlarges, and it is met exactly, whatever its proportions.
    return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace orbelin
