#pragma once
// The formats a library reads for us: PNG through libpng, WebP, TIFF and TGA through Qt's
// image readers, AVIF through libavif, HEIC through libheif, JPEG XL through libjxl, all
// decoded whole on a worker; SVG through Qt SVG, drawn at whatever size it is drawn at.

#include "graphics/background_graphic.h"

#include <memory>

class QSvgRenderer;

namespace orbelin {

// A Qt image reader of one format ("webp", "tiff", "tga"), turning pictures upright
// by their stored orientation. An animated WebP plays; of a TIFF only the first page shows.
class QtImageGraphic : public BackgroundGraphic {
public:
    explicit QtImageGraphic(const char* format, FrameTimerFactory timers = {});

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;

private:
    const char* format_;
};

// PNG: every colour type, bit depth and interlacing, shown as 8-bit RGBA.
class PngGraphic : public BackgroundGraphic {
public:
    PngGraphic();

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
};

// An AVIF or HEIC header that could not be read, as the viewer tells it: a WrongFormatError
// when the data do not start as either (the two share their container), the error otherwise.
// Called from the handler of that error.
[[noreturn]] void RaiseIsoMediaHeaderError(const PictureError& error, const QByteArray& data);

// AVIF: a still (the best layer of a layered one) or an image sequence, which plays; cropped,
// turned and mirrored as the file says.
class AvifGraphic : public BackgroundGraphic {
public:
    explicit AvifGraphic(FrameTimerFactory timers = {});

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
};

// HEIC: the primary picture, with the file's rotation and mirroring applied.
class HeifGraphic : public BackgroundGraphic {
public:
    HeifGraphic();

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
};

// JPEG XL: the first frame, upright by the file's orientation.
class JxlGraphic : public BackgroundGraphic {
public:
    JxlGraphic();

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
};

// A drawing, not a raster: its size is the document's own (its view box when it gives no
// size), and every Draw renders it afresh at the size drawn, so it stays sharp when zoomed.
class SvgGraphic : public Graphic {
public:
    SvgGraphic();
    ~SvgGraphic() override;
    int Width() const override { return size_.width(); }
    int Height() const override { return size_.height(); }
    // Keeps the file's folder: the only place the drawing's references may be read from.
    void LoadFromFile(const QString& fileName) override;
    // Raises PictureError for data that are not a drawing Qt SVG can show.
    void LoadFromData(const QByteArray& data) override;
    void Draw(QPainter& canvas, const QRect& rect) override;
    bool IsDrawing() const override { return true; }
    int BitsPerPixel() const override { return 0; }
    QString Note() const override;

private:
    std::unique_ptr<QSvgRenderer> renderer_;
    QSize size_;
    QString folder_;
    bool refused_ = false;
};

// Registers png, webp, tif, tiff, tga, svg, svgz, avif, heic, heif and jxl; animations step
// by timers from timers (the real clock without one).
void RegisterLibraryFormats(FrameTimerFactory timers = {});

} // namespace orbelin
