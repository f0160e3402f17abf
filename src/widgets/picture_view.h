#pragma once
// The picture view: a widget over a picture container. It takes the picture's natural size
// on load, draws it scaled to its own rectangle once scaled drawing is on, and redraws
// partly decoded pictures as they arrive. A picture drawn smaller than it is comes from the
// screen's device pixels, so it stays sharp on a high-density screen; at its natural size it
// is one picture pixel to a pixel of the view. A raster picture with an alpha channel is drawn
// over a checkerboard, so its transparent parts show as transparent; a GIF draws over the
// area's own colour, as it always has.
//
// A view laid out to cover the area (PCX pictures) stays the area's size instead: it draws its
// picture from the top-left corner of its client area, inside a one-pixel sunken border, at a
// zoom in whole percent with smooth stretching, fills the rest with its background colour
// (silver) and has no scroll bars. Its zoom and scroll are a small value it holds, not its
// geometry.

#include "graphics/graphics.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPoint>

namespace orbelin {

// Round(side * zoom / 100), halves to the even neighbour: the drawn length of a side.
int zoomedSide(int side, int zoom);

// The zoom that fits a picture into a view: the smaller of the truncated quotients
// view side / (picture side * 0.01), in extended precision. 0 when the picture has no pixels
// (a zoom of 0 is never applied).
int fitZoom(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight);

// Where a view that covers the area draws its picture: at a zoom in whole percent, with its
// top-left corner at origin in the client area.
struct ZoomAndScroll {
    int percent = 100;
    QPoint origin;
};

class PictureView : public QFrame {
    Q_OBJECT
public:
    // Placed: the view is the picture's rectangle, moved and sized to zoom and pan it.
    // CoversArea: the view is the area, and zooms and scrolls its picture inside itself.
    enum class Layout { Placed, CoversArea };

    explicit PictureView(QWidget* parent = nullptr, Layout layout = Layout::Placed);
    Layout layout() const { return layout_; }

    // The checkerboard under transparent pictures: a square's side and the two colours.
    static constexpr int kCheckerSquare = 8;
    static constexpr QRgb kCheckerLight = 0xff999999, kCheckerDark = 0xff666666;

    PictureContainer& picture() { return picture_; }
    // Loads through the picture container, then takes the picture's natural size, upright.
    // Raises PictureError; the picture shown before then stays. A view that covers the area
    // shows the busy cursor while it reads. readAs as PictureContainer::LoadFromFile takes it.
    void loadFromFile(const QString& fileName, const QString& readAs = {});
    bool hasPicture() const { return picture_.graphic() && !picture_.graphic()->Empty(); }
    // Shows a picture loaded elsewhere (read ahead) as loadFromFile shows one.
    void showLoaded(PictureContainer& loaded);
    // The graphic now shows another picture (a page): the view takes its natural size.
    void pictureReplaced();

    // Quarter turns clockwise the picture is shown at, 0 to 3; a new file starts at 0.
    int turn() const { return turn_; }
    // Turns by quarters (clockwise above 0) and takes the turned natural size.
    void turnBy(int quarters);
    // The picture's size as shown: its own, sides swapped by an odd turn.
    QSize naturalSize() const;
    // Draws graphic into target turned by quarters clockwise, target being the turned
    // picture's rectangle; for printing and copying as the view shows it.
    static void drawTurned(Graphic& graphic, QPainter& canvas, const QRect& target, int quarters);

    bool stretch() const { return stretch_; }
    void setStretch(bool on);

    // ---- covering the area ----
    // Zoom in whole percent, 100 at creation and kept from picture to picture; a value of 0
    // or less, or the current one, is ignored; any other redraws.
    int zoom() const { return zoom_.percent; }
    void setZoom(int percent);
    // Where the picture's top-left corner lies in the client area: (0, 0) but for a picture
    // larger than the view that has been scrolled. Kept between 0 and the client area less
    // the drawn size on each side; a load or a turn sets it back to (0, 0).
    QPoint origin() const { return zoom_.origin; }
    void setOrigin(QPoint origin);
    // The picture's size at the current zoom, as the view reports it: zoomedSide + 1.
    int displayedWidth() const;
    int displayedHeight() const;
    // Sets the zoom so the picture fits the client area; nothing without a picture.
    void fit();
    // The client area, where the picture is drawn: the view less its border.
    QRect clientArea() const { return contentsRect(); }
    QColor background() const { return background_; }
    void setBackground(const QColor& colour);
    // A side smaller than the client area is centred rather than drawn from the top-left
    // (full screen).
    bool centred() const { return centred_; }
    void setCentred(bool on);

    // Called for every progress report, after the redraw a report may ask for.
    ProgressHandler onProgress;
    // A picture that fails while it decodes for its first drawing.
    std::function<void(const PictureError&)> onError;

Q_SIGNALS:
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void mouseMoved(Qt::KeyboardModifiers shift, int x, int y);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void doubleClicked();
    // A paint drew the whole picture for the first time since it was loaded, turned or
    // turned to another page.
    void drawn();
    // Another picture, page or turn replaced the one shown.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void progress(const void* sender, ProgressStage stage, std::uint8_t percent, bool redrawNow,
                  const ProgressRect& r, const std::string& msg);
    void tellDrawn(const Graphic& graphic);
    void drawRaster(QPainter& painter, const QImage& image, const QRect& target, QSize device);
    void paintPlaced();
    void paintCoveringArea(const QRect& exposed);
    // The picture's drawn rectangle in a view that covers the area.
    QRect drawnRect() const;
    // The raster turned as shown: the graphic's own, or a turned copy kept while it lasts.
    const QImage* uprightRaster();
    const QImage& scaledCopy(const QImage& upright, QSize device);

    const Layout layout_;
    PictureContainer picture_;
    bool stretch_ = false;
    int turn_ = 0;
    // A shrunk copy of the raster in device pixels, kept while neither the picture nor the
    // size changes.
    QImage scaled_;
    quint64 scaledGeneration_ = 0;
    const Graphic* scaledGraphic_ = nullptr;
    bool toldDrawn_ = false; // drawn() sent for the picture held
    // Covering the area.
    ZoomAndScroll zoom_;
    QColor background_;
    bool centred_ = false;
    QImage turned_;
    quint64 coveredGeneration_ = 0; // of the picture turned_ and scaled_ were made from
};

} // namespace orbelin
