/*
 * Each value comes from its override while that is above zero, and otherwise from the primary
 * screen.
 */
#include "core/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace orbelin::screen {
namespace {
int bppOverride = 0;
int dpiOverride = 0;
} // namespace

int BitsPerPixel() {
    if (bppOverride > 0) return bppOverride;
    // Filled by the first call that finds no override, then fixed: if there is no screen at that
    // moment, 24 stays for good.
    static const int bpp = [] {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->depth() : 24;
    }();
    return bpp;
}

int PixelsPerInch() {
    if (dpiOverride > 0) return dpiOverride;
    static const int dpi = [] {
        QScreen* s = QGuiApplication::primaryScreen();
        return s ? qRound(s->logicalDotsPerInch()) : 96;
    }();
    return dpi;
}

void SetBitsPerPixel(int bpp) {
    // Zero or less brings the screen's value back.
    bppOverride = bpp;
}
void SetPixelsPerInch(int dpi) {
    dpiOverride = dpi;
}
void ResetOverrides() {
    bppOverride = dpiOverride = 0;
}

} // namespace orbelin::screen
