#include "metafile/metafile.h"

#include "colour/colour_transform.h"
#include "core/screen.h"
#include "metafile/formats.h"

#include <QPainter>

#include <cmath>

namespace orbelin {
namespace {

// Scaled to the nearest whole number, halves away from zero (in doubles: sizes may be huge).
double Scaled(double value, double numerator, double denominator) {
    return std::round(value * numerator / denominator);
}

int CheckedSide(double pixels) {
    if (!(pixels >= 1)) return 1; // a picture smaller than a pixel still shows as one
    if (pixels > MetafileGraphic::kMaxSide)
        throw PictureError("Invalid metafile: the picture is too large");
    return int(pixels);
}

metafile::Reader Bytes(const QByteArray& data) {
    return metafile::Reader(reinterpret_cast<const uchar*>(data.constData()),
                            std::size_t(data.size()));
}

} // namespace

MetafileGraphic::MetafileGraphic() = default;
MetafileGraphic::~MetafileGraphic() = default;

void MetafileGraphic::LoadFromData(const QByteArray& data) {
    using namespace metafile;
    const int dpi = screen::PixelsPerInch();
    std::unique_ptr<WmfHeader> wmf;
    std::unique_ptr<EmfHeader> emf;
    double w = 0, h = 0;
    if (LooksLikeEmf(Bytes(data))) {
        emf = std::make_unique<EmfHeader>(ReadEmfHeader(Bytes(data)));
        w = Scaled(emf->frame.width(), dpi, 2540);
        h = Scaled(emf->frame.height(), dpi, 2540);
    } else {
        wmf = std::make_unique<WmfHeader>(ReadWmfHeader(Bytes(data)));
        if (wmf->placeable) {
            // Through hundredths of a millimetre, as the platform computes it.
            w = Scaled(Scaled(wmf->device.width(), 2540, wmf->unitsPerInch), dpi, 2540);
            h = Scaled(Scaled(wmf->device.height(), 2540, wmf->unitsPerInch), dpi, 2540);
        } else {
            w = wmf->device.width();
            h = wmf->device.height();
        }
    }
    const int width = CheckedSide(w), height = CheckedSide(h);
    if (wmf) {
        // The platform turns a Windows metafile into an enhanced one whose frame is the
        // bounds of what it draws; that frame, not the header's box, fills the rectangle.
        const QRectF drawn = MeasureWmf(Bytes(data), *wmf);
        if (drawn.width() > 0 && drawn.height() > 0) wmf->picture = drawn;
    }
    data_ = data;
    wmf_ = std::move(wmf);
    emf_ = std::move(emf);
    width_ = width;
    height_ = height;
    shown_ = QImage();
    Changed();
}

void MetafileGraphic::Play(QPainter& canvas, const QRectF& target) const {
    if (emf_)
        metafile::PlayEmf(canvas, Bytes(data_), *emf_, target);
    else
        metafile::PlayWmf(canvas, Bytes(data_), *wmf_, target);
}

void MetafileGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (rect.isEmpty() || (!wmf_ && !emf_)) return;
    // Straight onto the canvas unless the screen needs other colours than the file's sRGB.
    const quint64 generation = colour::DisplayGeneration();
    if (!colour::ToDisplay(colour::PictureColour::Srgb(), colour::Pixels::Rgb32Premultiplied)) {
        shown_ = QImage();
        Play(canvas, QRectF(rect));
        return;
    }
    const qreal dpr = canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0;
    const QSize device(qRound(rect.width() * dpr), qRound(rect.height() * dpr));
    if (shown_.size() != device || shownGeneration_ != generation) {
        shown_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
        if (shown_.isNull()) {
            Play(canvas, QRectF(rect));
            return;
        }
        shown_.fill(Qt::transparent);
        QPainter painter(&shown_);
        Play(painter, QRectF(QPointF(0, 0), QSizeF(device)));
        painter.end();
        colour::ConvertToDisplay(shown_, colour::PictureColour::Srgb());
        shownGeneration_ = generation;
    }
    canvas.drawImage(QRectF(rect), shown_);
}

void RegisterMetafileFormats() {
    PictureContainer::RegisterFileFormat("wmf", "Metafiles",
                                         [] { return std::make_unique<MetafileGraphic>(); });
    PictureContainer::RegisterFileFormat("emf", "Enhanced Metafiles",
                                         [] { return std::make_unique<MetafileGraphic>(); });
}

} // namespace orbelin
