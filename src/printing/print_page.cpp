#include "printing/print_page.h"

#include "core/file_path.h"
#include "core/rounding.h"

#include <QDir>

namespace orbelin::printing {
namespace {
constexpr int kScale = 3; // fixed, whatever the printer's resolution
} // namespace

QRect picturePlacement(QSize page, QSize picture) {
    const int w = kScale * picture.width();
    const int h = kScale * picture.height();
    const int left = roundHalfToEven(page.width() * 0.5 - w * 0.5);
    const int top = roundHalfToEven(page.height() * 0.5 - h * 0.5);
    return QRect(left, top, w, h);
}

QString jobTitle(const QString& selectedPath) {
    return QStringLiteral("Orbelin: ") + QDir::toNativeSeparators(displayFilePath(selectedPath));
}

} // namespace orbelin::printing
