#pragma once
// Pictures a library decodes (PNG, WebP, TIFF, TGA, AVIF, HEIC, JPEG XL): loading reads the
// header (upright size, orientation) and keeps the bytes; the pixels are decoded on a worker
// thread the first time the picture is drawn, and the view redraws when they arrive, as a
// JPEG's do. A still drawn smaller than it is decodes for the size drawn: straight into a
// shrunk copy where the library can shrink as it reads, otherwise whole and then shrunk on
// the worker, the full pixels let go at once. Drawn later larger than the copy it holds, it
// decodes again, fuller, and shows the smaller copy until that ends. A picture of several frames
// then plays on the main thread, by the rules the GIF painter keeps where they apply: a frame's
// delay of 0 means 100 ms and none is shorter than 40 ms; a loop count of 0 plays forever, N plays
// N times and stops on the last frame; destroying the graphic (another file opened) stops it.
//
// Choices of our own:
// - Decodes run on the work pool (core/work_pool.h). A library's decode cannot be interrupted:
//   replacing the picture returns at once, the decode runs out on the pool and what it
//   decoded is dropped; one still queued never starts.
// - An animation whose frames would take more than kMaxAnimationBytes shows its first frame.
// - What the decode says of the picture's colours replaces what the header said; the frames
//   are converted to the screen's profile on the worker after any shrink, so a fitted
//   picture's colour costs the pixels drawn. A change of the screen's profile decodes again.
// - A decode that fails shows nothing and is reported once through OnError, after the ending
//   progress report (at 0); it is not tried again.

#include "core/work_task.h"
#include "graphics/graphics.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelin {

// The frames of an animation too long to hold, made one at a time, in order, each composed
// on the one before; used by one thread at a time.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next frame and its delay as the file gives it; false after the last. Raises
    // PictureError.
    virtual bool Next(QImage* frame, int* delayMs) = 0;
    // Back to before the first frame.
    virtual void Rewind() = 0;
};

// What a decode gives: every frame upright, with the delays and loop count of an animation.
struct DecodedFrames {
    std::vector<QImage> frames;
    std::vector<int> delaysMs; // as the file gives them; one per frame
    int loopCount = 0;         // plays of the whole animation; 0: forever
    // What the stored colours mean, as the decode found it; converted to the request's
    // target after the shrink unless the decoder has done it (converted).
    colour::PictureColour colour;
    bool converted = false;
    // An animation played as it decodes: frames holds the first frame, which more has
    // already given, and more makes the rest; frameCount counts them all.
    std::shared_ptr<FrameSource> more;
    int frameCount = 0;
    std::string note; // what is not shown, for the status bar ("animation too large")
};

// The header facts a reader gives at load time.
struct PictureHeader {
    QSize size; // upright
    int orientation = 1;
    int bitsPerPixel = 24; // as the file stores the picture
    int pageCount = 1;
    colour::PictureColour colour; // as far as the header tells
};

// What a decode is asked for.
struct DecodeRequest {
    // Upright, at most the picture's size: the picture's size asks for the whole picture. A
    // still may come back this size or larger (it is then shrunk to it); frames of an
    // animation come at full size.
    QSize target;
    int page = 0;
    // Convert the pixels to this profile's colours (empty: sRGB); otherwise leave them.
    bool convertColour = false;
    QByteArray colourTarget;
};

// Whether a still of more than 8 bits should be decoded at 16 bits (RGBA64 or RGBX64) for
// this request: when it is converted and its colours are HDR, so the tone map works on the
// values stored, not on 8-bit steps of a PQ or HLG signal. Such a still is shrunk at 16 bits
// and converted into 8-bit RGBA. One of more than half kMaxPicturePixels decodes at 8 bits:
// at 16, its pixels and the library's would take twice what the budget allows for.
bool WantsWidePixels(const colour::PictureColour& colour, const DecodeRequest& request,
                     QSize stored);

// The frames of an animation beyond this many bytes are not kept: the first one shows.
inline constexpr qint64 kMaxAnimationBytes = qint64(256) << 20;
// An animation of more frames than this, or of more bytes than kMaxAnimationBytes, is played
// as it decodes, kFramesAhead frames ahead of the one shown: it holds the frame shown, those
// ahead and the canvas being composed. One whose frames held so pass kMaxAnimationBytes
// shows its first frame, with the note kAnimationTooLarge; its other frames are never
// decoded.
inline constexpr int kMaxHeldFrames = 1000;
inline constexpr int kFramesAhead = 1;
inline constexpr int kFramesHeldPlaying = kFramesAhead + 2;
inline constexpr const char* kAnimationTooLarge = "animation too large";

// Steps an animation; tests replace it so frames advance by hand and nothing waits.
class FrameTimer {
public:
    virtual ~FrameTimer() = default;
    // Calls due once, ms from now, on the main thread; replaces any call pending.
    virtual void Start(int ms, std::function<void()> due) = 0;
    virtual void Stop() = 0;
};
// A single-shot QTimer.
std::unique_ptr<FrameTimer> MakeRealFrameTimer();

// The shown delay of a frame the file gives delayMs for.
int AnimationDelayMs(int delayMs);

class BackgroundGraphic : public Graphic {
public:
    // Run on the worker: may use nothing but their arguments. Raise PictureError.
    using Decoder = std::function<DecodedFrames(const QByteArray& data)>; // whole, page 0
    using FittedDecoder =
        std::function<DecodedFrames(const QByteArray& data, const DecodeRequest& request)>;

    ~BackgroundGraphic() override; // abandons a running decode without waiting for it

    int Width() const override { return header_.size.width(); }
    int Height() const override { return header_.size.height(); }
    int Orientation() const override { return header_.orientation; }
    int BitsPerPixel() const override { return header_.bitsPerPixel; }
    // The header's, until a decode has found more (or found it cannot be used).
    colour::PictureColour Colour() const override { return colour_; }

    // Reads the header (ReadHeader) and keeps the bytes; raises PictureError, and refuses a
    // picture beyond kMaxPicturePixels.
    void LoadFromData(const QByteArray& data) override;
    void PrepareToDraw(const QSize& drawnSize) override;
    // The first call starts the decode; every call draws the frame on view, if any.
    void Draw(QPainter& canvas, const QRect& rect) override;
    // The frame on view once the decode has ended; while a fuller decode runs, the smaller
    // copy it replaces.
    const QImage* Raster() const override;

    // Decodes what drawing at drawnSize needs on the calling thread, or waits for the decode
    // running (and then decodes fuller if that one is too small).
    void DecodeNow(const QSize& drawnSize) override;
    using Graphic::DecodeNow;

    bool Decoding() const override { return state_ == State::Decoding; }
    bool Decoded() const { return state_ == State::Done; }
    bool Failed() const { return state_ == State::Failed; }
    int FrameCount() const override {
        return std::max({1, int(decoded_.frames.size()), decoded_.frameCount});
    }
    // The frame on view, counted in the whole animation.
    int FrameIndex() const { return decoded_.frameCount > 0 ? position_ : frame_; }
    // An animation played as it decodes, with frames still to come.
    bool Streaming() const { return bool(source_); }
    // Shows the next frame of an animation played as it decodes, decoded on the calling
    // thread, for callers with no event loop; false when no frame came.
    bool StepNow();
    QString Note() const override { return QString::fromStdString(decoded_.note); }
    const DecodedFrames& Frames() const { return decoded_; }

    int PageCount() const override { return header_.pageCount; }
    int Page() const override { return page_; }
    // Reads the page's header (ReadPageHeader) at once and decodes its pixels on the worker
    // when next drawn.
    void ShowPage(int page) override;

    struct Job; // shared between the graphic and the pool's thread that decodes

protected:
    BackgroundGraphic(Decoder decoder, FrameTimerFactory timers);
    BackgroundGraphic(FittedDecoder decoder, FrameTimerFactory timers);
    // Main thread, at load: raises PictureError (WrongFormatError when the data do not
    // start as the format's do).
    virtual PictureHeader ReadHeader(const QByteArray& data) = 0;
    // Main thread: the header of another page of a file of several; raises PictureError.
    virtual PictureHeader ReadPageHeader(const QByteArray& data, int page);

private:
    enum class State { Empty, Loaded, Decoding, Done, Failed };
    // The picture of header (a page of the data) replaces the one shown, not yet decoded.
    void Show(const PictureHeader& header, int page);
    void StartDecode(bool onWorker, QSize target);
    // The size a decode for drawing at drawnSize is asked for.
    QSize TargetFor(const QSize& drawnSize) const;
    // The frame held is smaller than target on a side.
    bool NeedsFuller(const QSize& target) const;
    void Finish(DecodedFrames frames, const std::string& error, bool deliverError);
    void ScheduleFrame();
    void NextFrame();
    // An animation played as it decodes: the next frame decoded on the pool, and shown.
    void FetchFrame();
    // The frame fetched goes on view; with fetchAhead the next is fetched on the pool.
    void ShowFetched(bool fetchAhead);
    void Stop();

    struct Fetched {
        QImage frame; // null after the last
        int delayMs = 0;
        std::string error;
    };
    static Fetched FetchFrom(FrameSource& source, bool rewind);

    FittedDecoder decoder_;
    FrameTimerFactory timers_;
    std::unique_ptr<FrameTimer> timer_;
    QByteArray data_;
    PictureHeader header_;
    colour::PictureColour colour_;
    quint64 displayGeneration_ = 0; // of the screen's profile the frames were converted for
    State state_ = State::Empty;
    std::string error_;
    DecodedFrames decoded_;
    int frame_ = 0;
    int plays_ = 0;
    int page_ = 0;
    QSize wanted_; // what the size last prepared needs
    // An animation played as it decodes: its frames' maker, the one it made ahead, whether a
    // frame is due, whether the next fetch starts again and the next frame shown is the
    // first, the place of the frame shown.
    std::shared_ptr<FrameSource> source_;
    std::optional<Fetched> ahead_;
    bool due_ = false;
    bool rewind_ = false;
    bool restart_ = false;
    int position_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    workpool::Task fetching_;
    workpool::Task decoding_; // last: abandoned first when the graphic goes
};

} // namespace orbelin
