#pragma once
// Bitmap and icon graphics: bitmaps by our own reader, icons by Qt's.

#include "core/work_task.h"
#include "graphics/bmp_reader.h"
#include "graphics/graphics.h"

#include <atomic>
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

// A bitmap: loading reads and checks the headers only; the pixels are decoded on the pool for
// the size they are drawn at. A fitted picture is decoded straight into its shrunk copy, so a
// large bitmap is never held at full size until it is drawn at its size or larger. Each decode
// of an uncompressed file reads its rows from the file again; RLE files are held.
class BmpGraphic : public RasterGraphic {
public:
    int Width() const override { return header_.width; }
    int Height() const override { return header_.height; }
    // Raises PictureError for a header that cannot be shown (WrongFormatError when the data do
    // not start with "BM"); the pixel data decide nothing: rows missing from them are black.
    void LoadFromFile(const QString& fileName) override;
    void LoadFromData(const QByteArray& data) override;
    // Decodes on the pool for drawnSize: shrunk to it when it is smaller than the picture on
    // either side, otherwise whole. A decode for another size running is abandoned.
    void PrepareToDraw(const QSize& drawnSize) override;
    // The same on the calling thread, unless that is what it holds.
    void DecodeNow(const QSize& drawnSize) override;
    using Graphic::DecodeNow;
    bool Decoding() const override { return decoding_.running(); }
    // Draws what it holds; into a rectangle larger than a shrunk copy (a print), the full
    // picture, decoded for this drawing only.
    void Draw(QPainter& canvas, const QRect& rect) override;
    // What the last decode made, which may be another size than the one decoding now; before
    // any decode was asked for, the full picture, decoded now.
    const QImage* Raster() const override;

    const BmpHeader& Header() const { return header_; }

private:
    // The size a decode for drawnSize makes.
    QSize DecodedSize(const QSize& drawnSize) const;
    // Raises PictureError; runs on any thread.
    static QImage Decode(const BmpHeader& header, const QString& fileName, const QByteArray& data,
                         QSize size, const std::atomic<bool>* cancelled);

    BmpHeader header_;
    QString fileName_; // an uncompressed file, read again by each decode
    QByteArray data_;  // otherwise the file's bytes
    mutable QImage image_;
    mutable QSize wanted_; // the size of the decode running or last ended
    workpool::Task decoding_;
};

// Of an icon file's pictures it shows the largest, the deepest of equals, the first of ties.
class IcoGraphic : public QtReaderGraphic {
public:
    IcoGraphic() : QtReaderGraphic("ico") {}
};

} // namespace orbelin
