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
};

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
            best = Choice{std::move(image), area, depth};
    }
    if (best.image.isNull())
        throw PictureError(
            (firstError.isEmpty() ? QStringLiteral("Invalid picture file") : firstError)
                .toStdString());
    CheckPictureSize(best.image.width(), best.image.height());
    image_ = std::move(best.image);
}

void RasterGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (!image_.isNull() && !rect.isEmpty()) canvas.drawImage(QRectF(rect), image_);
}

} // namespace orbelin
