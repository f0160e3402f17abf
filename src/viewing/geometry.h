#pragma once
// Placement, fit and zoom of the picture view as pure functions over sizes and rectangles.
// Reals become whole pixels by rounding half to even (core/rounding.h).

#include <QPoint>
#include <QPointF>
#include <QSize>

namespace orbelin::viewing {

// x as a 6-byte real holds it: a 40-bit significand (39-bit fraction), rounded to nearest.
// The zoom step and the fit's aspect ratio are kept at that precision, which decides a
// pixel here and there.
double asSixByteReal(double x);

// The zoom factor 1.4 as a 6-byte real (1.3999999999996362).
double defaultZoomStep();

// Left or top that centres a side in the area: round(diff x 0.5) when diff > 0, else 0.
int centreOffset(int areaSide, int pictureSide);

struct Placement {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Placement&) const = default;
};

// A picture of the given size centred in the area on both sides, also where it is larger
// (a negative left or top): what the user sees at 100 % is its middle, not a corner.
Placement centredIn(QSize area, QSize picture);

// The picture-view fit: shrinks only, from the current size, and centres.
// aspectRatio is read and updated (kept when the width is 0).
Placement fitPictureView(Placement view, QSize area, double& aspectRatio);

Placement zoomedIn(Placement view, double step);
Placement zoomedOut(Placement view, double step);

// The view at a new size, placed so that the picture point under `point` (in the area's
// coordinates) stays under it, to the nearest pixel.
Placement resizedAbout(Placement view, QSize size, QPointF point);
// The zoom steps' sizes, about a point rather than the centre: the wheel's zoom.
Placement zoomedInAbout(Placement view, double step, QPointF point);
Placement zoomedOutAbout(Placement view, double step, QPointF point);

// The view moved by delta within the area: only a side larger than the area moves, and never
// so far that the area shows past the picture's edge (a picture dragged beyond it is not
// pulled back, only kept from going further).
Placement scrolled(Placement view, QSize area, QPoint delta);

} // namespace orbelin::viewing
