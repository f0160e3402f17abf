#pragma once
// Bitmap and icon graphics: bitmaps by our own reader, icons by Qt's.

#include "core/work_task.h"
#include "graphics/bmp_reader.h"
#include "graphics/graphics.h"
#include "graphics/screen_copy.h"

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
    int Width() const override { return image_.Shown().width(); }
    int Height() const override { return image_.Shown().height(); }
    // Raises PictureError with the reader's text (WrongFormatError when the data do not
    // start as the format's do); a picture beyond kMaxPicturePixels is refused before its
    // pixels are allocated.
    void LoadFromData(const QByteArray& data) override;
    // Converts the colours again when the screen's profile has changed.
    void PrepareToDraw(const QSize& drawnSize) override;
    void Draw(QPainter& canvas, const QRect& rect) override;
    const QImage* Raster() const override {
        return image_.Shown().isNull() ? nullptr : &image_.Shown();
    }

protected:
    explicit QtReaderGraphic(const char* format) : format_(format) {}

private:
    const char* format_;
    ScreenCopy image_; // in the screen's colours: the formats read so store sRGB
};

// A bitmap: loading reads and checks the headers (and an embedded profile) only; the pixels are
// decoded on the pool for the size they are drawn at. A fitted picture is decoded straight into
// its shrunk copy, so a large bitmap is never held at full size until it is drawn at its size or
// larger. Each decode of an uncompressed file reads its rows from the file again; RLE files are
// held. A decode converts what it made to the screen's colours (a palette picture's colour
// table, a fitted picture's shrunk copy); a picture whose profile is not used counts as sRGB.
class BmpGraphic : public RasterGraphic {
public:
    int Width() const override { return header_.width; }
    int Height() const override { return header_.height; }
    // Raises PictureError for a header that cannot be shown (WrongFormatError when the data do
    // not start with "BM"); the pixel data decide nothing: rows missing from them are black.
    void LoadFromFile(const QString& fileName) override;
    void LoadFromData(const QByteArray& data) override;
    // Decodes on the pool for drawnSize: shrunk to it when it is smaller than the picture on
    // either side, otherwise whole. A decode for another size running is abandoned; so is one
    // for a screen profile no longer in force.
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
    // The header's colour space, or the reason its profile is not used (known at load, or
    // once a decode could not convert through it).
    colour::PictureColour Colour() const override { return colour_; }

    const BmpHeader& Header() const { return header_; }

private:
    // Where a decode's pixels go, as the screen was when it started.
    struct ColourTarget {
        bool convert = false;
        QByteArray icc;
        quint64 generation = 0;
    };
    static ColourTarget CurrentTarget();
    // The size a decode for drawnSize makes.
    QSize DecodedSize(const QSize& drawnSize) const;
    // Raises PictureError; runs on any thread. Converts to target's colours, with the reason in
    // *colourProblem when the picture's profile cannot convert.
    static QImage Decode(const BmpHeader& header, const QString& fileName, const QByteArray& data,
                         QSize size, const std::atomic<bool>* cancelled,
                         const colour::PictureColour& colour, const ColourTarget& target,
                         std::string* colourProblem);
    // Decode on this thread for the screen's profile in force, whose generation it sets.
    QImage DecodeHere(QSize size, quint64* generation) const;

    BmpHeader header_;
    QString fileName_; // an uncompressed file, read again by each decode
    QByteArray data_;  // otherwise the file's bytes
    mutable colour::PictureColour colour_;
    mutable QImage image_;
    mutable QSize wanted_;           // the size of the decode running or last ended
    mutable quint64 generation_ = 0; // of the screen's profile image_ (or the decode) is for
    workpool::Task decoding_;
};

// Of an icon file's pictures it shows the largest, the deepest of equals, the first of ties.
class IcoGraphic : public QtReaderGraphic {
public:
    IcoGraphic() : QtReaderGraphic("ico") {}
};

} // namespace orbelin
