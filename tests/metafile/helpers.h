#pragma once
#include "core/screen.h"
#include "metafile/metafile.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace helpers {

// Loads data and draws it on white into a picture of the given size.
inline QImage Render(const QByteArray& data, QSize size = QSize(100, 100), QRect rect = QRect()) {
    orbelin::MetafileGraphic m;
    m.LoadFromData(data);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    m.Draw(p, rect.isNull() ? image.rect() : rect);
    return image;
}

inline QRgb Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

inline std::string Hex(QRgb c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
    return buf;
}

// Counts pixels that are not white in r.
inline int Inked(const QImage& image, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++n;
    return n;
}

// Screen resolution fixed for the test's lifetime.
struct Dpi {
    explicit Dpi(int dpi) { orbelin::screen::SetPixelsPerInch(dpi); }
    ~Dpi() { orbelin::screen::ResetOverrides(); }
};

} // namespace helpers
