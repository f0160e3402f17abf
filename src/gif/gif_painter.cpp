// Drawing and animation: Draw, the painter and its thread, stopping painters.
//
// The painter thread never touches a bitmap: each step that builds, draws or calls back runs
// on the main thread through the main-thread queue, and checks there first that the painter
// has not been stopped. A stop happens on the main thread before any target is freed, so a
// paint request still queued for a stopped painter does nothing.
#include "gif/gif_display.h"

#include "colour/colour_transform.h"
#include "core/file_path.h"
#include "core/main_thread.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace orbelin {

// ---- events and clocks ----

void GifWakeEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_all();
}

bool GifWakeEvent::WaitFor(int ms) {
    std::unique_lock lock(mutex_);
    const bool woken =
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; });
    signalled_ = false;
    return woken;
}

bool GifWakeEvent::TryTake() {
    std::lock_guard lock(mutex_);
    const bool was = signalled_;
    signalled_ = false;
    return was;
}

namespace {

class RealClock final : public GifClock {
public:
    std::uint64_t TickCount() override {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    bool WaitForWake(GifWakeEvent& Event, int ms) override { return Event.WaitFor(ms); }
    void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace

GifClock& RealGifClock() {
    static RealClock clock;
    return clock;
}

int FrameDelay(const GifFrame& Frame, bool Threaded) {
    int delay = DefaultDelay;
    if (Frame.ControlExtension && Frame.ControlExtension->DelayHundredths() > 0) {
        delay = std::max(Frame.ControlExtension->DelayHundredths(), MinimumDelay);
        if (!Threaded) delay = std::min(delay, MaximumInlineDelay);
    }
    return delay;
}

// ---- the painter ----

namespace {

QRgb SystemWindowColor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(QPalette::Base).rgb();
    return qRgb(255, 255, 255);
}

QRgb BackgroundColorOf(GifImage& Image) {
    if (Image.BackdropColor == kNoColour) {
        const GifColorMap& global = Image.HeaderItem.GlobalColors;
        if (global.EntryCount > 0) {
            const std::uint32_t c = global.ColorAt(Image.HeaderItem.BackgroundColorIndex());
            return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
        return SystemWindowColor();
    }
    // A system colour (high byte set) stands for the window colour here.
    if (Image.BackdropColor & 0xFF000000u) return SystemWindowColor();
    const std::uint32_t c = Image.BackdropColor;
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Runs fn with a painter on the canvas: the one handed over, or a fresh one on the bitmap.
template <class Fn> void WithCanvas(const GifCanvas& canvas, Fn&& fn) {
    if (canvas.Painter) {
        fn(*canvas.Painter);
    } else if (canvas.Bitmap) {
        QPainter p(canvas.Bitmap);
        fn(p);
    }
}

// The area r of the canvas, as far as it can be read back (a bitmap); otherwise fill.
void CopyFromCanvas(const GifCanvas& canvas, const ProgressRect& r, QImage& into, QRgb fill) {
    into.fill(fill);
    const QImage* source = canvas.Bitmap;
    if (!source && canvas.Painter && canvas.Painter->device() &&
        canvas.Painter->device()->devType() == QInternal::Image)
        source = static_cast<const QImage*>(canvas.Painter->device());
    if (!source) return;
    QPainter p(&into);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, into.width(), into.height()), *source, ToQRect(r));
}

bool SameBits(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a.format() == b.format() && a.bytesPerLine() == b.bytesPerLine();
}

// Copies b's pixels into a without a new allocation when their layouts agree.
void CopyBits(QImage& a, const QImage& b) {
    if (!SameBits(a, b)) {
        a = b.copy();
        return;
    }
    std::memcpy(a.bits(), b.constBits(), std::size_t(b.sizeInBytes()));
}

std::unique_ptr<QImage> MakeBuffer(const ProgressRect& r) {
    CheckPictureSize(std::max(r.width(), 1), std::max(r.height(), 1));
    auto image = std::make_unique<QImage>(std::max(r.width(), 1), std::max(r.height(), 1),
                                          QImage::Format_RGB32);
    if (image->isNull()) RaiseGIFError(gifmsg::OutOfMemory);
    return image;
}

} // namespace

GifPainter::GifPainter(GifPainter** Slot, GifImage* Image, GifCanvas Canvas,
                       const ProgressRect& Rect, std::uint16_t Flags)
    : PaintedImage(Image), TargetCanvas(Canvas), TargetRect(Rect), PaintFlags(Flags),
      OwnerSlot(Slot), Clock(&ClockOf(*Image)) {
    if ((Flags & dfThreaded) && (Flags & dfAnimate) && Image->FrameList.Count() > 1)
        WakeEvent = std::make_unique<GifWakeEvent>();
    BackgroundColor = BackgroundColorOf(*Image);
    bool uses2 = false, uses3 = false;
    for (const auto& frame : Image->FrameList.ItemList) {
        if (!frame->ControlExtension) continue;
        const int d = frame->ControlExtension->DisposalMethod();
        uses2 = uses2 || d == 2;
        uses3 = uses3 || d == 3;
    }
    if (uses2 && (Flags & dfTransparent)) {
        BackdropSnapshot = MakeBuffer(TargetRect);
        CopyFromCanvas(TargetCanvas, TargetRect, *BackdropSnapshot, BackgroundColor);
    }
    if (uses2 || uses3) {
        FrameBuffer = MakeBuffer(TargetRect);
        CopyFromCanvas(TargetCanvas, TargetRect, *FrameBuffer, BackgroundColor);
        PreviousBuffer = MakeBuffer(TargetRect);
        PreviousBuffer->fill(BackgroundColor);
    }
    if (OwnerSlot) *OwnerSlot = this;
}

GifPainter::~GifPainter() {
    try {
        RunSynchronized([this] { ReleaseResources(); });
    } catch (...) {
        // Nothing may escape a destructor; the resources go with the object anyway.
    }
}

void GifPainter::ReleaseResources() {
    if (PaintedImage) {
        GifImageCache& cache = ImageCache(*PaintedImage);
        if (OwnerSlot && *OwnerSlot == this) *OwnerSlot = nullptr;
        std::lock_guard lock(cache.PainterLock);
        auto& list = cache.PainterList;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        PaintedImage = nullptr;
    }
    FrameBuffer.reset();
    PreviousBuffer.reset();
    BackdropSnapshot.reset();
}

void GifPainter::Start() {
    if (!Threaded() || Started_.exchange(true)) return;
    std::thread([this] { ThreadMain(); }).detach();
}

void GifPainter::ThreadMain() {
    Execute();
    // Free on terminate: the destructor hands ReleaseResources to the main thread.
    delete this;
    mainthread::Wake();
}

void GifPainter::Stop() {
    Terminated_ = true;
    if (!Threaded()) return;
    if (WakeEvent) WakeEvent->Set();
    // A painter never started is started now, so that it ends and goes.
    Start();
}

void GifPainter::RunSynchronized(const std::function<void()>& Method) {
    if (Threaded())
        mainthread::Send(Method);
    else
        Method();
}

bool GifPainter::CanPaint() const {
    return !Terminated() && PaintedImage != nullptr;
}

void GifPainter::FireCallback(const GifPainterEvent& Callback) {
    if (!Callback) return;
    RunSynchronized([&] {
        if (PaintedImage) Callback(this);
    });
}

void GifPainter::PrepareFrame() {
    if (!CanPaint()) return;
    const int index = FrameIndex;
    if (index >= 0 && index < PaintedImage->FrameList.Count())
        GetFrameBitmap(*PaintedImage->FrameList[index]);
}

void GifPainter::PaintFrame() {
    if (!CanPaint()) return;
    GifFrame& frame = *PaintedImage->FrameList[FrameIndex];
    WithCanvas(TargetCanvas, [&](QPainter& p) {
        DrawFrame(frame, p, TargetRect, (PaintFlags & dfTransparent) != 0);
    });
    FramePainted = true;
    if (TargetCanvas.Bitmap) PaintedImage->Changed();
}

void GifPainter::PaintFrameBuffered() {
    if (!CanPaint()) return;
    GifFrame& frame = *PaintedImage->FrameList[FrameIndex];
    const bool transparent = (PaintFlags & dfTransparent) != 0;
    const ProgressRect whole{0, 0, FrameBuffer->width(), FrameBuffer->height()};
    auto copyToTarget = [&](const QImage& buffer) {
        // The usual case, a buffer as large as the composed bitmap it covers: copy the bits.
        if (TargetCanvas.Bitmap && !TargetCanvas.Painter &&
            SameBits(*TargetCanvas.Bitmap, buffer) && ToProgressRect(buffer.rect()) == TargetRect) {
            CopyBits(*TargetCanvas.Bitmap, buffer);
            return;
        }
        WithCanvas(TargetCanvas, [&](QPainter& p) {
            const QPainter::CompositionMode mode = p.compositionMode();
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(ToQRect(TargetRect), buffer);
            p.setCompositionMode(mode);
        });
    };
    auto drawInto = [&](QImage& buffer) {
        QPainter p(&buffer);
        DrawFrame(frame, p, whole, transparent);
    };
    // Palettes need no selecting: every bitmap here is true colour.
    if (Disposal <= 1) {
        drawInto(*FrameBuffer);
        copyToTarget(*FrameBuffer);
    } else if (Disposal == 2) {
        drawInto(*FrameBuffer);
        copyToTarget(*FrameBuffer);
        const QRect area = ToQRect(ScaledFrameRect(frame, whole));
        QPainter p(FrameBuffer.get());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Without a snapshot (only the last of several controls says 2) the colour fills in.
        if (transparent && BackdropSnapshot)
            p.drawImage(area, *BackdropSnapshot, area);
        else
            p.fillRect(area, QColor::fromRgb(BackgroundColor));
    } else if (Disposal == 3 && PreviousDisposal <= 1) {
        WithCanvas(TargetCanvas,
                   [&](QPainter& p) { DrawFrame(frame, p, TargetRect, transparent); });
    } else if (Disposal == 3 && PreviousDisposal <= 3) {
        CopyBits(*PreviousBuffer, *FrameBuffer);
        drawInto(*PreviousBuffer);
        copyToTarget(*PreviousBuffer);
    }
    FramePainted = true;
    if (TargetCanvas.Bitmap) PaintedImage->Changed();
}

// Waits the delay of the frame shown before; false when the painter was stopped meanwhile.
bool GifPainter::WaitForDelay(std::uint64_t StartTick) {
    GifClock& clock = *Clock;
    if (Delay <= 0) {
        std::this_thread::yield();
        return true;
    }
    RunSynchronized([this] { PrepareFrame(); });
    std::int64_t remaining =
        std::int64_t(Delay) * DelayUnitMs - std::int64_t(clock.TickCount() - StartTick);
    if (Threaded()) {
        if (remaining > 0 && WakeEvent && clock.WaitForWake(*WakeEvent, int(remaining)))
            return false;
        return true;
    }
    remaining = std::max<std::int64_t>(remaining, 1);
    while (remaining > 0 && !Terminated()) {
        const std::uint64_t before = clock.TickCount();
        clock.Sleep(100);
        remaining -= std::int64_t(clock.TickCount() - before);
        mainthread::Drain();
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    return true;
}

void GifPainter::PlayLoop() {
    GifClock& clock = *Clock;
    FireCallback(Callbacks.OnPaintStart);
    int loopsLeft = 1, loopStart = 0;
    bool loopSeen = false;
    Delay = Threaded() ? 0 : 1;
    PreviousDisposal = 1;
    FramePainted = false;
    std::uint64_t startTick = clock.TickCount();
    for (;;) {
        if (FramePainted) FireCallback(Callbacks.OnPaintRepeat);
        FrameIndex = loopStart;
        // The frame list does not change while painters exist: loads stop them first.
        const int count = PaintedImage ? PaintedImage->FrameList.Count() : 0;
        while (FrameIndex < count && !Terminated()) {
            GifFrame& frame = *PaintedImage->FrameList[FrameIndex];
            if (FrameEmpty(frame)) break;
            if (!WaitForDelay(startTick) || Terminated() || !PaintedImage) return;
            startTick = clock.TickCount();
            Disposal = 1;
            for (const auto& ext : frame.ExtensionItems.ItemList) {
                if (auto* loop = dynamic_cast<const GifNetscapeLoopExtension*>(ext.get())) {
                    if (loopSeen) continue;
                    loopSeen = true;
                    loopsLeft = loop->LoopCount;
                    if ((loopsLeft == 0 || (PaintFlags & dfLoopForever)) && Threaded())
                        loopsLeft = -1;
                    loopStart = FrameIndex;
                } else if (auto* gce = dynamic_cast<const GifGraphicControlExtension*>(ext.get())) {
                    Disposal = gce->DisposalMethod();
                }
            }
            FireCallback(Callbacks.OnFramePaint);
            if (Terminated()) return;
            RunSynchronized([this] {
                if (FrameBuffer)
                    PaintFrameBuffered();
                else
                    PaintFrame();
            });
            PreviousDisposal = Disposal;
            if (!(PaintFlags & dfAnimate) || Terminated()) return;
            Delay = FrameDelay(frame, Threaded());
            FrameIndex = FrameIndex + 1;
        }
        if (loopsLeft > 0) --loopsLeft;
        const bool again = (PaintFlags & dfAnimate) && (PaintFlags & dfLoop) &&
                           (loopsLeft != 0 || (PaintFlags & dfLoopForever)) && !Terminated();
        if (!again) break;
    }
    FrameIndex = -1;
    FireCallback(Callbacks.OnPaintEnd);
}

void GifPainter::Execute() {
    try {
        PlayLoop();
    } catch (...) {
        // Any failure ends the painter quietly; Draw shows what was painted so far.
        Terminated_ = true;
    }
    if (Threaded()) mainthread::Wake();
}

// ---- creating and stopping painters ----

GifPainter* CreatePainter(GifImage& Image, GifPainter** Slot, GifCanvas Canvas, std::uint16_t Flags,
                          const ProgressRect& Rect) {
    if (Image.GetEmpty() || Rect.Left >= Rect.Right || Rect.Top >= Rect.Bottom) {
        if (Slot) *Slot = nullptr;
        return nullptr;
    }
    if (Image.FrameList.Count() == 1) Flags &= ~dfThreaded;
    // A canvas handed to Draw lives only for that call, so painting on it cannot go on after.
    if (Canvas.Painter) Flags &= ~dfThreaded;
    GifImageCache& cache = ImageCache(Image);
    auto* painter = new GifPainter(Slot, &Image, Canvas, Rect, Flags);
    {
        std::lock_guard lock(cache.PainterLock);
        cache.PainterList.push_back(painter);
    }
    painter->Callbacks = cache.PaintCallbacks;
    if (Flags & dfThreaded) return painter;
    std::unique_ptr<GifPainter> owned(painter);
    owned->Execute();
    owned.reset();
    if (Slot) *Slot = nullptr;
    return nullptr;
}

void StopPainting(GifImage& Image) {
    GifImageCache& cache = ImageCache(Image);
    GifPainter* painter = cache.ActivePainter;
    if (!painter) return;
    if (!painter->Threaded()) {
        painter->Stop();
        return;
    }
    mainthread::WaitUntil([&] {
        if (cache.ActivePainter) cache.ActivePainter->Stop();
        return cache.ActivePainter == nullptr;
    });
    DropComposedBitmap(Image);
}

void StopAllPainters(GifImage& Image) {
    GifImageCache& cache = ImageCache(Image);
    mainthread::WaitUntil([&] {
        std::lock_guard lock(cache.PainterLock);
        int threaded = 0;
        for (auto it = cache.PainterList.rbegin(); it != cache.PainterList.rend(); ++it) {
            (*it)->Stop();
            threaded += (*it)->Threaded() ? 1 : 0;
        }
        return threaded == 0;
    });
    DropComposedBitmap(Image);
}

void DetachPainters(GifImage& Image) {
    StopAllPainters(Image);
    GifImageCache& cache = ImageCache(Image);
    std::lock_guard lock(cache.PainterLock);
    for (GifPainter* painter : cache.PainterList)
        painter->PaintedImage = nullptr;
    cache.PainterList.clear();
    cache.ActivePainter = nullptr;
}

// ---- Draw ----

namespace {

// What lies under the picture when the canvas cannot be read back: a widget's painter carries
// the background the widget is drawn on.
QRgb CanvasBackground(QPainter& canvas) {
    const QPaintDevice* device = canvas.device();
    if (device && device->devType() == QInternal::Widget) return canvas.background().color().rgb();
    return SystemWindowColor();
}

} // namespace

void DrawImage(GifImage& Image, QPainter& Canvas, const QRect& Rect) {
    if (Image.DrawingNow || Image.FrameList.Count() == 0) return;
    Image.DrawingNow = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{Image.DrawingNow};
    const ProgressRect rect = ToProgressRect(Rect);
    if (Image.FrameList.Count() == 1 || !(Image.DrawFlags & dfAnimate)) {
        DrawFrame(*Image.FrameList[0], Canvas, rect, (Image.DrawFlags & dfTransparent) != 0);
        return;
    }
    GifImageCache& cache = ImageCache(Image);
    const bool direct = (Image.DrawFlags & dfPaintDirect) != 0;
    if (cache.ComposedBitmap && !direct) {
        DrawComposed(Image, Canvas, Rect);
        return;
    }
    if (cache.ActivePainter && cache.ActivePainter->TargetCanvas.Painter == &Canvas &&
        cache.ActivePainter->TargetRect == rect)
        return;
    StopPainting(Image);
    GifCanvas target;
    ProgressRect targetRect = rect;
    if (!direct) {
        QImage* composed = NewComposedBitmap(Image);
        QImage under(composed->size(), QImage::Format_RGB32);
        CopyFromCanvas(GifCanvas{nullptr, &Canvas}, rect, under, CanvasBackground(Canvas));
        *composed = under;
        target.Bitmap = composed;
        targetRect = ToProgressRect(composed->rect());
    } else {
        target.Painter = &Canvas;
    }
    GifPainter* painter =
        CreatePainter(Image, &cache.ActivePainter, target, Image.DrawFlags, targetRect);
    if (!painter) {
        if (!direct && cache.ComposedBitmap) DrawComposed(Image, Canvas, Rect);
        return;
    }
    painter->Start();
    if (direct) return;
    mainthread::WaitUntil([&] {
        GifPainter* p = cache.ActivePainter;
        return !p || p->Terminated() || p->FramePainted;
    });
    DrawComposed(Image, Canvas, Rect);
}

// ---- the graphic ----

GifGraphic::GifGraphic(GifDisplayContext Context) {
    DisplayContext(*this) = Context;
}

GifGraphic::~GifGraphic() {
    // The owner is going: nothing may reach it from here on, not even a report already posted
    // and run while the painters are waited for.
    alive_.reset();
    Graphic::OnProgress = nullptr;
    OnChange = nullptr;
    OnError = nullptr;
    DetachPainters(*this);
}

void GifGraphic::LoadFromFile(const QString& fileName) {
    QFile file;
    if (!openForReading(file, fileName))
        throw PictureError("Cannot open file \"" + displayFilePath(fileName).toStdString() + "\"");
    // Read into a block whose first touch is cheap (see AdviseHugePages): the file's bytes are
    // the first large buffer a load fills.
    const qint64 size = std::max<qint64>(file.size(), 0);
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes(static_cast<char*>(std::malloc(std::size_t(size) + 1)));
    if (!bytes) RaiseGIFError(gifmsg::OutOfMemory);
    AdviseHugePages(bytes.get(), std::size_t(size));
    qint64 read = 0;
    while (read < size) {
        const qint64 n = file.read(bytes.get() + read, size - read);
        if (n <= 0) break;
        read += n;
    }
    drawFailed_ = false;
    GifImage::LoadFromData(reinterpret_cast<const std::uint8_t*>(bytes.get()), std::size_t(read));
    // Converted here, so a picture read ahead on the pool is ready to draw.
    ConvertColours();
}

void GifGraphic::LoadFromData(const QByteArray& data) {
    drawFailed_ = false;
    GifImage::LoadFromData(reinterpret_cast<const std::uint8_t*>(data.constData()),
                           static_cast<std::size_t>(data.size()));
    // Converted here, so a picture read ahead on the pool is ready to draw.
    ConvertColours();
}

const colour::PictureColour& GifGraphic::ReadColours() const {
    if (coloursRead_) return colour_;
    const std::string icc = IccProfile();
    colour_ = icc.empty() ? colour::PictureColour::Srgb()
                          : colour::PictureColour::FromIcc(
                                QByteArray(icc.data(), qsizetype(icc.size())), colour::Space::Rgb);
    coloursRead_ = true;
    return colour_;
}

void GifGraphic::ConvertColours() {
    // The generation first: a change in between leaves the tables looking stale, not current.
    const quint64 generation = colour::DisplayGeneration();
    if (generation == tablesGeneration_) return;
    tablesGeneration_ = generation;
    // A profile not used converts as sRGB, keeping the reason it was not used.
    const bool ignored = ReadColours().kind() == colour::PictureColour::Kind::Ignored;
    std::string why;
    const auto transform = colour::DisplayOn() ? colour::Between(colour_, colour::DisplayProfile(),
                                                                 colour::Pixels::Rgb32, &why)
                                               : nullptr;
    if (!why.empty() && !ignored) colour_ = colour::PictureColour::Ignored(why);
    if (!transform && storedTables_.empty()) return; // as stored, as they have always been
    if (DisplayData) StopAllPainters(*this);
    std::vector<GifColorMap*> maps{&HeaderItem.GlobalColors};
    for (const auto& frame : FrameList.ItemList)
        maps.push_back(&frame->LocalColors);
    if (storedTables_.empty()) {
        for (const GifColorMap* map : maps)
            storedTables_.push_back(map->ColorEntries);
    } else {
        for (std::size_t i = 0; i < maps.size() && i < storedTables_.size(); ++i)
            maps[i]->ColorEntries = storedTables_[i];
    }
    if (transform) {
        std::vector<QRgb> table;
        for (GifColorMap* map : maps) {
            const int count = std::min(map->EntryCount, map->EntryCapacity());
            if (count <= 0) continue;
            table.resize(std::size_t(count));
            for (int i = 0; i < count; ++i) {
                const GifColor& c = map->ColorEntries[std::size_t(i)];
                table[std::size_t(i)] = qRgb(c.Red, c.Green, c.Blue);
            }
            transform->Apply(table.data(), table.data(), count);
            for (int i = 0; i < count; ++i)
                map->ColorEntries[std::size_t(i)] = {std::uint8_t(qRed(table[std::size_t(i)])),
                                                     std::uint8_t(qGreen(table[std::size_t(i)])),
                                                     std::uint8_t(qBlue(table[std::size_t(i)]))};
        }
    }
    // Whatever was drawn from the old tables goes; the frames are built again when drawn.
    if (!DisplayData) return;
    DropComposedBitmap(*this);
    SetPalette(*this, nullptr);
    for (const auto& frame : FrameList.ItemList) {
        frame->DisplayData.reset();
        frame->MaskOutdated = true;
    }
}

int GifGraphic::BitsPerPixel() const {
    int bits = HeaderItem.GlobalColors.IndexBits();
    for (int i = 0; i < FrameList.Count(); ++i)
        bits = std::max(bits, FrameList[i]->LocalColors.IndexBits());
    return bits > 0 ? bits : ((HeaderItem.PackedFields() >> 4) & 7) + 1;
}

void GifGraphic::Clear() {
    StopAllPainters(*this);
    GifImage::Clear();
    coloursRead_ = false;
    storedTables_.clear();
    tablesGeneration_ = kNotConverted;
}

void GifGraphic::PaletteChanged() {
    // Called by the core's constructor too, before the display state exists.
    if (DisplayData) SetPalette(*this, nullptr);
}

void GifGraphic::Progress(const void* Sender, ProgressStage Stage, std::uint8_t PercentDone,
                          bool RedrawNow, const ProgressRect& R, const std::string& Msg) {
    GifImage::Progress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
    if (!Graphic::OnProgress) return;
    if (!DrawingNow) {
        Graphic::OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
        return;
    }
    // Frames are built while a paint event draws; a handler that repaints other widgets
    // (a progress bar) must not do so inside it, so the report follows the paint. The
    // sender may be gone by then; the handlers look at the percentage only.
    // The handler belongs to whoever owns this graphic, so it goes when the graphic goes.
    // Through Qt's event queue, not ours: a paint waiting for the painter thread runs our
    // queue, and a repaint from there would paint inside the paint.
    auto report = [alive = std::weak_ptr<char>(alive_), handler = Graphic::OnProgress, Sender,
                   Stage, PercentDone, RedrawNow, R, Msg] {
        if (alive.lock()) handler(Sender, Stage, PercentDone, RedrawNow, R, Msg);
    };
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(report), Qt::QueuedConnection);
    else
        mainthread::Post(std::move(report));
}

void GifGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (drawFailed_) return;
    try {
        ConvertColours();
        DrawImage(*this, canvas, rect);
    } catch (const PictureError& e) {
        // Draw runs inside a paint event: the failure is reported once, after it.
        drawFailed_ = true;
        const PictureError error = e;
        auto handler = OnError;
        mainthread::Post([alive = std::weak_ptr<char>(alive_), handler, error] {
            if (!alive.lock()) return;
            if (handler)
                handler(error);
            else
                qWarning("picture error: %s", error.what());
        });
    }
}

namespace {

// Time passes only when someone waits, and waiting costs nothing.
class NoWaitClock final : public GifClock {
public:
    std::uint64_t TickCount() override { return now_; }
    bool WaitForWake(GifWakeEvent& Event, int ms) override {
        if (Event.TryTake()) return true;
        now_ += std::uint64_t(std::max(ms, 0));
        return false;
    }
    void Sleep(int ms) override { now_ += std::uint64_t(std::max(ms, 0)); }

private:
    std::uint64_t now_ = 0;
};

} // namespace

void PlayComposed(GifGraphic& Image, QRgb Backdrop, const GifShownFrame& Shown) {
    if (Image.GetEmpty()) return;
    Image.ConvertColours();
    StopAllPainters(Image);
    GifImageCache& cache = ImageCache(Image);
    QImage* composed = NewComposedBitmap(Image);
    composed->fill(Backdrop);
    NoWaitClock clock;
    struct Restore {
        GifGraphic& image;
        GifClock* clock;
        std::function<void()> change;
        ~Restore() {
            DisplayContext(image).clock = clock;
            image.OnChange = change;
        }
    } restore{Image, std::exchange(cache.Context.clock, &clock), Image.OnChange};
    Image.OnChange = [&] {
        GifPainter* painter = cache.ActivePainter;
        if (!painter || painter->FrameIndex < 0 || !cache.ComposedBitmap) return;
        const int index = painter->FrameIndex;
        Shown(*cache.ComposedBitmap, index,
              FrameDelay(*Image.FrameList[index], false) * DelayUnitMs);
    };
    const std::uint16_t flags = Image.DrawFlags & ~(dfThreaded | dfLoop | dfPaintDirect);
    CreatePainter(Image, &cache.ActivePainter, GifCanvas{composed, nullptr}, flags,
                  ToProgressRect(composed->rect()));
}

void RegisterGIFFormat(GifDisplayContext Context) {
    PictureContainer::RegisterFileFormat(
        "gif", gifmsg::FormatName, [Context] { return std::make_unique<GifGraphic>(Context); });
}

} // namespace orbelin
