#pragma once
// How the picture on view is fitted, zoomed and scrolled. The picture view is the picture's
// own rectangle in the area, moved and sized (PlacedZoom); the view that covers the area
// (PCX pictures) zooms in whole percent and scrolls its picture inside itself (PercentZoom).
// The controller asks whichever view shows, and names neither.

#include "viewing/geometry.h"

#include <QPoint>
#include <QPointF>
#include <QSize>

class QWidget;

namespace orbelin {

class PictureView;

namespace viewing {

// What a picture that comes on view (opened, turned, another page) is fitted by.
enum class FitRule {
    None,
    Mark,        // the fit mark is on
    EveryPicture // full screen: every picture is fitted whatever the mark says
};

class ViewZoom {
public:
    virtual ~ViewZoom() = default;
    virtual PictureView& view() const = 0;

    // Placed at its natural size as a picture that has just come on view, and fitted by rule.
    virtual void placeAsOpened(FitRule rule) = 0;
    // Fitted from its natural size, shrunk only.
    virtual void fitToArea() = 0;
    virtual void zoomAbout(QPointF point, int steps, double zoomStep) = 0;
    virtual void scaleAbout(QPointF point, double factor) = 0;
    virtual void scrollBy(QPoint delta) = 0;
    virtual void showNaturalSize() = 0;
    virtual void centreAtNaturalSize() = 0;
    // Turns the picture by quarters, clockwise above 0: fitted by rule, else at the zoom it had.
    virtual void turn(int quarters, FitRule rule) = 0;
    // A point of the watched widget in the coordinates this zoom works in.
    virtual QPointF zoomPoint(const QWidget* watched, QPointF at) const = 0;
    // The zoom as the status bar tells it, and the size the picture is drawn at on screen.
    virtual int zoomPercent() const = 0;
    virtual QSize drawnSize() const = 0;
};

class PlacedZoom final : public ViewZoom {
public:
    PlacedZoom(PictureView& view, QWidget& area) : view_(view), area_(area) {}
    PictureView& view() const override { return view_; }

    // A failed load's picture waits out of sight, left of the area, and nothing brings it back
    // until the next picture comes.
    void hide();
    bool outOfSight() const { return outOfSight_; }
    // Shrinks the view into the area and centres it; the picture is drawn stretched to it.
    void fit();
    void zoomIn(double zoomStep);
    void zoomOut(double zoomStep);
    // Dragged by the pointer: moved by what it moved since the press, from the view's corner.
    void drag(QPoint by);

    void placeAsOpened(FitRule rule) override;
    void fitToArea() override;
    void zoomAbout(QPointF point, int steps, double zoomStep) override;
    void scaleAbout(QPointF point, double factor) override;
    void scrollBy(QPoint delta) override;
    void showNaturalSize() override;
    void centreAtNaturalSize() override;
    void turn(int quarters, FitRule rule) override;
    QPointF zoomPoint(const QWidget* watched, QPointF at) const override;
    int zoomPercent() const override;
    QSize drawnSize() const override;

private:
    Placement placement() const;
    void place(const Placement& p);
    void centre();

    PictureView& view_;
    QWidget& area_;
    double aspectRatio_ = 0.0;
    bool outOfSight_ = false;
};

class PercentZoom final : public ViewZoom {
public:
    PercentZoom(PictureView& view, QWidget& area) : view_(view), area_(area) {}
    PictureView& view() const override { return view_; }

    // Fitted only when the picture's displayed size is larger than the area.
    void fitIfLarger();

    void placeAsOpened(FitRule rule) override;
    void fitToArea() override;
    void zoomAbout(QPointF point, int steps, double zoomStep) override;
    void scaleAbout(QPointF point, double factor) override;
    void scrollBy(QPoint delta) override;
    void showNaturalSize() override;
    void centreAtNaturalSize() override;
    void turn(int quarters, FitRule rule) override;
    QPointF zoomPoint(const QWidget* watched, QPointF at) const override;
    int zoomPercent() const override;
    QSize drawnSize() const override;

private:
    void resizeAbout(QPointF point, int zoom);

    PictureView& view_;
    QWidget& area_;
};

} // namespace viewing
} // namespace orbelin
