#pragma once
// Bitmap and icon graphics, read by Qt's own BMP and ICO readers.

#include "graphics/graphics.h"

namespace orbelin {

// A picture read whole at load time by a Qt image reader of one format.
class RasterGraphic : public Graphic {
public:
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    // Raises PictureError with the reader's text (WrongFormatError when the data do not
    // start as the format's do); a picture beyond kMaxPicturePixels is refused before its
    // pixels are allocated.
    void LoadFromData(const QByteArray& data) override;
    // The colour depth the file stores for the picture shown, in bits per pixel.
    int BitsPerPixel() const { return bitsPerPixel_; }
    void Draw(QPainter& canvas, const QRect& rect) override;
    const QImage* Raster() const override { return image_.isNull() ? nullptr : &image_; }

protected:
    explicit RasterGraphic(const char* format) : format_(format) {}

private:
    const char* format_;
    QImage image_;
    int bitsPerPixel_ = 0;
};

class BmpGraphic : public RasterGraphic {
public:
    BmpGraphic() : RasterGraphic("bmp") {}
};

// Of an icon file's pictures it shows the largest, the deepest of equals, the first of ties.
class IcoGraphic : public RasterGraphic {
public:
    IcoGraphic() : RasterGraphic("ico") {}
};

} // namespace orbelin
