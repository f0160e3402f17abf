#include "widgets/pcx_view.h"

#include "core/errors.h"
#include "core/screen.h"
#include "graphics/area_shrink.h"
#include "graphics/graphics.h"
#include "pcx/pcx_reader.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace orbelin {

namespace {

// Above this many drawn pixels the view scales only what it shows, at every repaint, rather
// than keep a scaled copy of the whole picture.
constexpr std::int64_t MaxScaledCopy = std::int64_t(16) << 20;

// The background around a PCX picture: the light grey its users know, not the window's.
const QColor Silver(0xC0, 0xC0, 0xC0);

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

PcxView::PcxView(QWidget* parent) : QFrame(parent), background_(Silver) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PcxView::loadFromFile(const QString& fileName) {
    BusyCursor busy;
    PcxPicture p = ReadPCXBitmap(fileName, screen::PixelsPerInch());
    bitsPerPixel_ = p.BitsPerPixel;
    setPicture(std::move(p.Bitmap), p.XResolution, p.YResolution);
}

void PcxView::setPicture(QImage picture, int xResolution, int yResolution) {
    picture_ = std::move(picture);
    origin_ = QPoint();
    xResolution_ = xResolution;
    yResolution_ = yResolution;
    scaled_ = QImage();
    if (onPictureChanged) onPictureChanged();
    update();
}

void PcxView::turn(int quarters) {
    quarters = ((quarters % 4) + 4) % 4;
    if (quarters == 0 || picture_.isNull()) return;
    QImage turned = picture_.transformed(QTransform().rotate(90.0 * quarters));
    const bool across = quarters % 2 == 1;
    setPicture(std::move(turned), across ? yResolution_ : xResolution_,
               across ? xResolution_ : yResolution_);
}

void PcxView::setZoom(int zoom) {
    if (zoom <= 0 || zoom == zoom_) return;
    zoom_ = zoom;
    scaled_ = QImage();
    setOrigin(origin_); // kept within the new size
    update();
}

void PcxView::setOrigin(QPoint origin) {
    const QSize client = contentsRect().size();
    const int w = zoomedSide(picture_.width(), zoom_), h = zoomedSide(picture_.height(), zoom_);
    origin.setX(std::clamp(origin.x(), std::min(0, client.width() - w), 0));
    origin.setY(std::clamp(origin.y(), std::min(0, client.height() - h), 0));
    if (origin == origin_) return;
    origin_ = origin;
    update();
}

void PcxView::setCentred(bool on) {
    if (on == centred_) return;
    centred_ = on;
    update();
}

void PcxView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    setOrigin(origin_); // kept within the new client area
}

void PcxView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Q_EMIT doubleClicked();
}

QRect PcxView::drawnRect() const {
    const QRect client = contentsRect();
    const int w = hasPicture() ? zoomedSide(picture_.width(), zoom_) : 0;
    const int h = hasPicture() ? zoomedSide(picture_.height(), zoom_) : 0;
    QPoint at = client.topLeft() + origin_;
    if (centred_ && w < client.width()) at.setX(client.left() + (client.width() - w) / 2);
    if (centred_ && h < client.height()) at.setY(client.top() + (client.height() - h) / 2);
    return QRect(at, QSize(w, h));
}

int PcxView::displayedWidth() const {
    return zoomedSide(picture_.width(), zoom_) + 1;
}
int PcxView::displayedHeight() const {
    return zoomedSide(picture_.height(), zoom_) + 1;
}

void PcxView::fit() {
    if (picture_.width() == 0 || picture_.height() == 0) return;
    const QRect client = contentsRect();
    setZoom(fitZoom(client.width(), client.height(), picture_.width(), picture_.height()));
}

void PcxView::setBackground(const QColor& colour) {
    if (colour == background_) return;
    background_ = colour;
    update();
}

const QImage& PcxView::scaled(QSize size) {
    if (scaled_.isNull() || scaled_.size() != size) {
        const QImage& source = picture_;
        // Shrunk by area straight from the picture's own rows, palette pictures included,
        // so no full-size 32-bit copy is ever made.
        scaled_ = size.width() <= source.width() && size.height() <= source.height()
                      ? shrinkByArea(source, size)
                      : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
    }
    return scaled_;
}

void PcxView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect client = contentsRect();
    const QRect exposed = event->rect() & client;
    painter.setClipRect(client);
    const QRect drawn = drawnRect();
    const QRect shown = drawn & client;
    if (shown.isEmpty()) {
        painter.fillRect(exposed, background_);
        return;
    }
    const QRect part = exposed & shown;
    // The picture's own scale: every length in the picture's rectangle times these.
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize device(qRound(drawn.width() * dpr), qRound(drawn.height() * dpr));
    if (part.isEmpty()) {
    } else if (drawn.size() == picture_.size()) {
        // At 100 % the picture itself is drawn, one picture pixel to a pixel of the view; a
        // copy would only cost memory.
        scaled_ = QImage();
        painter.drawImage(part.topLeft(), picture_, part.translated(-drawn.topLeft()));
    } else if (std::int64_t(device.width()) * device.height() <= MaxScaledCopy) {
        // Scaled to the screen's own pixels: on a high-density screen a fitted picture keeps
        // the detail that a copy at the view's size would double away.
        const QImage& copy = scaled(device);
        const QRectF from = QRectF(part.translated(-drawn.topLeft()));
        painter.drawImage(QRectF(part), copy,
                          QRectF(from.x() * device.width() / drawn.width(),
                                 from.y() * device.height() / drawn.height(),
                                 from.width() * device.width() / drawn.width(),
                                 from.height() * device.height() / drawn.height()));
    } else {
        // Zoomed far beyond the view: stretch only the part of the picture the view shows.
        const double sx = double(picture_.width()) / drawn.width();
        const double sy = double(picture_.height()) / drawn.height();
        const QRect from = shown.translated(-drawn.topLeft());
        const QRectF source(from.x() * sx, from.y() * sy, from.width() * sx, from.height() * sy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(shown), picture_, source);
    }
    // The rest of the client area around the picture.
    QRegion rest(exposed);
    rest -= shown;
    for (const QRect& r : rest)
        painter.fillRect(r, background_);
}

} // namespace orbelin
