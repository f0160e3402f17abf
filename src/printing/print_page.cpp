#include "printing/print_page.h"

#include "core/file_path.h"
#include "core/rounding.h"

#include <QDir>

#include <algorithm>

namespace orbelin::printing {
namespace {
constexpr int kScale = 3; // fixed, whatever the printer's resolution
} // namespace

QRect picturePlacement(QSize page, QSize picture) {
    int w = kScale * picture.width();
    int h = kScale * picture.height();
    // Larger than the printable area, it would be cut on paper: shrunk to fit, its aspect
    // kept, the side that limits it filling the page.
    if (w > page.width() || h > page.height()) {
        if (qint64(w) * page.height() >= qint64(h) * page.width()) {
            h = std::max(1, roundHalfToEven(double(h) * page.width() / w));
            w = page.width();
        } else {
            w = std::max(1, roundHalfToEven(double(w) * page.height() / h));
            h = page.height();
        }
    }
    const int left = roundHalfToEven(page.width() * 0.5 - w * 0.5);
    const int top = roundHalfToEven(page.height() * 0.5 - h * 0.5);
    return QRect(left, top, w, h);
}

QString jobTitle(const QString& selectedPath) {
    return QStringLiteral("Orbelin: ") + QDir::toNativeSeparators(displayFilePath(selectedPath));
}

} // namespace orbelin::printing
