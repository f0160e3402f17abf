#pragma once
// The GIF module's display side: frame bitmaps and palettes, dithering, transparency masks,
// frame drawing, the composed bitmap, the animation painter, and the graphic the picture
// container holds for ".gif" files. It sits on the reading core and keeps its caches in the
// core's GifDisplayData slots, so the core stays free of Qt Gui.
//
// Frames are final classes of the core, so the frame operations are free functions taking the
// frame; the image operations take any GifImage and keep their state in its slot, so they work
// on a bare core image as well as on GifGraphic.
//
// Choices of our own, each held by a test in tests/gif/display_*:
// - Bitmaps are true colour except the frame bitmaps (8-bit indexed, palette padded to 256
//   entries with black, so an index beyond the palette shows black). Selecting and realising
//   palettes is therefore a no-op. A frame bitmap that is not dithered is a view of the
//   frame's own indices rather than a copy of them.
// - A frame drawn smaller than its size is shrunk by area (each pixel the mean of what it
//   covers) into a copy of the drawn size, made from the 8-bit pixels and kept for the next
//   draw at that size; so is the composed bitmap. Large frames keep no 32-bit copy at all:
//   drawn at full size or larger they are converted a band at a time, only where the canvas
//   shows them.
// - The dithered builder reads an index beyond the colour table (also any index of an empty
//   table) as black.
// - A canvas handed to Draw lives only for that call, so a painter that paints straight onto
//   it (dfPaintDirect) runs without a thread.
// - What lies under the picture is read back from a bitmap canvas; from a widget it is the
//   parent widget's background colour.
// - The composed bitmap and the painter's buffers are size-checked like any picture before
//   they are allocated; a failure while drawing is reported once through OnError.
// - ScaledFrameRect of an image whose screen has no size is the whole rectangle.
// - GifGraphic converts its colour tables (global and local) to the screen's colours, from the
//   ICCRGBG1012 profile or from sRGB, so every frame, the dithered ones and the background
//   colour follow without a pass over the pixels; the tables as stored are kept to convert
//   again when the screen's profile changes, which starts the animation again.

#include "core/rounding.h"
#include "gif/gif_image.h"
#include "graphics/graphics.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QPainter;

namespace orbelin {

// A progress handler raises this to cancel the build of a frame bitmap quietly.
class DrawingAborted : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// ---- drawing options and timing ----

enum : std::uint16_t {
    dfThreaded = 0x0001,
    dfTransparent = 0x0002,
    dfAnimate = 0x0004,
    dfLoop = 0x0008,
    dfLoopForever = 0x0010,
    dfCheckCanvas = 0x0020,
    dfPaintDirect = 0x0040,
    dfDither = 0x0080,
    dfDitherOnPaletteScreen = 0x0100,
};
inline constexpr std::uint16_t GIFDefaultDrawOptions = 399;

// In units of a frame delay (hundredths of a second in the file).
inline constexpr int DelayUnitMs = 12; // 12, not 10
inline constexpr int DefaultDelay = 10;
inline constexpr int MinimumDelay = 4;
inline constexpr int MaximumInlineDelay = 1000;
// The platform's "no colour" value: the painter then takes the file's background colour.
inline constexpr std::uint32_t kNoColour = 0x1FFFFFFF;

// ---- palettes ----

// A palette handle: shared, compared by identity, immutable once made.
using GifPaletteEntries = QList<QRgb>;
using PaletteHandle = std::shared_ptr<const GifPaletteEntries>;

PaletteHandle MakeCubePalette();                   // 216 entries, 36r + 6g + b
PaletteHandle MakePalette(const GifColorMap& Map); // none for an empty table

// ---- per-frame caches ----

// A monochrome mask, one bit per pixel, set for transparent pixels. Rows of
// ((Width + 15) div 16) x 2 bytes, top row first, pixel x at bit 0x80 >> (x mod 8).
struct GifMask {
    int Width = 0, Height = 0, RowBytes = 0;
    std::vector<std::uint8_t> Bits;
    bool Transparent(int x, int y) const {
        return (Bits[std::size_t(y) * RowBytes + (x >> 3)] & (0x80 >> (x & 7))) != 0;
    }
};

class GifFrameCache final : public GifDisplayData {
public:
    // Indexed8 with its own copy of BitmapPalette. Built plainly it shows the frame's
    // PixelData in place (read-only: writing to it would make it a copy), which lives as long
    // as this cache: the frame's Clear frees both.
    std::unique_ptr<QImage> FrameBitmap;
    PaletteHandle BitmapPalette; // the copy the bitmap was given
    std::unique_ptr<GifMask> TransparencyMask;
    int MaskIndex = -1; // the transparent index the mask was made for
    PaletteHandle FramePalette;
    // The bitmap converted once for drawing (frames up to CachedCopyPixels only): opaque, and
    // with the mask applied as alpha.
    QImage Opaque, Masked;
    // The frame shrunk by area to the size it was last drawn smaller at, masked or not.
    QImage Shrunk;
    bool ShrunkMasked = false;
    void DropDrawingCopies() { Opaque = Masked = Shrunk = QImage(); }
};

// Frames of up to this many pixels keep a 32-bit copy for drawing at full size or larger;
// larger ones are converted band by band, only where the canvas shows them.
inline constexpr std::int64_t CachedCopyPixels = std::int64_t(1) << 20;

GifFrameCache& FrameCache(GifFrame& Frame);

// Bytes held by a frame's drawing copies (frame bitmap unless it shows the frame's own
// pixels, opaque, masked and shrunk copies).
std::size_t FrameCacheBytes(const GifFrame& Frame);
// Frees the drawing copies of frames other than Keep, lowest index first, until the image's
// frames hold at most its FrameCacheLimit: the 32-bit copies first, then the frame bitmaps,
// which are built again when next drawn. Masks stay.
void TrimFrameCaches(GifImage& Image, const GifFrame* Keep);

// An empty frame has no pixels or no size.
bool FrameEmpty(const GifFrame& Frame);

PaletteHandle GetFramePalette(GifFrame& Frame);
void SetFramePalette(GifFrame& Frame, PaletteHandle Handle);
// Built on first need (progress "Rendering..."); null for an empty frame or a cancelled build.
const QImage* GetFrameBitmap(GifFrame& Frame);
bool HasMask(GifFrame& Frame);
const GifMask* TransparencyMask(GifFrame& Frame);

// The builders; both set MaskOutdated false and may make the mask.
std::unique_ptr<QImage> BuildPlainBitmap(GifFrame& Frame);
std::unique_ptr<QImage> BuildDitheredBitmap(GifFrame& Frame);

// The frame's place inside R, where R stands for the whole logical screen.
ProgressRect ScaledFrameRect(const GifFrame& Frame, const ProgressRect& R);
void DrawFrame(GifFrame& Frame, QPainter& Canvas, const ProgressRect& R, bool Transparent);
void StretchFrame(GifFrame& Frame, QPainter& Canvas, const ProgressRect& F, bool Transparent);
// Source pixels whose mask bit is set keep the destination; the others are copied, stretched
// from the source rectangle to the destination rectangle.
void MaskedStretchBlt(QPainter& Dest, int DestLeft, int DestTop, int DestWidth, int DestHeight,
                      const QImage& Source, int SourceLeft, int SourceTop, int SourceWidth,
                      int SourceHeight, const GifMask& Mask, int MaskLeft, int MaskTop);

QRect ToQRect(const ProgressRect& R);
ProgressRect ToProgressRect(const QRect& R);

// ---- the painter ----

class GifPainter;
using GifPainterEvent = std::function<void(GifPainter* Sender)>;
struct GifPaintCallbacks {
    GifPainterEvent OnPaintStart, OnFramePaint, OnPaintRepeat, OnPaintEnd;
};

// An auto-reset event, initially not signalled.
class GifWakeEvent {
public:
    void Set();
    // True when signalled within ms (the signal is consumed), false on time-out.
    bool WaitFor(int ms);
    // True when signalled now (consumed); for clocks that do not really wait.
    bool TryTake();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

// The painter's clock: tick count and waits. Tests install one that only pretends to wait.
class GifClock {
public:
    virtual ~GifClock() = default;
    virtual std::uint64_t TickCount() = 0;
    // Waits up to ms for the event; true when it was signalled rather than timed out.
    virtual bool WaitForWake(GifWakeEvent& Event, int ms) = 0;
    virtual void Sleep(int ms) = 0;
};
// The clock painters use unless their image names another.
GifClock& RealGifClock();

// What an image is drawn for: the screen's depth and the painters' clock. Every image keeps its
// own, given when it is made, so tests and the decode tool choose theirs per image.
struct GifDisplayContext {
    bool paletteScreen = false; // 8 or fewer bits per pixel: frames are dithered when asked to
    GifClock* clock = nullptr;  // none: the real clock
};
// The context of the screen the program runs on, with the real clock.
GifDisplayContext ScreenDisplayContext();

// Where a painter paints: a bitmap it may open a painter on, or a painter it was handed.
struct GifCanvas {
    QImage* Bitmap = nullptr;
    QPainter* Painter = nullptr;
    bool operator==(const GifCanvas&) const = default;
};

class GifPainter {
public:
    GifPainter(GifPainter** Slot, GifImage* Image, GifCanvas Canvas, const ProgressRect& Rect,
               std::uint16_t Flags);
    GifPainter(const GifPainter&) = delete;
    GifPainter& operator=(const GifPainter&) = delete;
    ~GifPainter();

    void Start();
    void Stop();
    void Execute();
    bool Threaded() const { return (PaintFlags & dfThreaded) != 0; }
    bool Terminated() const { return Terminated_.load(); }

    GifImage* PaintedImage;
    GifCanvas TargetCanvas;
    ProgressRect TargetRect;
    std::uint16_t PaintFlags;
    std::atomic<int> FrameIndex{-1};
    int Disposal = 1, PreviousDisposal = 1;
    std::unique_ptr<QImage> FrameBuffer, PreviousBuffer, BackdropSnapshot;
    QRgb BackgroundColor = 0;
    std::atomic<bool> FramePainted{false};
    GifPainter** OwnerSlot;
    std::unique_ptr<GifWakeEvent> WakeEvent;
    GifPaintCallbacks Callbacks;
    // The image's clock, taken when the painter is made: the painter may outlive its image.
    GifClock* Clock;
    // The delay, in units, of the frame shown last; what the next frame waits.
    int Delay = 0;

    void RunSynchronized(const std::function<void()>& Method);
    void PrepareFrame();
    void PaintFrame();
    void PaintFrameBuffered();
    void FireCallback(const GifPainterEvent& Callback);
    void ReleaseResources();

private:
    friend class GifImageCache;
    void PlayLoop();
    bool WaitForDelay(std::uint64_t StartTick);
    // Main thread: the target is still there to be painted on.
    bool CanPaint() const;
    void ThreadMain();

    std::atomic<bool> Terminated_{false};
    std::atomic<bool> Started_{false};
};

// A frame's delay in units as the painter uses it; threaded painters are not capped.
int FrameDelay(const GifFrame& Frame, bool Threaded);

// ---- per-image state ----

class GifImageCache final : public GifDisplayData {
public:
    PaletteHandle ImagePalette;
    std::unique_ptr<QImage> ComposedBitmap; // RGB32
    PaletteHandle ComposedPalette;          // the palette copy the composed bitmap was given
    // The composed bitmap shrunk by area to the size it was last drawn smaller at, and the
    // composed bitmap's cache key it was made from (the key changes whenever it is painted).
    QImage ShrunkComposed;
    qint64 ShrunkComposedKey = 0;
    bool PaletteModified = false;
    std::mutex PainterLock;
    std::vector<GifPainter*> PainterList;
    GifPainter* ActivePainter = nullptr;
    GifPaintCallbacks PaintCallbacks;
    GifDisplayContext Context;
    // An animation keeps its frames' drawing copies (about five bytes a pixel) up to this
    // many bytes, so a huge one cannot hold several copies of all its frames at once.
    std::size_t FrameCacheLimit = DefaultFrameCacheLimit;
    static constexpr std::size_t DefaultFrameCacheLimit = std::size_t(64) << 20;
};

GifImageCache& ImageCache(GifImage& Image);
GifDisplayContext& DisplayContext(GifImage& Image);
GifClock& ClockOf(GifImage& Image);

bool IsDithering(GifImage& Image);
PaletteHandle GetPalette(GifImage& Image);
void SetPalette(GifImage& Image, PaletteHandle Handle);
QImage* GetComposedBitmap(GifImage& Image);
QImage* NewComposedBitmap(GifImage& Image);
void DropComposedBitmap(GifImage& Image);

GifPainter* CreatePainter(GifImage& Image, GifPainter** Slot, GifCanvas Canvas, std::uint16_t Flags,
                          const ProgressRect& Rect);
void StopPainting(GifImage& Image);
void StopAllPainters(GifImage& Image);
// Stops every painter and makes those still listed forget the image (before it goes).
void DetachPainters(GifImage& Image);
// What Draw does, on any image; the backdrop fills the composed bitmap when the canvas
// cannot be read back (a widget).
void DrawImage(GifImage& Image, QPainter& Canvas, const QRect& Rect);
// Stretches the composed bitmap into Rect: shrunk by area when Rect is smaller, otherwise
// pixel by pixel.
void DrawComposed(GifImage& Image, QPainter& Canvas, const QRect& Rect);

// ---- the graphic the picture container holds ----

class GifGraphic final : public Graphic, public GifImage {
public:
    explicit GifGraphic(GifDisplayContext Context = {});
    ~GifGraphic() override;

    int Width() const override { return GetWidth(); }
    int Height() const override { return GetHeight(); }
    bool Empty() const override { return GetEmpty() || GetWidth() <= 0 || GetHeight() <= 0; }
    using GifImage::LoadFromData;
    // Reads the file as Graphic does, into a block that is cheap to fill.
    void LoadFromFile(const QString& fileName) override;
    // The picture container's progress handler; the core's own is called as well.
    using Graphic::OnProgress;
    void LoadFromData(const QByteArray& data) override;
    void Draw(QPainter& canvas, const QRect& rect) override;
    void Clear() override;
    // The widest colour table, else the colour resolution the screen states.
    int BitsPerPixel() const override;
    int FrameCount() const override { return std::max(1, FrameList.Count()); }
    // The ICCRGBG1012 profile's colours, sRGB without one; Ignored with the reason.
    colour::PictureColour Colour() const override { return ReadColours(); }
    // Converts the colour tables from the ones stored to the screen's profile in force, unless
    // they are converted for it, and drops what was drawn from them. Loading a file or bytes
    // and drawing do it.
    void ConvertColours();

    void Progress(const void* Sender, ProgressStage Stage, std::uint8_t PercentDone, bool RedrawNow,
                  const ProgressRect& R, const std::string& Msg) override;
    void Changed() override { Graphic::Changed(); }
    void PaletteChanged() override;

private:
    // What the profile the image carries says, read once per load.
    const colour::PictureColour& ReadColours() const;
    mutable colour::PictureColour colour_;
    mutable bool coloursRead_ = false;
    // The colour tables as the file stores them (global first, then each frame's); kept from
    // the first conversion on.
    std::vector<std::vector<GifColor>> storedTables_;
    static constexpr quint64 kNotConverted = ~quint64(0);
    quint64 tablesGeneration_ = kNotConverted; // of the screen's profile they are converted for
    bool drawFailed_ = false;
    // Reports posted to run after a paint check that the graphic is still there.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

// Plays the image once, without a thread and without waiting, into a composed bitmap that
// starts as Backdrop; Shown gets the composed bitmap after each painted frame, the frame's
// index and the milliseconds it would be shown.
using GifShownFrame = std::function<void(const QImage& Composed, int FrameIndex, int ShownMs)>;
void PlayComposed(GifGraphic& Image, QRgb Backdrop, const GifShownFrame& Shown);

// Registers GifGraphic for ".gif" with the picture container; each image it makes is drawn
// for Context. The clipboard format is left out: the viewer never copies GIFs through the
// clipboard.
void RegisterGIFFormat(GifDisplayContext Context = ScreenDisplayContext());

} // namespace orbelin
