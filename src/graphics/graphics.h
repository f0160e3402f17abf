#pragma once
// Graphics: the abstract graphic every picture format implements, and the picture
// container that picks a graphic class by file extension.

#include "colour/picture_colour.h"
#include "core/errors.h"
#include "core/file_name.h"
#include "core/progress.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;

namespace orbelin {

// The largest picture any reader accepts, in pixels (2^27, e.g. 16384 x 8192: 384 MiB as
// 24-bit). Readers check a picture's size against it before they allocate its pixels.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 27;

// Raises PictureError("Picture too large (W x H pixels)") beyond kMaxPicturePixels, and
// PictureError("Invalid picture size (W x H)") for a side below 1.
void CheckPictureSize(std::int64_t width, std::int64_t height);

class Graphic {
public:
    Graphic() = default;
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;
    virtual ~Graphic() = default;

    // The picture's size as shown: upright, after the orientation the file stores.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The EXIF orientation the file stores, 1 (upright, also when it stores none) to 8. Width,
    // Height, Draw and Raster already show the picture turned upright.
    virtual int Orientation() const { return 1; }
    virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }

    // Reads the whole file into memory and hands it to LoadFromData. Raises PictureError
    // (or a subclass) when the file cannot be read or its data are bad.
    virtual void LoadFromFile(const QString& fileName);
    virtual void LoadFromData(const QByteArray& data) = 0;

    // The size the picture is about to be drawn at, before Raster() and Draw(). A graphic
    // that can decode a shrunk picture for less (a fitted photo) decodes what this size
    // needs, and again, fuller, when a later size needs more. Main thread only.
    virtual void PrepareToDraw(const QSize& drawnSize) { (void)drawnSize; }

    // Draws the picture scaled into rect. Main thread only.
    virtual void Draw(QPainter& canvas, const QRect& rect) = 0;

    // The pixels, for graphics that are plain rasters, so a view can cache a scaled copy;
    // null for graphics that must be drawn (metafiles, animations) or have no pixels yet.
    // Smaller than Width() x Height() when decoded shrunk for the size last prepared.
    virtual const QImage* Raster() const { return nullptr; }

    // What the status bar and the viewer ask of any picture, whatever its format.
    // Bits per pixel as the file stores the picture; 0 for a drawing.
    virtual int BitsPerPixel() const;
    // Frames of an animation; 1 for a still.
    virtual int FrameCount() const { return 1; }
    // Stored as shades of grey.
    virtual bool Grayscale() const { return false; }
    // A drawing (a metafile, an SVG) rather than pixels: sharp at any size.
    virtual bool IsDrawing() const { return false; }
    // A decode is running on a worker.
    virtual bool Decoding() const { return false; }
    // Decodes on the calling thread all that drawing at drawnSize needs, or waits for the
    // decode running: for callers that draw once and at once (printing, copying, the decode
    // tool). Raises PictureError when the decode fails.
    virtual void DecodeNow(const QSize& drawnSize) { PrepareToDraw(drawnSize); }
    void DecodeNow() { DecodeNow(QSize(Width(), Height())); }

    // Pages of a file that holds several pictures (a multi-page TIFF), counted from 0.
    virtual int PageCount() const { return 1; }
    virtual int Page() const { return 0; }
    // Shows another page in place of the one shown; raises PictureError when it cannot be
    // read, and keeps the page shown.
    virtual void ShowPage(int page) { (void)page; }

    // What the picture's stored colours mean: sRGB when the file says nothing; a profile that
    // could not be used is Ignored with the reason (known at load, or once decoded).
    virtual colour::PictureColour Colour() const { return {}; }

    // What the status bar tells beside the picture's facts: something of it not shown
    // ("references outside the picture were not shown"); empty when all of it shows.
    virtual QString Note() const { return {}; }

    // Grows whenever what Draw would show has changed (rows decoded, a new frame).
    quint64 Generation() const { return generation_; }

    // Progress reports and change notices; always delivered on the main thread.
    ProgressHandler OnProgress;
    std::function<void()> OnChange;
    // A failure that happens after loading, while the picture decodes for its first Draw
    // (Draw runs in a paint event and cannot raise); delivered on the main thread after
    // the ending progress report.
    std::function<void(const PictureError&)> OnError;

protected:
    void Changed();
    void Progress(ProgressStage stage, int percentDone, bool redrawNow, const ProgressRect& r,
                  const std::string& msg);
    // Hands error to OnError, or logs it when no handler is installed.
    void Error(const PictureError& error);

private:
    quint64 generation_ = 0;
};

using GraphicFactory = std::function<std::unique_ptr<Graphic>()>;

// The picture container: owns the current graphic, created by the file's extension.
class PictureContainer {
public:
    // Extension without the dot, compared case-insensitively; of two registrations for one
    // extension the later wins.
    static void RegisterFileFormat(const QString& extension, const QString& description,
                                   GraphicFactory factory);
    static void UnregisterFileFormat(const QString& extension);
    static bool IsRegistered(const QString& extension);

    // Creates the graphic for the file's extension and loads it; when the file's first bytes
    // are plainly those of another registered format, that format's graphic. On any failure the
    // previous graphic stays and the error propagates; an unregistered extension raises
    // PictureFormatError("Unknown picture file extension (.ext)"). Given readAs, a registered
    // format, the file is read as that whatever its name and bytes.
    void LoadFromFile(const QString& fileName, const QString& readAs = {});

    Graphic* graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<Graphic> graphic);
    // Takes the other container's picture, loaded elsewhere (read ahead), with the format it
    // opened as; the other is left empty.
    void TakeFrom(PictureContainer& other);
    // The registered extension the picture opened as, lower-case and without the dot: the
    // file's own, or the format its bytes showed; empty for a graphic set by hand.
    const QString& OpenedAs() const { return format_; }
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // Handed on to every graphic the container holds.
    ProgressHandler OnProgress;
    std::function<void()> OnChange;
    std::function<void(const PictureError&)> OnError;

private:
    std::unique_ptr<Graphic> graphic_;
    QString format_;
};

class FrameTimer;
using FrameTimerFactory = std::function<std::unique_ptr<FrameTimer>()>;

// Registers the built-in formats: bmp, ico, jpg, jpeg, pcx, and those libraries read for us (png,
// webp, tif, tiff, tga, svg, svgz, avif, heic, heif, jxl), whose animations step by timers
// from timers (the real clock without one).
void RegisterBuiltinFormats(FrameTimerFactory timers = {});

} // namespace orbelin
