#pragma once
// The picture view: a widget over a picture container. It takes the picture's natural size
// on load, draws it scaled to its own rectangle once scaled drawing is on, and redraws
// partly decoded pictures as they arrive. A picture drawn smaller than it is comes from the
// screen's device pixels, so it stays sharp on a high-density screen; at its natural size it
// is one picture pixel to a pixel of the view. A raster picture with an alpha channel is drawn
// over a checkerboard, so its transparent parts show as transparent; a GIF draws over the
// area's own colour, as it always has.

#include "graphics/graphics.h"

#include <QImage>
#include <QWidget>

namespace orbelin {

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    // The checkerboard under transparent pictures: a square's side and the two colours.
    static constexpr int kCheckerSquare = 8;
    static constexpr QRgb kCheckerLight = 0xff999999, kCheckerDark = 0xff666666;

    PictureContainer& picture() { return picture_; }
    // Loads through the picture container, then takes the picture's natural size, upright.
    void loadFromFile(const QString& fileName);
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void progress(const void* sender, ProgressStage stage, std::uint8_t percent, bool redrawNow,
                  const ProgressRect& r, const std::string& msg);
    void tellDrawn(const Graphic& graphic);
    void drawRaster(QPainter& painter, const QImage& image, const QRect& target, QSize device);

    PictureContainer picture_;
    bool stretch_ = false;
    int turn_ = 0;
    // A shrunk copy of the raster in device pixels, kept while neither the picture nor the
    // size changes.
    QImage scaled_;
    quint64 scaledGeneration_ = 0;
    const Graphic* scaledGraphic_ = nullptr;
    bool toldDrawn_ = false; // drawn() sent for the picture held
};

} // namespace orbelin
