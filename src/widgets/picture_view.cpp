#include "widgets/picture_view.h"

#include "graphics/area_shrink.h"

#include <QMouseEvent>
#include <QPainter>

namespace orbelin {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    picture_.OnChange = [this] { update(); };
    picture_.OnError = [this](const PictureError& e) {
        if (onError) onError(e);
    };
    picture_.OnProgress = [this](const void* sender, ProgressStage stage, std::uint8_t percent,
                                 bool redrawNow, const ProgressRect& r, const std::string& msg) {
        progress(sender, stage, percent, redrawNow, r, msg);
    };
}

void PictureView::loadFromFile(const QString& fileName) {
    picture_.LoadFromFile(fileName);
    turn_ = 0;
    pictureReplaced();
}

void PictureView::showLoaded(PictureContainer& loaded) {
    picture_.TakeFrom(loaded);
    turn_ = 0;
    pictureReplaced();
}

void PictureView::pictureReplaced() {
    toldDrawn_ = false;
    scaled_ = QImage();
    scaledGraphic_ = nullptr;
    resize(naturalSize());
    update();
}

void PictureView::turnBy(int quarters) {
    turn_ = (((turn_ + quarters) % 4) + 4) % 4;
    pictureReplaced();
}

QSize PictureView::naturalSize() const {
    const QSize own(picture_.Width(), picture_.Height());
    return turn_ % 2 == 1 ? own.transposed() : own;
}

namespace {

// Sets canvas so that drawing into the upright rectangle returned lands turned in target.
QRect turnCanvas(QPainter& canvas, const QRect& target, int quarters) {
    if (quarters == 0) return target;
    const QPointF centre = QRectF(target).center();
    canvas.translate(centre);
    canvas.rotate(90.0 * quarters);
    const QSize upright = quarters % 2 == 1 ? target.size().transposed() : target.size();
    canvas.translate(-upright.width() / 2.0, -upright.height() / 2.0);
    return QRect(QPoint(0, 0), upright);
}

} // namespace

void PictureView::drawTurned(Graphic& graphic, QPainter& canvas, const QRect& target,
                             int quarters) {
    canvas.save();
    graphic.Draw(canvas, turnCanvas(canvas, target, quarters));
    canvas.restore();
}

void PictureView::setStretch(bool on) {
    if (stretch_ == on) return;
    stretch_ = on;
    update();
}

void PictureView::progress(const void* sender, ProgressStage stage, std::uint8_t percent,
                           bool redrawNow, const ProgressRect& r, const std::string& msg) {
    if (redrawNow) repaint();
    if (onProgress) onProgress(sender, stage, percent, redrawNow, r, msg);
}

void PictureView::drawRaster(QPainter& painter, const QImage& image, const QRect& target,
                             QSize device) {
    if (device.width() >= image.width() || device.height() >= image.height()) {
        // Enlarging: plain pixel replication keeps small pictures crisp, and QPainter only
        // touches the visible part, so no enlarged copy is ever made.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, image);
        return;
    }
    // Shrinking: an area-averaged copy at the screen's device pixels, so photos show no
    // aliasing and a high-density screen gets all the detail it can show; cached across
    // repaints.
    const Graphic* g = picture_.graphic();
    if (scaled_.size() != device || scaledGraphic_ != g || scaledGeneration_ != g->Generation()) {
        scaled_ = QImage(); // never two copies at once
        scaled_ = shrinkByArea(image, device);
        scaledGraphic_ = g;
        scaledGeneration_ = g->Generation();
    }
    painter.drawImage(target, scaled_);
}

void PictureView::tellDrawn(const Graphic& graphic) {
    // Once a picture: an animation is drawn at every frame.
    if (toldDrawn_ || graphic.Decoding()) return;
    toldDrawn_ = true;
    Q_EMIT drawn();
}

void PictureView::paintEvent(QPaintEvent*) {
    Graphic* g = picture_.graphic();
    if (!g || g->Empty()) return;
    QPainter painter(this);
    QRect target;
    if (stretch_) {
        target = rect();
    } else {
        // Natural size, centred when the view is larger.
        const QSize natural = naturalSize();
        target = QRect(QPoint(0, 0), natural);
        target.moveLeft(std::max(0, (width() - natural.width()) / 2));
        target.moveTop(std::max(0, (height() - natural.height()) / 2));
    }
    if (target.isEmpty()) return;
    // From here on the picture is drawn upright into a turned canvas.
    target = turnCanvas(painter, target, turn_);
    // The size in the screen's own pixels: a photo decoded reduced is decoded for these.
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize device = dpr == 1.0
                             ? target.size()
                             : QSize(qRound(target.width() * dpr), qRound(target.height() * dpr));
    g->PrepareToDraw(device);
    if (const QImage* raster = g->Raster(); raster && !raster->isNull()) {
        if (raster->hasAlphaChannel()) {
            // Squares of a fixed size on screen, whatever the zoom, from the picture's corner.
            QImage tile(2 * kCheckerSquare, 2 * kCheckerSquare, QImage::Format_RGB32);
            tile.fill(kCheckerLight);
            QPainter squares(&tile);
            squares.fillRect(kCheckerSquare, 0, kCheckerSquare, kCheckerSquare,
                             QColor(kCheckerDark));
            squares.fillRect(0, kCheckerSquare, kCheckerSquare, kCheckerSquare,
                             QColor(kCheckerDark));
            squares.end();
            painter.setBrushOrigin(target.topLeft());
            painter.fillRect(target, QBrush(tile));
        }
        drawRaster(painter, *raster, target, device);
        tellDrawn(*g);
        return;
    }
    // A graphic that draws over what lies under it (a GIF's first frame) finds the area's
    // colour here.
    const QWidget* under = parentWidget() ? parentWidget() : this;
    painter.setBackground(under->palette().color(under->backgroundRole()));
    g->Draw(painter, target);
    tellDrawn(*g);
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Q_EMIT mousePressed(event->button(), event->modifiers(), p.x(), p.y());
}

void PictureView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Q_EMIT mouseMoved(event->modifiers(), p.x(), p.y());
}

void PictureView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click still grabs the picture, as a press does.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton) Q_EMIT doubleClicked();
}

void PictureView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Q_EMIT mouseReleased(event->button(), event->modifiers(), p.x(), p.y());
}

} // namespace orbelin
