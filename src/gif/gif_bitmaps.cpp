// Frame bitmaps and colour mapping: palettes, the plain and the dithered builders, masks,
// frame drawing and the composed bitmap.
#include "gif/gif_display.h"

#include "core/screen.h"
#include "graphics/area_shrink.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orbelin {

GifDisplayContext ScreenDisplayContext() {
    return {screen::BitsPerPixel() <= 8, nullptr};
}

// ---- palettes ----

PaletteHandle MakeCubePalette() {
    auto entries = std::make_shared<GifPaletteEntries>();
    entries->reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries->append(qRgb(51 * r, 51 * g, 51 * b));
    return entries;
}

PaletteHandle MakePalette(const GifColorMap& Map) {
    if (Map.EntryCount <= 0) return nullptr;
    auto entries = std::make_shared<GifPaletteEntries>();
    entries->reserve(Map.EntryCount);
    for (int i = 0; i < Map.EntryCount; ++i) {
        const GifColor& c = Map.ColorEntries[std::size_t(i)];
        entries->append(qRgb(c.Red, c.Green, c.Blue));
    }
    return entries;
}

GifFrameCache& FrameCache(GifFrame& Frame) {
    if (!Frame.DisplayData) Frame.DisplayData = std::make_unique<GifFrameCache>();
    return static_cast<GifFrameCache&>(*Frame.DisplayData);
}

GifImageCache& ImageCache(GifImage& Image) {
    if (!Image.DisplayData) Image.DisplayData = std::make_unique<GifImageCache>();
    return static_cast<GifImageCache&>(*Image.DisplayData);
}

GifDisplayContext& DisplayContext(GifImage& Image) {
    return ImageCache(Image).Context;
}

GifClock& ClockOf(GifImage& Image) {
    GifClock* clock = DisplayContext(Image).clock;
    return clock ? *clock : RealGifClock();
}

namespace {

// A rectangle's size in the canvas's own pixels: twice its size on a screen of double density.
QSize DeviceSize(const QPainter& Canvas, QSize size) {
    const qreal dpr = Canvas.device() ? Canvas.device()->devicePixelRatioF() : 1.0;
    if (dpr == 1.0) return size;
    return QSize(qRound(size.width() * dpr), qRound(size.height() * dpr));
}

// A plain frame bitmap is a view of the frame's indices and holds no pixels of its own.
bool ShowsFramePixels(const GifFrame& Frame, const QImage& Bitmap) {
    return Frame.PixelData && Bitmap.constBits() == Frame.PixelData.get();
}

} // namespace

std::size_t FrameCacheBytes(const GifFrame& Frame) {
    if (!Frame.DisplayData) return 0;
    const auto& cache = static_cast<const GifFrameCache&>(*Frame.DisplayData);
    std::size_t bytes = cache.FrameBitmap && !ShowsFramePixels(Frame, *cache.FrameBitmap)
                            ? std::size_t(cache.FrameBitmap->sizeInBytes())
                            : 0;
    return bytes + std::size_t(cache.Opaque.sizeInBytes()) +
           std::size_t(cache.Masked.sizeInBytes()) + std::size_t(cache.Shrunk.sizeInBytes());
}

void TrimFrameCaches(GifImage& Image, const GifFrame* Keep) {
    const std::size_t limit = ImageCache(Image).FrameCacheLimit;
    std::size_t total = 0;
    for (const auto& frame : Image.FrameList.ItemList)
        total += FrameCacheBytes(*frame);
    // The 32-bit copies go first (four bytes a pixel, quick to make again from the bitmap);
    // the frame bitmaps only when they alone are over the limit.
    for (const bool bitmaps : {false, true}) {
        for (const auto& frame : Image.FrameList.ItemList) {
            if (total <= limit) return;
            if (frame.get() == Keep || !frame->DisplayData) continue;
            total -= FrameCacheBytes(*frame);
            GifFrameCache& cache = FrameCache(*frame);
            cache.DropDrawingCopies();
            if (bitmaps) {
                // Back to the state before the first build: the palette goes with the bitmap.
                cache.FrameBitmap.reset();
                cache.BitmapPalette.reset();
            }
            total += FrameCacheBytes(*frame);
        }
    }
}

bool FrameEmpty(const GifFrame& Frame) {
    return !Frame.PixelData || Frame.PixelDataSize == 0 || Frame.FrameWidth() == 0 ||
           Frame.FrameHeight() == 0;
}

bool IsDithering(GifImage& Image) {
    return (Image.DrawFlags & dfDither) &&
           (!(Image.DrawFlags & dfDitherOnPaletteScreen) || DisplayContext(Image).paletteScreen);
}

PaletteHandle GetFramePalette(GifFrame& Frame) {
    GifFrameCache& cache = FrameCache(Frame);
    if (cache.FrameBitmap && cache.BitmapPalette) return cache.BitmapPalette;
    if (cache.FramePalette) return cache.FramePalette;
    if (Frame.OwnerImage && IsDithering(*Frame.OwnerImage)) {
        cache.FramePalette = MakeCubePalette();
        return cache.FramePalette;
    }
    if (Frame.LocalColors.EntryCount > 0) {
        cache.FramePalette = MakePalette(Frame.LocalColors);
        return cache.FramePalette;
    }
    return Frame.OwnerImage ? GetPalette(*Frame.OwnerImage) : nullptr;
}

void SetFramePalette(GifFrame& Frame, PaletteHandle Handle) {
    GifFrameCache& cache = FrameCache(Frame);
    if (Handle == cache.FramePalette) return;
    bool freed = false;
    if (cache.FrameBitmap && cache.BitmapPalette != Handle) {
        cache.FrameBitmap.reset();
        cache.BitmapPalette.reset();
        cache.DropDrawingCopies();
        freed = true;
    }
    cache.FramePalette = std::move(Handle);
    if (freed && Frame.OwnerImage) {
        ImageCache(*Frame.OwnerImage).PaletteModified = true;
        Frame.OwnerImage->Changed();
    }
}

PaletteHandle GetPalette(GifImage& Image) {
    if (Image.PaletteBusy) RaiseGIFError(gifmsg::NoColorTable);
    Image.PaletteBusy = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{Image.PaletteBusy};
    GifImageCache& cache = ImageCache(Image);
    if (cache.ComposedBitmap && cache.ComposedPalette) return cache.ComposedPalette;
    if (cache.ImagePalette) return cache.ImagePalette;
    if (IsDithering(Image)) {
        cache.ImagePalette = MakeCubePalette();
        return cache.ImagePalette;
    }
    if (Image.HeaderItem.GlobalColors.EntryCount > 0) {
        cache.ImagePalette = MakePalette(Image.HeaderItem.GlobalColors);
        return cache.ImagePalette;
    }
    if (Image.FrameList.Count() > 0) return GetFramePalette(*Image.FrameList[0]);
    return nullptr;
}

void SetPalette(GifImage& Image, PaletteHandle Handle) {
    GifImageCache& cache = ImageCache(Image);
    if (Handle == cache.ImagePalette) return;
    bool dropped = false;
    if (cache.ComposedBitmap && cache.ComposedPalette != Handle) {
        DropComposedBitmap(Image);
        dropped = true;
    }
    cache.ImagePalette = std::move(Handle);
    if (dropped) {
        cache.PaletteModified = true;
        Image.Changed();
    }
}

// ---- frame bitmaps ----

namespace {

int MaskRowBytes(int width) {
    return (width + 15) / 16 * 2;
}

// Step 1 to 3 shared by both builders. Returns the bitmap; wantMask and the buffer say
// whether a mask is being made.
struct BuildStart {
    std::unique_ptr<QImage> bitmap;
    PaletteHandle palette;
    bool wantMask = false;
    int transparentIndex = -1;
    std::unique_ptr<GifMask> mask;
};

// A plain build of a frame with pixels shows them in place; every other build has pixels of
// its own.
BuildStart StartBuild(GifFrame& Frame, bool inPlace) {
    BuildStart s;
    const int w = Frame.FrameWidth(), h = Frame.FrameHeight();
    inPlace = inPlace && !FrameEmpty(Frame) && Frame.PixelDataSize >= std::uint64_t(w) * h;
    if (inPlace)
        s.bitmap = std::make_unique<QImage>(static_cast<const uchar*>(Frame.PixelData.get()), w, h,
                                            qsizetype(w), QImage::Format_Indexed8);
    else
        s.bitmap =
            std::make_unique<QImage>(std::max(w, 1), std::max(h, 1), QImage::Format_Indexed8);
    if (w == 0 || h == 0) *s.bitmap = QImage();
    if (s.bitmap->isNull() && w > 0 && h > 0) RaiseGIFError(gifmsg::OutOfMemory);
    const PaletteHandle source = GetFramePalette(Frame);
    if (source) s.palette = std::make_shared<GifPaletteEntries>(*source);
    if (!s.bitmap->isNull()) {
        // Indices beyond the palette show black rather than whatever follows it.
        GifPaletteEntries table = s.palette ? *s.palette : GifPaletteEntries{};
        while (table.size() < 256)
            table.append(qRgb(0, 0, 0));
        table.resize(256);
        s.bitmap->setColorTable(table);
    }
    if (FrameEmpty(Frame)) return s;
    s.wantMask = Frame.MaskOutdated && Frame.HasTransparency;
    Frame.MaskOutdated = false;
    if (s.wantMask) {
        s.transparentIndex =
            Frame.ControlExtension ? Frame.ControlExtension->TransparentIndex() : -1;
        s.mask = std::make_unique<GifMask>();
        s.mask->Width = w;
        s.mask->Height = h;
        s.mask->RowBytes = MaskRowBytes(w);
        s.mask->Bits.assign(std::size_t(s.mask->RowBytes) * h, 0);
    }
    return s;
}

void RowProgress(GifFrame& Frame, int y) {
    if (y % 32 != 0 || !Frame.OwnerImage) return;
    const int percent = static_cast<int>(std::int64_t(y) * 100 / Frame.FrameHeight());
    Frame.OwnerImage->Progress(&Frame, ProgressStage::Running, static_cast<std::uint8_t>(percent),
                               false, ProgressRect{}, gifmsg::Rendering);
}

// The mask is kept only when some pixel matched.
void FinishBuild(GifFrame& Frame, BuildStart& s, bool matched) {
    if (!s.wantMask || !matched) return;
    GifFrameCache& cache = FrameCache(Frame);
    cache.TransparencyMask = std::move(s.mask);
    cache.MaskIndex = s.transparentIndex;
}

// The frame's top-left part that lies on the logical screen: what lies beyond is never shown,
// and a few bytes of file may declare a frame of hundreds of millions of pixels there.
QSize ShownPart(const GifFrame& Frame) {
    const int w = Frame.FrameWidth(), h = Frame.FrameHeight();
    const GifImage* image = Frame.OwnerImage;
    if (!image || image->GetWidth() == 0 || image->GetHeight() == 0) return QSize(w, h);
    return QSize(std::clamp(image->GetWidth() - Frame.FrameLeft(), 0, w),
                 std::clamp(image->GetHeight() - Frame.FrameTop(), 0, h));
}

int RoundCube(double v) {
    return roundHalfToEven(v / 51.0);
}

} // namespace

std::unique_ptr<QImage> BuildPlainBitmap(GifFrame& Frame) {
    BuildStart s = StartBuild(Frame, true);
    FrameCache(Frame).BitmapPalette = s.palette;
    if (FrameEmpty(Frame)) return std::move(s.bitmap);
    const int w = Frame.FrameWidth(), h = Frame.FrameHeight();
    const QSize shown = ShownPart(Frame);
    const bool inPlace = ShowsFramePixels(Frame, *s.bitmap);
    bool matched = false;
    for (int y = 0; y < h; ++y) {
        RowProgress(Frame, y);
        const std::uint8_t* src = Frame.PixelData.get() + std::size_t(y) * w;
        if (!inPlace) std::memcpy(s.bitmap->scanLine(y), src, std::size_t(w));
        if (!s.wantMask || y >= shown.height()) continue;
        std::uint8_t* maskRow = s.mask->Bits.data() + std::size_t(y) * s.mask->RowBytes;
        for (int x = 0; x < shown.width(); ++x)
            if (src[x] == s.transparentIndex) {
                maskRow[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
                matched = true;
            }
    }
    FinishBuild(Frame, s, matched);
    return std::move(s.bitmap);
}

std::unique_ptr<QImage> BuildDitheredBitmap(GifFrame& Frame) {
    BuildStart s = StartBuild(Frame, false);
    FrameCache(Frame).BitmapPalette = s.palette;
    if (FrameEmpty(Frame)) return std::move(s.bitmap);
    const int w = Frame.FrameWidth(), h = Frame.FrameHeight();
    // Indices the table does not hold (also every index of an empty table) count as black.
    const GifColorMap& colors = Frame.EffectiveColors();
    GifColor lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = i < colors.EntryCount ? colors.ColorEntries[std::size_t(i)] : GifColor{0, 0, 0};

    // Rows below the logical screen are never shown and are left black. The rows that reach
    // it are dithered at the frame's full width: in a backward row the error travels in from
    // the frame's right edge, so cropping them would change the pixels on the screen.
    const QSize shown = ShownPart(Frame);
    const int shownRows = shown.isEmpty() ? 0 : shown.height();
    const std::size_t n = std::size_t(w) + 2;
    std::vector<std::int32_t> curR(n), curG(n), curB(n), nextR(n), nextG(n), nextB(n);
    bool matched = false;
    for (int y = 0; y < h; ++y) {
        RowProgress(Frame, y);
        std::uint8_t* dst = s.bitmap->scanLine(y);
        if (y >= shownRows) {
            std::memset(dst, 0, std::size_t(w));
            continue;
        }
        std::fill(nextR.begin(), nextR.end(), 0);
        std::fill(nextG.begin(), nextG.end(), 0);
        std::fill(nextB.begin(), nextB.end(), 0);
        const std::uint8_t* src = Frame.PixelData.get() + std::size_t(y) * w;
        std::uint8_t* maskRow =
            s.wantMask ? s.mask->Bits.data() + std::size_t(y) * s.mask->RowBytes : nullptr;
        const bool forward = y % 2 == 0;
        for (int step = 0; step < w; ++step) {
            const int x = forward ? step : w - 1 - step;
            const GifColor c = lut[src[x]];
            if (s.wantMask && src[x] == s.transparentIndex) {
                maskRow[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
                matched = true;
                dst[x] = static_cast<std::uint8_t>(RoundCube(c.Blue) + 6 * RoundCube(c.Green) +
                                                   36 * RoundCube(c.Red));
                continue;
            }
            const std::size_t e1 = std::size_t(x) + 1;
            int q[3];
            const int value[3] = {c.Red, c.Green, c.Blue};
            std::vector<std::int32_t>* cur[3] = {&curR, &curG, &curB};
            std::vector<std::int32_t>* next[3] = {&nextR, &nextG, &nextB};
            for (int ch = 0; ch < 3; ++ch) {
                const std::int32_t v = value[ch] + (*cur[ch])[e1] / 1024;
                q[ch] = std::clamp(RoundCube(v), 0, 5);
                const std::int32_t e = (v - 51 * q[ch]) * 1024;
                std::vector<std::int32_t>& cr = *cur[ch];
                std::vector<std::int32_t>& nx = *next[ch];
                if (forward) {
                    cr[e1 + 1] += 7 * e / 16;
                    nx[e1 - 1] += 3 * e / 16;
                    nx[e1] += 5 * e / 16;
                    nx[e1 + 1] += e / 16;
                } else {
                    cr[e1 - 1] += 7 * e / 16;
                    nx[e1 + 1] += 3 * e / 16;
                    nx[e1] += 5 * e / 16;
                    nx[e1 - 1] += e / 16;
                }
            }
            dst[x] = static_cast<std::uint8_t>(q[2] + 6 * q[1] + 36 * q[0]);
        }
        curR.swap(nextR);
        curG.swap(nextG);
        curB.swap(nextB);
    }
    FinishBuild(Frame, s, matched);
    return std::move(s.bitmap);
}

const QImage* GetFrameBitmap(GifFrame& Frame) {
    GifFrameCache& cache = FrameCache(Frame);
    if (cache.FrameBitmap) return cache.FrameBitmap.get();
    if (FrameEmpty(Frame)) return nullptr;
    GifImage* image = Frame.OwnerImage;
    auto report = [&](ProgressStage stage, int percent, bool redraw) {
        if (image)
            image->Progress(&Frame, stage, static_cast<std::uint8_t>(percent), redraw,
                            ProgressRect{}, gifmsg::Rendering);
    };
    try {
        report(ProgressStage::Starting, 0, false);
        std::unique_ptr<QImage> bitmap;
        try {
            bitmap =
                image && IsDithering(*image) ? BuildDitheredBitmap(Frame) : BuildPlainBitmap(Frame);
        } catch (...) {
            cache.BitmapPalette.reset();
            report(ProgressStage::Ending, 0, image && ImageCache(*image).PaletteModified);
            throw;
        }
        cache.FrameBitmap = std::move(bitmap);
        cache.DropDrawingCopies();
        if (image) TrimFrameCaches(*image, &Frame);
        report(ProgressStage::Ending, 100, image && ImageCache(*image).PaletteModified);
    } catch (const DrawingAborted&) {
        cache.FrameBitmap.reset();
        cache.BitmapPalette.reset();
        return nullptr;
    }
    return cache.FrameBitmap.get();
}

bool HasMask(GifFrame& Frame) {
    GifFrameCache& cache = FrameCache(Frame);
    if (Frame.MaskOutdated && Frame.HasTransparency) {
        cache.FrameBitmap.reset();
        cache.BitmapPalette.reset();
        GetFrameBitmap(Frame);
    }
    return cache.TransparencyMask != nullptr;
}

const GifMask* TransparencyMask(GifFrame& Frame) {
    return FrameCache(Frame).TransparencyMask.get();
}

// ---- geometry and drawing ----

ProgressRect ScaledFrameRect(const GifFrame& Frame, const ProgressRect& R) {
    const int rw = R.Right - R.Left, rh = R.Bottom - R.Top;
    const int w = Frame.OwnerImage ? Frame.OwnerImage->GetWidth() : 0;
    const int h = Frame.OwnerImage ? Frame.OwnerImage->GetHeight() : 0;
    // A screen of no size cannot be scaled from; the frame then stands for all of R.
    if (w == 0 || h == 0) return R;
    return ProgressRect{R.Left + multiplyDivide(Frame.FrameLeft(), rw, w),
                        R.Top + multiplyDivide(Frame.FrameTop(), rh, h),
                        R.Left + multiplyDivide(Frame.FrameLeft() + Frame.FrameWidth(), rw, w),
                        R.Top + multiplyDivide(Frame.FrameTop() + Frame.FrameHeight(), rh, h)};
}

QRect ToQRect(const ProgressRect& R) {
    return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}
ProgressRect ToProgressRect(const QRect& R) {
    return ProgressRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

namespace {
void StretchFramePart(GifFrame& Frame, QPainter& Canvas, const QRect& target, bool Transparent,
                      QSize part);
} // namespace

void DrawFrame(GifFrame& Frame, QPainter& Canvas, const ProgressRect& R, bool Transparent) {
    const QSize part = ShownPart(Frame);
    const ProgressRect F = ScaledFrameRect(Frame, R);
    if (part == QSize(Frame.FrameWidth(), Frame.FrameHeight())) {
        StretchFrame(Frame, Canvas, F, Transparent);
        return;
    }
    // Only the part on the logical screen is drawn, scaled as the whole frame would be.
    if (part.isEmpty()) return;
    const GifImage& image = *Frame.OwnerImage;
    const int rw = R.Right - R.Left, rh = R.Bottom - R.Top;
    const int right =
        R.Left + multiplyDivide(Frame.FrameLeft() + part.width(), rw, image.GetWidth());
    const int bottom =
        R.Top + multiplyDivide(Frame.FrameTop() + part.height(), rh, image.GetHeight());
    StretchFramePart(Frame, Canvas, QRect(F.Left, F.Top, right - F.Left, bottom - F.Top),
                     Transparent, part);
}

namespace {

// The source with alpha 0 where the mask is set, opaque elsewhere.
QImage ApplyMask(const QImage& source, const QRect& part, const GifMask& mask, QPoint maskAt) {
    QImage out = source.copy(part).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int my = maskAt.y() + y;
        for (int x = 0; x < out.width(); ++x) {
            const int mx = maskAt.x() + x;
            const bool keep = mx >= 0 && my >= 0 && mx < mask.Width && my < mask.Height &&
                              mask.Transparent(mx, my);
            if (keep) row[x] = 0;
        }
    }
    return out;
}

void DrawStretched(QPainter& canvas, const QRect& target, const QImage& image) {
    const bool smooth = canvas.testRenderHint(QPainter::SmoothPixmapTransform);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(target, image);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace

void MaskedStretchBlt(QPainter& Dest, int DestLeft, int DestTop, int DestWidth, int DestHeight,
                      const QImage& Source, int SourceLeft, int SourceTop, int SourceWidth,
                      int SourceHeight, const GifMask& Mask, int MaskLeft, int MaskTop) {
    if (DestWidth == 0 || DestHeight == 0 || SourceWidth <= 0 || SourceHeight <= 0) return;
    const QImage masked = ApplyMask(Source, QRect(SourceLeft, SourceTop, SourceWidth, SourceHeight),
                                    Mask, QPoint(MaskLeft, MaskTop));
    const QPainter::CompositionMode mode = Dest.compositionMode();
    Dest.setCompositionMode(QPainter::CompositionMode_SourceOver);
    DrawStretched(Dest, QRect(DestLeft, DestTop, DestWidth, DestHeight), masked);
    Dest.setCompositionMode(mode);
}

namespace {

// The frame bitmap's colours, 256 of them, opaque.
QVector<QRgb> OpaqueColours(const QImage& bitmap) {
    QVector<QRgb> colours = bitmap.colorTable();
    colours.resize(256, qRgb(0, 0, 0));
    for (QRgb& c : colours)
        c |= 0xFF000000u;
    return colours;
}

// The frame shrunk by area to size, with its transparent pixels left out when a mask is given.
QImage ShrinkFrame(const GifFrame& Frame, const GifFrameCache& cache, const QImage& whole,
                   const GifMask* mask, QSize size, QSize part) {
    // The part, sharing the frame's pixels.
    QImage bitmap = whole;
    if (part != whole.size()) {
        bitmap = QImage(whole.constBits(), part.width(), part.height(), whole.bytesPerLine(),
                        whole.format());
        bitmap.setColorTable(whole.colorTable());
    }
    if (!mask) return shrinkByArea(bitmap, size);
    const QVector<QRgb> colours = OpaqueColours(bitmap);
    if (ShowsFramePixels(Frame, whole) && cache.MaskIndex >= 0 && cache.MaskIndex < 256) {
        // The mask marks exactly the pixels of its index: a colour table with that index
        // transparent over the same bytes says the same, and shrinks on every core.
        QImage view(bitmap.constBits(), bitmap.width(), bitmap.height(), bitmap.bytesPerLine(),
                    QImage::Format_Indexed8);
        QVector<QRgb> table = colours;
        table[cache.MaskIndex] = 0;
        view.setColorTable(table);
        return shrinkByArea(view, size);
    }
    AreaShrinker shrinker(bitmap.size(), size, true);
    std::vector<QRgb> row(std::size_t(bitmap.width()));
    for (int y = 0; y < bitmap.height(); ++y) {
        const uchar* indices = bitmap.constScanLine(y);
        for (int x = 0; x < bitmap.width(); ++x)
            row[std::size_t(x)] = mask->Transparent(x, y) ? 0 : colours[indices[x]];
        shrinker.addRow(y, row.data());
    }
    return shrinker.take();
}

// The part of target the canvas can show: its clip, the paint event's area and the device.
QRect VisiblePart(QPainter& canvas, const QRect& target) {
    QRect visible = target;
    if (canvas.hasClipping()) visible &= canvas.clipBoundingRect().toAlignedRect();
    bool invertible = false;
    const QTransform fromDevice = canvas.deviceTransform().inverted(&invertible);
    QPaintEngine* engine = canvas.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!invertible || !device) return visible;
    QRect area(0, 0, device->width(), device->height());
    const QRegion systemClip = engine->systemClip();
    if (!systemClip.isEmpty()) area &= systemClip.boundingRect();
    return visible & fromDevice.mapRect(QRectF(area)).toAlignedRect();
}

// Draws the frame stretched into target, converting to 32 bits only the source pixels that
// the visible part shows, a band of rows at a time, so no full-size copy is ever made.
void DrawInBands(QPainter& canvas, const QRect& target, const QImage& bitmap, const GifMask* mask,
                 const QRect& visible) {
    if (visible.isEmpty()) return;
    const int w = bitmap.width(), h = bitmap.height();
    const double sx = double(w) / target.width(), sy = double(h) / target.height();
    const bool unscaled = target.size() == bitmap.size();
    // A pixel more on each side covers what rounding may show of the neighbours.
    const int x0 = std::max(0, int(std::floor((visible.left() - target.left()) * sx)) - 1);
    const int x1 = std::min(w, int(std::ceil((visible.right() + 1 - target.left()) * sx)) + 1);
    const int y0 = std::max(0, int(std::floor((visible.top() - target.top()) * sy)) - 1);
    const int y1 = std::min(h, int(std::ceil((visible.bottom() + 1 - target.top()) * sy)) + 1);
    if (x0 >= x1 || y0 >= y1) return;
    // Bands of about a megabyte on a raster canvas; other engines (a printer) get one piece,
    // which they may smooth as a whole. Stretched bands share a row, so rounding can leave no
    // gap between them: the shared row draws the same pixels twice.
    const bool raster =
        canvas.paintEngine() && canvas.paintEngine()->type() == QPaintEngine::Raster;
    const int overlap = unscaled ? 0 : 1;
    const int rows = raster ? std::max(2, (1 << 20) / (4 * (x1 - x0))) : y1 - y0 + overlap;
    const QImage::Format format = mask ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage band(x1 - x0, std::min(rows, y1 - y0), format);
    if (band.isNull()) RaiseGIFError(gifmsg::OutOfMemory);
    const QVector<QRgb> colours = OpaqueColours(bitmap);
    for (int by = y0;;) {
        const int n = std::min(band.height(), y1 - by);
        for (int i = 0; i < n; ++i) {
            const uchar* indices = bitmap.constScanLine(by + i) + x0;
            auto* out = reinterpret_cast<QRgb*>(band.scanLine(i));
            for (int x = 0; x < x1 - x0; ++x)
                out[x] = mask && mask->Transparent(x0 + x, by + i) ? 0 : colours[indices[x]];
        }
        const QImage part(band.constBits(), band.width(), n, band.bytesPerLine(), format);
        if (unscaled)
            canvas.drawImage(target.topLeft() + QPoint(x0, by), part);
        else
            canvas.drawImage(
                QRectF(target.left() + x0 / sx, target.top() + by / sy, (x1 - x0) / sx, n / sy),
                part);
        if (by + n >= y1) break;
        by += n - overlap;
    }
}

} // namespace

void StretchFrame(GifFrame& Frame, QPainter& Canvas, const ProgressRect& F, bool Transparent) {
    StretchFramePart(Frame, Canvas, ToQRect(F), Transparent, QSize());
}

namespace {

// Stretches the frame's top-left part (all of it when part is empty) into target.
void StretchFramePart(GifFrame& Frame, QPainter& Canvas, const QRect& target, bool Transparent,
                      QSize part) {
    const bool masked = Transparent && Frame.HasTransparency && HasMask(Frame);
    const QImage* whole = GetFrameBitmap(Frame);
    if (!whole) return;
    if (target.isEmpty()) return;
    if (part.isEmpty()) part = whole->size();
    part = part.boundedTo(whole->size());
    GifFrameCache& cache = FrameCache(Frame);
    const GifMask* mask = masked ? cache.TransparencyMask.get() : nullptr;
    // The canvas gets its mode and hint back however drawing ends.
    struct Restore {
        QPainter& canvas;
        QPainter::CompositionMode mode = canvas.compositionMode();
        bool smooth = canvas.testRenderHint(QPainter::SmoothPixmapTransform);
        ~Restore() {
            canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            canvas.setCompositionMode(mode);
        }
    } restore{Canvas};
    if (mask) Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The part drawn, sharing the frame's pixels.
    QImage bitmap = part == whole->size() ? *whole
                                          : QImage(whole->constBits(), part.width(), part.height(),
                                                   whole->bytesPerLine(), whole->format());
    if (part != whole->size()) bitmap.setColorTable(whole->colorTable());
    const QSize size = part;
    // Shrunk to the canvas's device pixels, so a high-density screen keeps the detail.
    const QSize device = DeviceSize(Canvas, target.size());
    if (device.width() <= size.width() && device.height() <= size.height() && device != size) {
        // Smaller: a copy of the drawn size, averaged over what each pixel covers, made
        // straight from the 8-bit pixels and kept for the next draw at this size.
        // A fitted view has no use for the full-size copies; they are made again when the
        // frame is drawn at full size.
        cache.Opaque = cache.Masked = QImage();
        if (cache.Shrunk.size() != device || cache.ShrunkMasked != (mask != nullptr)) {
            cache.Shrunk = QImage();
            cache.Shrunk = ShrinkFrame(Frame, cache, *whole, mask, device, part);
            cache.ShrunkMasked = mask != nullptr;
            if (cache.Shrunk.isNull()) RaiseGIFError(gifmsg::OutOfMemory);
            if (Frame.OwnerImage) TrimFrameCaches(*Frame.OwnerImage, &Frame);
        }
        Canvas.drawImage(QRectF(target), cache.Shrunk);
    } else if (std::int64_t(size.width()) * size.height() <= CachedCopyPixels) {
        // Small frames keep their 32-bit copy: animations draw them again and again.
        QImage& copy = mask ? cache.Masked : cache.Opaque;
        if (copy.isNull()) {
            copy = mask ? ApplyMask(bitmap, bitmap.rect(), *mask, QPoint(0, 0))
                        : bitmap.convertToFormat(QImage::Format_RGB32);
            if (Frame.OwnerImage) TrimFrameCaches(*Frame.OwnerImage, &Frame);
        }
        Canvas.drawImage(target, copy);
    } else {
        DrawInBands(Canvas, target, bitmap, mask, VisiblePart(Canvas, target));
    }
}

} // namespace

// ---- the composed bitmap ----

namespace {

std::unique_ptr<QImage> MakeComposed(GifImage& Image, GifImageCache& cache) {
    CheckPictureSize(Image.GetWidth(), Image.GetHeight());
    const PaletteHandle palette = GetPalette(Image);
    auto bitmap =
        std::make_unique<QImage>(Image.GetWidth(), Image.GetHeight(), QImage::Format_RGB32);
    if (bitmap->isNull()) RaiseGIFError(gifmsg::OutOfMemory);
    // A new bitmap starts white, as a fresh platform bitmap does.
    bitmap->fill(Qt::white);
    cache.ComposedPalette = palette ? std::make_shared<GifPaletteEntries>(*palette) : nullptr;
    return bitmap;
}

} // namespace

QImage* GetComposedBitmap(GifImage& Image) {
    if (Image.GetEmpty()) return nullptr;
    GifImageCache& cache = ImageCache(Image);
    if (cache.ComposedBitmap) return cache.ComposedBitmap.get();
    GifFrame& first = *Image.FrameList[0];
    if (first.FrameWidth() == Image.GetWidth() && first.FrameHeight() == Image.GetHeight()) {
        const QImage* bitmap = GetFrameBitmap(first);
        auto composed = std::make_unique<QImage>(
            bitmap ? bitmap->convertToFormat(QImage::Format_RGB32) : QImage());
        if (composed->isNull()) {
            *composed = QImage(std::max(Image.GetWidth(), 1), std::max(Image.GetHeight(), 1),
                               QImage::Format_RGB32);
            composed->fill(Qt::white);
        }
        cache.ComposedPalette = FrameCache(first).BitmapPalette;
        cache.ComposedBitmap = std::move(composed);
    } else {
        cache.ComposedBitmap = MakeComposed(Image, cache);
        QPainter canvas(cache.ComposedBitmap.get());
        DrawFrame(first, canvas, ToProgressRect(cache.ComposedBitmap->rect()), false);
    }
    return cache.ComposedBitmap.get();
}

QImage* NewComposedBitmap(GifImage& Image) {
    GifImageCache& cache = ImageCache(Image);
    if (!cache.ComposedBitmap) cache.ComposedBitmap = MakeComposed(Image, cache);
    return cache.ComposedBitmap.get();
}

void DropComposedBitmap(GifImage& Image) {
    GifImageCache& cache = ImageCache(Image);
    if (cache.ActivePainter) cache.ActivePainter->Stop();
    cache.ComposedBitmap.reset();
    cache.ComposedPalette.reset();
    cache.ShrunkComposed = QImage();
}

void DrawComposed(GifImage& Image, QPainter& Canvas, const QRect& Rect) {
    const QImage* composed = GetComposedBitmap(Image);
    if (!composed) return;
    GifImageCache& cache = ImageCache(Image);
    const bool smooth = Canvas.testRenderHint(QPainter::SmoothPixmapTransform);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QSize device = DeviceSize(Canvas, Rect.size());
    if (!Rect.isEmpty() && device.width() <= composed->width() &&
        device.height() <= composed->height() && device != composed->size()) {
        // Every paint of the composed bitmap gives it a new cache key, so a shrunk copy of
        // an older frame is never shown.
        if (cache.ShrunkComposed.size() != device ||
            cache.ShrunkComposedKey != composed->cacheKey()) {
            cache.ShrunkComposed = QImage();
            cache.ShrunkComposed = shrinkByArea(*composed, device);
            cache.ShrunkComposedKey = composed->cacheKey();
        }
        Canvas.drawImage(QRectF(Rect), cache.ShrunkComposed);
    } else {
        Canvas.drawImage(Rect, *composed);
    }
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace orbelin
