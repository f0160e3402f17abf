#pragma once
// The formats a library reads for us: PNG through libpng, WebP through libwebp, TIFF through
// libtiff, AVIF through libavif, HEIC through libheif, JPEG XL through libjxl, TGA by our own
// reader, all decoded on a worker for the size drawn; SVG through Qt SVG, drawn on a worker
// at the size it is drawn at.

#include "graphics/background_graphic.h"

#include <memory>

namespace orbelin {

// PNG: every colour type, bit depth and interlacing, shown as 8-bit RGBA. Drawn smaller, a
// picture not interlaced is shrunk row by row as libpng reads it.
class PngGraphic : public BackgroundGraphic {
public:
    PngGraphic();

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
};

// WebP: a still decoded by libwebp at the size drawn; an animation plays its frames at full
// size, by their durations and the file's loop count.
class WebpGraphic : public BackgroundGraphic {
public:
    explicit WebpGraphic(FrameTimerFactory timers = {});

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
};

// TIFF: each page of a file of several, upright by its orientation; strips and tiles are
// shrunk as libtiff reads them when drawn smaller.
class TiffGraphic : public BackgroundGraphic {
public:
    TiffGraphic();

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
    PictureHeader ReadPageHeader(const QByteArray& data, int page) override;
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

// SVG and SVGZ through Qt SVG, never on the main thread. Loading reads only the size the root
// element gives; on a worker the drawing is parsed once (its references checked as
// svg_document.h says) and drawn into a picture of the size it is drawn at, again when that
// size changes; Draw shows the last picture drawn, scaled. A drawing still running after
// kSvgDrawDeadlineMs cannot be stopped: the last picture stays, Note() says why, and the new
// one shows when it comes.
class SvgGraphic : public Graphic {
public:
    explicit SvgGraphic(FrameTimerFactory timers = {});
    ~SvgGraphic() override; // abandons a running drawing without waiting for it
    int Width() const override { return size_.width(); }
    int Height() const override { return size_.height(); }
    // Keeps the file's folder: the only place the drawing's references may be read from.
    void LoadFromFile(const QString& fileName) override;
    // Raises PictureError for data that do not start as an SVG drawing of a size we accept;
    // a drawing that fails further in is reported through OnError when first drawn.
    void LoadFromData(const QByteArray& data) override;
    void PrepareToDraw(const QSize& drawnSize) override;
    void Draw(QPainter& canvas, const QRect& rect) override;
    // Parses and draws on the calling thread; raises PictureError when the drawing is bad.
    void DecodeNow(const QSize& drawnSize) override;
    using Graphic::DecodeNow;
    bool Decoding() const override { return bool(job_); }
    bool IsDrawing() const override { return true; }
    int BitsPerPixel() const override { return 0; }
    QString Note() const override;

    struct Document; // the parsed drawing, used by one thread at a time
    struct Job;      // one drawing at one size, shared with the pool's thread

private:
    void StartDrawing(const QSize& size);
    void Finish(const std::shared_ptr<Job>& job);
    void Overdue();
    void Stop();

    FrameTimerFactory timers_;
    std::unique_ptr<FrameTimer> deadline_;
    QByteArray data_;
    QString folder_;
    QSize size_;
    std::shared_ptr<Document> document_;
    std::shared_ptr<Job> job_;
    QSize wanted_; // to draw at when the running drawing ends
    QImage drawn_;
    quint64 generation_ = 0; // of the screen's profile drawn_ (or the drawing running) is for
    bool refused_ = false;
    bool overdue_ = false;
    bool failed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    workpool::Task drawing_; // last: abandoned first when the graphic goes
};

// How long a drawing may take before the status bar says it is late.
inline constexpr int kSvgDrawDeadlineMs = 3000;

// Registers png, webp, tif, tiff, tga, svg, svgz, avif, heic, heif and jxl; animations step
// by timers from timers (the real clock without one).
void RegisterLibraryFormats(FrameTimerFactory timers = {});

} // namespace orbelin
