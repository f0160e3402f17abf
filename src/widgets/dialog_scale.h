#pragma once
// The two dialogs were laid out at 120 dots per inch; sizes and fonts follow the screen's.

#include "core/rounding.h"
#include "core/screen.h"

#include <QFont>
#include <QRect>
#include <QWidget>

#include <cstdint>

namespace orbelin {

class DesignScale {
public:
    static constexpr int kDesignDpi = 120;
    explicit DesignScale(int screenDpi = screen::PixelsPerInch()) : dpi_(screenDpi) {}

    int dpi() const { return dpi_; }
    int operator()(int v) const { return multiplyDivide(v, dpi_, kDesignDpi); }
    QRect operator()(int left, int top, int width, int height) const {
        return {(*this)(left), (*this)(top), (*this)(width), (*this)(height)};
    }
    void place(QWidget* w, int left, int top, int width, int height) const {
        w->setGeometry((*this)(left, top, width, height));
    }
    // "MS Sans Serif" with a character height of 13 pixels at the design resolution; the
    // platform substitutes its nearest sans-serif face.
    QFont dialogFont() const {
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize((*this)(13) > 0 ? (*this)(13) : 1);
        return font;
    }

private:
    int dpi_;
};

} // namespace orbelin
