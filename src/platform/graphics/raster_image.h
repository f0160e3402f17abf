#pragma once
// Bitmap and icon graphics, read by Qt's own BMP and ICO readers.

#include "platform/graphics/graphics.h"

namespace orbelin {

// A picture read whole at load time by a Qt image reader of one format.
class TRasterImage : public TGraphic {
public:
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    // Raises EInvalidGraphic with the reader's text; a picture beyond kMaxPicturePixels is
    // refused before its pixels are allocated.
    void LoadFromData(const QByteArray& data) override;
    void Draw(QPainter& canvas, const QRect& rect) override;
    const QImage* Raster() const override { return image_.isNull() ? nullptr : &image_; }

protected:
    explicit TRasterImage(const char* format) : format_(format) {}

private:
    const char* format_;
    QImage image_;
};

class TBitmap : public TRasterImage {
public:
    TBitmap() : TRasterImage("bmp") {}
};

// Of an icon file's pictures it shows the largest, the deepest of equals, the first of ties.
class TIcon : public TRasterImage {
public:
    TIcon() : TRasterImage("ico") {}
};

} // namespace orbelin
