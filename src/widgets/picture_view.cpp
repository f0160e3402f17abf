#include "widgets/picture_view.h"

#include "graphics/area_shrink.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace orbelin {

namespace {

// Above this many drawn pixels a view that covers the area scales only what it shows, at
// every repaint, rather than keep a scaled copy of the whole picture.
constexpr std::int64_t kMaxScaledCopy = std::int64_t(16) << 20;

// The background around a PCX picture: the light grey its users know, not the window's.
const QColor kSilver(0xC0, 0xC0, 0xC0);

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

int zoomedSide(int side, int zoom) {
    const std::int64_t product = std::int64_t(side) * zoom;
    std::int64_t q = product / 100;
    const std::int64_t r = product % 100;
    if (r > 50 || (r == 50 && q % 2 != 0)) ++q;
    return int(std::min<std::int64_t>(q, INT_MAX - 1));
}

int fitZoom(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return 0;
    const long double percent = 0.01L;
    const long double byWidth = viewWidth / (pictureWidth * percent);
    const long double byHeight = viewHeight / (pictureHeight * percent);
    const long double zoom = std::min(byWidth, byHeight);
    return zoom >= INT_MAX ? INT_MAX : int(zoom);
}

PictureView::PictureView(QWidget* parent, Layout layout)
    : QFrame(parent), layout_(layout), background_(kSilver) {
    if (layout_ == Layout::CoversArea) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_OpaquePaintEvent);
    } else {
        setCursor(Qt::PointingHandCursor);
    }
    picture_.OnChange = [this] { update(); };
    picture_.OnError = [this](const PictureError& e) {
        if (onError) onError(e);
    };
    picture_.OnProgress = [this](const void* sender, ProgressStage stage, std::uint8_t percent,
                                 bool redrawNow, const ProgressRect& r, const std::string& msg) {
        progress(sender, stage, percent, redrawNow, r, msg);
    };
}

void PictureView::loadFromFile(const QString& fileName, const QString& readAs) {
    // Such a view's pictures are read whole before they show.
    std::optional<BusyCursor> busy;
    if (layout_ == Layout::CoversArea) busy.emplace();
    picture_.LoadFromFile(fileName, readAs);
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
    turned_ = QImage();
    if (layout_ == Layout::CoversArea)
        zoom_.origin = QPoint();
    else
        resize(naturalSize());
    update();
    Q_EMIT pictureChanged();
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

void PictureView::paintEvent(QPaintEvent* event) {
    if (layout_ == Layout::CoversArea)
        paintCoveringArea(event->rect());
    else
        paintPlaced();
}

void PictureView::paintPlaced() {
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

// ---- covering the area ----

void PictureView::setZoom(int percent) {
    if (percent <= 0 || percent == zoom_.percent) return;
    zoom_.percent = percent;
    scaled_ = QImage();
    setOrigin(zoom_.origin); // kept within the new size
    update();
}

void PictureView::setOrigin(QPoint origin) {
    const QSize client = contentsRect().size();
    const QSize natural = naturalSize();
    const int w = zoomedSide(natural.width(), zoom_.percent);
    const int h = zoomedSide(natural.height(), zoom_.percent);
    origin.setX(std::clamp(origin.x(), std::min(0, client.width() - w), 0));
    origin.setY(std::clamp(origin.y(), std::min(0, client.height() - h), 0));
    if (origin == zoom_.origin) return;
    zoom_.origin = origin;
    update();
}

int PictureView::displayedWidth() const {
    return zoomedSide(naturalSize().width(), zoom_.percent) + 1;
}

int PictureView::displayedHeight() const {
    return zoomedSide(naturalSize().height(), zoom_.percent) + 1;
}

void PictureView::fit() {
    const QSize natural = naturalSize();
    if (natural.isEmpty()) return;
    const QRect client = contentsRect();
    setZoom(fitZoom(client.width(), client.height(), natural.width(), natural.height()));
}

void PictureView::setBackground(const QColor& colour) {
    if (colour == background_) return;
    background_ = colour;
    update();
}

void PictureView::setCentred(bool on) {
    if (on == centred_) return;
    centred_ = on;
    update();
}

void PictureView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (layout_ == Layout::CoversArea) setOrigin(zoom_.origin); // kept within the new size
}

QRect PictureView::drawnRect() const {
    const QRect client = contentsRect();
    const QSize natural = hasPicture() ? naturalSize() : QSize(0, 0);
    const int w = zoomedSide(natural.width(), zoom_.percent);
    const int h = zoomedSide(natural.height(), zoom_.percent);
    QPoint at = client.topLeft() + zoom_.origin;
    if (centred_ && w < client.width()) at.setX(client.left() + (client.width() - w) / 2);
    if (centred_ && h < client.height()) at.setY(client.top() + (client.height() - h) / 2);
    return QRect(at, QSize(w, h));
}

const QImage* PictureView::uprightRaster() {
    const Graphic* g = picture_.graphic();
    const QImage* raster = g ? g->Raster() : nullptr;
    if (!raster || raster->isNull() || turn_ == 0) return raster;
    if (turned_.isNull()) turned_ = raster->transformed(QTransform().rotate(90.0 * turn_));
    return &turned_;
}

const QImage& PictureView::scaledCopy(const QImage& upright, QSize device) {
    if (scaled_.isNull() || scaled_.size() != device) {
        scaled_ = QImage(); // never two copies at once
        // Shrunk by area straight from the picture's own rows, palette pictures included,
        // so no full-size 32-bit copy is ever made.
        scaled_ = device.width() <= upright.width() && device.height() <= upright.height()
                      ? shrinkByArea(upright, device)
                      : upright.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
    }
    return scaled_;
}

void PictureView::paintCoveringArea(const QRect& eventRect) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect client = contentsRect();
    const QRect exposed = eventRect & client;
    painter.setClipRect(client);
    const QRect drawn = drawnRect();
    const QRect shown = drawn & client;
    // A picture converted again for another screen profile has a new generation.
    if (Graphic* g = picture_.graphic()) {
        g->PrepareToDraw(drawn.size());
        if (g->Generation() != coveredGeneration_) {
            coveredGeneration_ = g->Generation();
            scaled_ = QImage();
            turned_ = QImage();
        }
    }
    const QImage* upright = uprightRaster();
    if (shown.isEmpty() || !upright) {
        painter.fillRect(exposed, background_);
        return;
    }
    const QImage& picture = *upright;
    const QRect part = exposed & shown;
    // The picture's own scale: every length in the picture's rectangle times these.
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize device(qRound(drawn.width() * dpr), qRound(drawn.height() * dpr));
    if (part.isEmpty()) {
    } else if (drawn.size() == picture.size()) {
        // At 100 % the picture itself is drawn, one picture pixel to a pixel of the view; a
        // copy would only cost memory.
        scaled_ = QImage();
        painter.drawImage(part.topLeft(), picture, part.translated(-drawn.topLeft()));
    } else if (std::int64_t(device.width()) * device.height() <= kMaxScaledCopy) {
        // Scaled to the screen's own pixels: on a high-density screen a fitted picture keeps
        // the detail that a copy at the view's size would double away.
        const QImage& copy = scaledCopy(picture, device);
        const QRectF from = QRectF(part.translated(-drawn.topLeft()));
        painter.drawImage(QRectF(part), copy,
                          QRectF(from.x() * device.width() / drawn.width(),
                                 from.y() * device.height() / drawn.height(),
                                 from.width() * device.width() / drawn.width(),
                                 from.height() * device.height() / drawn.height()));
    } else {
        // Zoomed far beyond the view: stretch only the part of the picture the view shows.
        const double sx = double(picture.width()) / drawn.width();
        const double sy = double(picture.height()) / drawn.height();
        const QRect from = shown.translated(-drawn.topLeft());
        const QRectF source(from.x() * sx, from.y() * sy, from.width() * sx, from.height() * sy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(shown), picture, source);
    }
    // The rest of the client area around the picture.
    QRegion rest(exposed);
    rest -= shown;
    for (const QRect& r : rest)
        painter.fillRect(r, background_);
    tellDrawn(*picture_.graphic());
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
