#include "printing/print_page.h"

#include <QDir>

#include <cmath>

namespace orbelin::printing {
namespace {
constexpr int kScale = 3; // fixed, whatever the printer's resolution

// The default rounding mode is to nearest with ties to even.
int roundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }
} // namespace

QRect PicturePlacement(QSize page, QSize picture) {
    const int w = kScale * picture.width();
    const int h = kScale * picture.height();
    const int left = roundHalfEven(page.width() * 0.5 - w * 0.5);
    const int top = roundHalfEven(page.height() * 0.5 - h * 0.5);
    return QRect(left, top, w, h);
}

QString JobTitle(const QString& selectedPath) {
    return QStringLiteral("Orbelin: ") + QDir::toNativeSeparators(selectedPath);
}

} // namespace orbelin::printing
