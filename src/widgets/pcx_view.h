#pragma once
// PcxView: the PCX view. It keeps its own copy of the last picture loaded, shows it from the
// top-left corner of its client area (inside a one-pixel sunken border) at a zoom in whole
// percent with smooth (halftone-like) stretching, fills the rest with its background colour
// (silver) and has no scroll bars. A zoomed picture is scaled to the screen's device pixels,
// so it stays sharp on a high-density screen.

#include <QColor>
#include <QFrame>
#include <QImage>

#include <functional>

namespace orbelin {

// Round(side * zoom / 100), halves to the even neighbour: the drawn length of a side.
int zoomedSide(int side, int zoom);

// The zoom that fits a picture into a view: the smaller of the truncated quotients
// view side / (picture side * 0.01), in extended precision. 0 when the picture has no pixels
// (a zoom of 0 is never applied).
int fitZoom(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight);

class PcxView : public QFrame {
    Q_OBJECT
public:
    explicit PcxView(QWidget* parent = nullptr);

    // Reads the file as PCX, whatever its name. Raises PictureError when it cannot be read;
    // the picture shown before then stays, with its resolution. Shows the busy cursor while
    // it reads.
    void loadFromFile(const QString& fileName);

    // Zoom in whole percent, 100 at creation; a value of 0 or less, or the current one, is
    // ignored; any other redraws.
    int zoom() const { return zoom_; }
    void setZoom(int zoom);

    // The picture's size at the current zoom, as the view reports it: ZoomedSide + 1.
    int displayedWidth() const;
    int displayedHeight() const;

    // Sets the zoom so the picture fits the client area, the view less its border; nothing
    // without a picture.
    void fit();

    bool hasPicture() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }
    // Turns the picture by quarter turns, clockwise for positive ones; the next file comes
    // upright.
    void turn(int quarters);
    int xResolution() const { return xResolution_; }
    int yResolution() const { return yResolution_; }
    // The colour depth the file stores, in bits per pixel.
    int bitsPerPixel() const { return bitsPerPixel_; }

    QColor background() const { return background_; }
    void setBackground(const QColor& colour);

    // Where the picture's top-left corner lies in the client area: (0, 0) but for a picture
    // larger than the view that the wheel has scrolled. Kept between 0 and the client
    // area less the drawn size on each side; a load sets it back to (0, 0).
    QPoint origin() const { return origin_; }
    void setOrigin(QPoint origin);
    // The client area, where the picture is drawn.
    QRect clientArea() const { return contentsRect(); }

    // Centred: a side smaller than the client area is centred rather than drawn from the
    // top-left (full screen).
    bool centred() const { return centred_; }
    void setCentred(bool on);

    // Called after every successful load.
    std::function<void()> onPictureChanged;

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setPicture(QImage picture, int xResolution, int yResolution);
    const QImage& scaled(QSize deviceSize);
    // The picture's drawn rectangle in the widget.
    QRect drawnRect() const;

    QImage picture_;
    int xResolution_ = 0;
    int yResolution_ = 0;
    int bitsPerPixel_ = 0;
    int zoom_ = 100;
    QColor background_;
    QPoint origin_;
    bool centred_ = false;
    QImage scaled_; // the picture at its drawn size in device pixels, once per picture and zoom
};

} // namespace orbelin
