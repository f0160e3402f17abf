#pragma once
// PCX pictures as a graphic: read and decoded whole at load, held as the reader gives them
// (8-bit with their palette or 24-bit) in the screen's colours (PCX stores sRGB), and drawn
// with smooth stretching at any size.

#include "graphics/graphics.h"
#include "graphics/screen_copy.h"

namespace orbelin {

struct PcxPicture;

class PcxGraphic : public Graphic {
public:
    int Width() const override { return bitmap_.Shown().width(); }
    int Height() const override { return bitmap_.Shown().height(); }
    // Reads the file as PCX whatever its name; raises PictureError as the reader does.
    void LoadFromFile(const QString& fileName) override;
    void LoadFromData(const QByteArray& data) override;
    // Converts the colours again when the screen's profile has changed.
    void PrepareToDraw(const QSize& drawnSize) override;
    void Draw(QPainter& canvas, const QRect& rect) override;
    const QImage* Raster() const override {
        return bitmap_.Shown().isNull() ? nullptr : &bitmap_.Shown();
    }
    int BitsPerPixel() const override { return bitsPerPixel_; }
    // The file's resolution in dots per inch; the screen's when the file gives none.
    int XResolution() const { return xResolution_; }
    int YResolution() const { return yResolution_; }

private:
    void take(PcxPicture picture);

    ScreenCopy bitmap_;
    int bitsPerPixel_ = 0;
    int xResolution_ = 0;
    int yResolution_ = 0;
};

} // namespace orbelin
