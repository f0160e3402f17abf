#include "graphics/format_sniff.h"
#include "graphics/library_graphics.h"
#include "graphics/svg_document.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace orbelin {

SvgGraphic::SvgGraphic() = default;
SvgGraphic::~SvgGraphic() = default;

void SvgGraphic::LoadFromFile(const QString& fileName) {
    folder_ = QFileInfo(fileName).absolutePath();
    Graphic::LoadFromFile(fileName);
}

void SvgGraphic::LoadFromData(const QByteArray& data) {
    auto renderer = std::make_unique<QSvgRenderer>();
    const QByteArray text = InflateDrawing(data);
    SafeDrawing drawing;
    bool valid = true;
    try {
        drawing = MakeSafeDrawing(text, folder_);
    } catch (const PictureError&) {
        valid = false;
    }
    if (!valid || !renderer->load(drawing.text) || !renderer->isValid()) {
        const auto sniffed = SniffPictureFormat(
            reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
        // A compressed drawing has no signature of its own to be wrong about.
        const bool gzip = data.startsWith("\x1F\x8B");
        if (sniffed != "svg" && !gzip) throw WrongFormatError("Not an SVG drawing");
        throw PictureError("Invalid SVG drawing");
    }
    QSize size = renderer->defaultSize();
    if (size.isEmpty()) {
        const QRectF box = renderer->viewBoxF();
        size = QSize(int(std::ceil(box.width())), int(std::ceil(box.height())));
    }
    CheckPictureSize(size.width(), size.height());
    renderer_ = std::move(renderer);
    size_ = size;
    refused_ = drawing.refused;
}

void SvgGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (!renderer_ || rect.isEmpty()) return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&canvas, QRectF(rect));
    canvas.restore();
}

QString SvgGraphic::Note() const {
    return refused_ ? QStringLiteral("references outside the picture were not shown") : QString();
}

} // namespace orbelin
