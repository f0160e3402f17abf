#include "viewing/geometry.h"

#include <cfenv>
#include <cmath>

namespace orbelin::viewing {

int Round(double x) {
    // The default rounding mode is to nearest, ties to even.
    return static_cast<int>(std::nearbyint(x));
}

double Real48(double x) {
    if (x == 0.0 || !std::isfinite(x)) return x;
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent); // [0.5, 1)
    const double scaled = std::nearbyint(std::ldexp(mantissa, 40));
    return std::ldexp(scaled, exponent - 40);
}

double DefaultZoomStep() { return Real48(1.4); }

int CentreOffset(int areaSide, int pictureSide) {
    const int diff = areaSide - pictureSide;
    return diff > 0 ? Round(diff * 0.5) : 0;
}

Placement FitPictureView(Placement v, QSize area, double& aspectRatio) {
    const int pw = area.width(), ph = area.height();
    if (v.width > 0) aspectRatio = Real48(double(v.height) / v.width);
    if (ph < v.height) {
        v.height = ph;
        v.width = aspectRatio != 0.0 ? Round(v.height / aspectRatio) : 0;
    }
    if (pw < v.width) {
        v.width = pw;
        v.height = Round(aspectRatio * v.width);
    }
    v.left = 0;
    v.top = 0;
    if (pw - v.width > 0) v.left = Round((pw - v.width) * 0.5);
    if (ph - v.height > 0) v.top = Round((ph - v.height) * 0.5);
    return v;
}

Placement ZoomIn(Placement v, double f) {
    const int h1 = Round(f * v.height);
    const int w1 = Round(f * v.width);
    v.height = h1;
    v.width = w1;
    v.left = Round(w1 / f * 0.5 + v.left - w1 * 0.5);
    v.top = Round(h1 / f * 0.5 + v.top - h1 * 0.5);
    return v;
}

Placement ZoomOut(Placement v, double f) {
    const int h1 = Round(v.height / f);
    const int w1 = Round(v.width / f);
    v.height = h1;
    v.width = w1;
    v.left = Round(f * (w1 * 0.5) + v.left - w1 * 0.5);
    v.top = Round(f * (h1 * 0.5) + v.top - h1 * 0.5);
    return v;
}

QString LowerExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf('.');
    const qsizetype sep = std::max({path.lastIndexOf('/'), path.lastIndexOf('\\'),
                                    path.lastIndexOf(':')});
    if (dot < 0 || dot < sep) return {};
    QString ext = path.mid(dot);
    for (QChar& c : ext)
        if (c >= 'A' && c <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
    return ext;
}

} // namespace orbelin::viewing
