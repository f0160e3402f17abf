#include "graphics/raster_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace orbelin {
namespace {

// Icon files say how many pictures they hold; we look at no more than this, and give up
// after this many unreadable ones in a row.
constexpr int kMaxIconEntries = 256;
constexpr int kMaxFailuresInARow = 8;

struct Choice {
    QImage image;
    qint64 area = -1;
    int depth = -1;
    int entry = -1;
};

int word(const QByteArray& data, qsizetype at) {
    return at + 2 <= data.size() ? quint8(data[at]) | quint8(data[at + 1]) << 8 : 0;
}

// Whether the data start as the format's files do.
bool hasSignature(const QByteArray& data, const QByteArray& format) {
    if (format == "bmp") return data.startsWith("BM");
    // Icons and cursors: reserved 0, then type 1 or 2.
    if (format == "ico")
        return data.size() >= 4 && word(data, 0) == 0 && (word(data, 2) == 1 || word(data, 2) == 2);
    return true;
}

// The bits per pixel the file gives for its picture `entry`; 0 when it gives none. Qt
// widens what it reads (24-bit BMPs come out as 32-bit), so only the file can tell.
int storedBitsPerPixel(const QByteArray& data, const QByteArray& format, int entry) {
    if (format == "bmp") {
        // After the 14-byte file header: the old 12-byte header keeps the count at 10,
        // every later one at 14.
        const int headerSize = word(data, 14);
        return word(data, headerSize == 12 ? 24 : 28);
    }
    if (format == "ico") return word(data, 6 + 16 * qsizetype(entry) + 6);
    return 0;
}

int depthOf(QImage::Format format) {
    return format == QImage::Format_Invalid ? 0 : QImage::toPixelFormat(format).bitsPerPixel();
}

} // namespace

void RasterGraphic::LoadFromData(const QByteArray& data) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format_);
    reader.setAutoTransform(false);
    // Qt refuses larger pictures before it allocates them; our own check below comes first
    // wherever the reader knows the size from the header.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)));

    const int count = std::clamp(reader.imageCount(), 1, kMaxIconEntries);
    Choice best;
    QString firstError;
    int failures = 0;
    for (int i = 0; i < count && failures < kMaxFailuresInARow; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QSize size = reader.size();
        if (size.isValid()) CheckPictureSize(size.width(), size.height());
        const int depth = depthOf(reader.imageFormat());
        QImage image = reader.read();
        if (image.isNull()) {
            if (firstError.isEmpty()) firstError = reader.errorString();
            ++failures;
            continue;
        }
        failures = 0;
        const qint64 area = qint64(image.width()) * image.height();
        if (area > best.area || (area == best.area && depth > best.depth))
            best = Choice{std::move(image), area, depth, i};
    }
    if (best.image.isNull()) {
        const std::string text =
            (firstError.isEmpty() ? QStringLiteral("Invalid picture file") : firstError)
                .toStdString();
        if (!hasSignature(data, format_)) throw WrongFormatError(text);
        throw PictureError(text);
    }
    CheckPictureSize(best.image.width(), best.image.height());
    const int stored = storedBitsPerPixel(data, format_, best.entry);
    bitsPerPixel_ = stored > 0 ? stored : best.image.depth();
    image_ = std::move(best.image);
}

void RasterGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (!image_.isNull() && !rect.isEmpty()) canvas.drawImage(QRectF(rect), image_);
}

} // namespace orbelin
