/*
 * Both loaders decode first and hand the finished picture to take, so an exception from the reader
 * leaves the previous picture and its figures in place. PrepareToDraw refreshes the screen copy
 * that Draw paints.
 */
#include "graphics/pcx_graphic.h"

#include "core/screen.h"
#include "pcx/pcx_reader.h"

#include <QPainter>

namespace orbelin {

void PcxGraphic::take(PcxPicture picture) {
    bitmap_.Set(std::move(picture.Bitmap));
    bitsPerPixel_ = picture.BitsPerPixel;
    xResolution_ = picture.XResolution;
    yResolution_ = picture.YResolution;
}

void PcxGraphic::LoadFromFile(const QString& fileName) {
    take(ReadPCXBitmap(fileName, screen::PixelsPerInch()));
}

void PcxGraphic::LoadFromData(const QByteArray& data) {
    take(ReadPCXBitmap(std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                 std::size_t(data.size())),
                       screen::PixelsPerInch()));
}

void PcxGraphic::PrepareToDraw(const QSize&) {
    if (bitmap_.Update()) Changed();
}

void PcxGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (bitmap_.Shown().isNull()) return;
    // Saving and restoring keeps the smoothing hint from affecting what the caller paints next.
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(rect, bitmap_.Shown());
    canvas.restore();
}

} // namespace orbelin
