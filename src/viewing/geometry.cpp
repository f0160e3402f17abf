/*
 * Works out where a picture sits in its view and how large it is when fitted, zoomed or scrolled.
 * Functions that change a Placement take it by value and return the altered copy; the only thing
 * carried between calls is the aspect ratio, which the caller holds and fitPictureView updates.
 * The zooms about a point take just the sizes from zoomedIn and zoomedOut and leave the position
 * to resizedAbout.
 */
#include "viewing/geometry.h"

#include "core/rounding.h"

#include <algorithm>
#include <cmath>

namespace orbelin::viewing {

double asSixByteReal(double x) {
    if (x == 0.0 || !std::isfinite(x)) return x;
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent); // [0.5, 1)
    // Scaled by 2^40, the 40 bits to keep form the integer part, so rounding to an integer
    // discards the rest.
    const double scaled = std::nearbyint(std::ldexp(mantissa, 40));
    return std::ldexp(scaled, exponent - 40);
}

double defaultZoomStep() {
    return asSixByteReal(1.4);
}

int centreOffset(int areaSide, int pictureSide) {
    const int diff = areaSide - pictureSide;
    // A spare 5 pixels gives 2.5 and so 2; a spare 7 gives 3.5 and so 4.
    return diff > 0 ? roundHalfToEven(diff * 0.5) : 0;
}

Placement centredIn(QSize area, QSize picture) {
    return {roundHalfToEven((area.width() - picture.width()) * 0.5),
            roundHalfToEven((area.height() - picture.height()) * 0.5), picture.width(),
            picture.height()};
}

Placement fitPictureView(Placement v, QSize area, double& aspectRatio) {
    const int pw = area.width(), ph = area.height();
    // Height over width, taken before either side shrinks; a zero width keeps the caller's last
    // ratio.
    if (v.width > 0) aspectRatio = asSixByteReal(double(v.height) / v.width);
    if (ph < v.height) {
        v.height = ph;
        v.width = aspectRatio != 0.0 ? roundHalfToEven(v.height / aspectRatio) : 0;
    }
    // Runs second, on the width the height limit left, and only shrinks further. 4000 x 3000 in
    // 800 x 700 becomes 933 x 700, then 800 x 600, with top 50.
    if (pw < v.width) {
        v.width = pw;
        v.height = roundHalfToEven(aspectRatio * v.width);
    }
    v.left = 0;
    v.top = 0;
    if (pw - v.width > 0) v.left = roundHalfToEven((pw - v.width) * 0.5);
    if (ph - v.height > 0) v.top = roundHalfToEven((ph - v.height) * 0.5);
    return v;
}

Placement zoomedIn(Placement v, double f) {
    const int h1 = roundHalfToEven(f * v.height);
    const int w1 = roundHalfToEven(f * v.width);
    v.height = h1;
    v.width = w1;
    // w1 / f is about the old width, so the centre stays put: left 0, width 100 and step 1.4 give
    // width 140 and left -20.
    v.left = roundHalfToEven(w1 / f * 0.5 + v.left - w1 * 0.5);
    v.top = roundHalfToEven(h1 / f * 0.5 + v.top - h1 * 0.5);
    return v;
}

Placement zoomedOut(Placement v, double f) {
    const int h1 = roundHalfToEven(v.height / f);
    const int w1 = roundHalfToEven(v.width / f);
    v.height = h1;
    v.width = w1;
    // Here f times half the new width stands for half the old one, again keeping the centre.
    v.left = roundHalfToEven(f * (w1 * 0.5) + v.left - w1 * 0.5);
    v.top = roundHalfToEven(f * (h1 * 0.5) + v.top - h1 * 0.5);
    return v;
}

Placement resizedAbout(Placement v, QSize size, QPointF point) {
    // The point's place in the picture, as a fraction of each side, stays where it is.
    if (v.width > 0)
        v.left = roundHalfToEven(point.x() - (point.x() - v.left) * size.width() / v.width);
    if (v.height > 0)
        v.top = roundHalfToEven(point.y() - (point.y() - v.top) * size.height() / v.height);
    // The sizes are replaced last because both offsets above divide by the old ones. With the
    // point at 100, left 0 and width 200 growing to 400, left becomes -100.
    v.width = size.width();
    v.height = size.height();
    return v;
}

Placement zoomedInAbout(Placement v, double step, QPointF point) {
    const Placement z = zoomedIn(v, step);
    return resizedAbout(v, QSize(z.width, z.height), point);
}

Placement zoomedOutAbout(Placement v, double step, QPointF point) {
    const Placement z = zoomedOut(v, step);
    return resizedAbout(v, QSize(z.width, z.height), point);
}

namespace {

int scrolledSide(int start, int side, int areaSide, int delta) {
    if (side <= areaSide) return start;
    // A side of 1000 in an area of 600 may start from -400 to 0. A start already outside that
    // range widens it, so 50 may stay at 50 but not grow.
    const int lowest = std::min(start, areaSide - side);
    const int highest = std::max(start, 0);
    return std::clamp(start + delta, lowest, highest);
}

} // namespace

Placement scrolled(Placement v, QSize area, QPoint delta) {
    v.left = scrolledSide(v.left, v.width, area.width(), delta.x());
    v.top = scrolledSide(v.top, v.height, area.height(), delta.y());
    return v;
}

} // namespace orbelin::viewing
