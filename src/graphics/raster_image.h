#pragma once
// Bitmap and icon graphics: bitmaps by our own reader, icons by Qt's.

#include "graphics/bmp_reader.h"
#include "graphics/graphics.h"

#include <memory>

namespace orbelin {

// A picture of pixels whose file says how deep they are.
class RasterGraphic : public Graphic {
public:
    // The colour depth the file stores for the picture shown, in bits per pixel.
    int BitsPerPixel() const override { return bitsPerPixel_; }

protected:
    int bitsPerPixel_ = 0;
};

// A picture read whole at load time by a Qt image reader of one format.
class QtReaderGraphic : public RasterGraphic {
public:
    int Width() const override { return image_.width(); }
    int Height() const override { return image_.height(); }
    // Raises PictureError with the reader's text (WrongFormatError when the data do not
    // start as the format's do); a picture beyond kMaxPicturePixels is refused before its
    // pixels are allocated.
    void LoadFromData(const QByteArray& data) override;
    void Draw(QPainter& canvas, const QRect& rect) override;
    const QImage* Raster() const override { return image_.isNull() ? nullptr : &image_; }

protected:
    explicit QtReaderGraphic(const char* format) : format_(format) {}

private:
    const char* format_;
    QImage image_;
};

// A bitmap: loading reads and checks the headers only; the pixels are decoded for the size
// they are drawn at. A fitted picture is decoded straight into its shrunk copy, so a large
// bitmap is never held at full size until it is drawn at its size or larger. An uncompressed
// file stays open and its rows are read again for a fuller decode; RLE files are held.
class BmpGraphic : public RasterGraphic {
public:
    int Width() const override { return header_.width; }
    int Height() const override { return header_.height; }
    // Raises PictureError for a header that cannot be shown (WrongFormatError when the data do
    // not start with "BM"); the pixel data decide nothing: rows missing from them are black.
    void LoadFromFile(const QString& fileName) override;
    void LoadFromData(const QByteArray& data) override;
    // Smaller than the picture on either side: decodes it shrunk to that size and lets the
    // full-size pixels go; otherwise decodes it at full size and lets the shrunk copy go.
    void PrepareToDraw(const QSize& drawnSize) override;
    // Draws what it holds when that is large enough for rect, otherwise the full picture
    // (printing draws at the printer's size).
    void Draw(QPainter& canvas, const QRect& rect) override;
    // The shrunk copy after a PrepareToDraw that asked for one, otherwise the full picture,
    // decoded now if need be.
    const QImage* Raster() const override;

    const BmpHeader& Header() const { return header_; }

private:
    // Without a source, the pixels are read from data.
    void Load(const BmpHeader& header, QByteArray data, std::unique_ptr<BmpSource> source);
    const QImage& Full() const;

    BmpHeader header_;
    QByteArray data_;                   // the file's bytes, from LoadFromData or an RLE file
    std::unique_ptr<BmpSource> source_; // over data_, or over the file kept open
    mutable QImage full_;
    QImage shrunk_;
    bool fitted_ = false; // the last PrepareToDraw asked for a shrunk copy
};

// Of an icon file's pictures it shows the largest, the deepest of equals, the first of ties.
class IcoGraphic : public QtReaderGraphic {
public:
    IcoGraphic() : QtReaderGraphic("ico") {}
};

} // namespace orbelin
