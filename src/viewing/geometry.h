#pragma once
// Placement, fit and zoom of the picture view as pure functions over sizes and rectangles.
// Reals become whole pixels by rounding half to even.

#include <QRect>
#include <QSize>
#include <QString>

namespace orbelin::viewing {

// Nearest whole number, halves to the even neighbour.
int Round(double x);
// x held as a 6-byte real: a 40-bit significand (39-bit fraction).
double Real48(double x);

// The zoom factor 1.4 as a 6-byte real (1.3999999999996362).
double DefaultZoomStep();

// Left or top that centres a side in the area: Round(diff x 0.5) when diff > 0, else 0.
int CentreOffset(int areaSide, int pictureSide);

struct Placement {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Placement&) const = default;
};

// The picture-view fit: shrinks only, from the current size, and centres.
// aspectRatio is read and updated (kept when the width is 0).
Placement FitPictureView(Placement view, QSize area, double& aspectRatio);

Placement ZoomIn(Placement view, double step);
Placement ZoomOut(Placement view, double step);

// The extension from the last "." after the last separator, dot included, ASCII lower case.
QString LowerExtension(const QString& path);

} // namespace orbelin::viewing
