/*
 * Turns the bytes of a picture into frames ready to paint and steps through them when there are
 * several. Loading or changing page checks a header and resets to Loaded; preparing, drawing or
 * DecodeNow then leads to StartDecode, whose Job shrinks and converts without touching the
 * graphic, and Finish takes the result over. From there a timer drives NextFrame, either along the
 * frames held or through a FrameSource that FetchFrame reads one frame ahead. Calls to Changed,
 * Progress or Error can destroy the graphic, hence the shared alive_ flag that is tested after
 * them.
 */
#include "graphics/background_graphic.h"

#include "colour/colour_transform.h"
#include "core/main_thread.h"
#include "core/work_task.h"
#include "graphics/area_shrink.h"

#include <QPainter>
#include <QTimer>

#include <new>
#include <string>
#include <utility>

namespace orbelin {

namespace {

constexpr int kDefaultDelayMs = 100; // GIF's default of 10 hundredths
constexpr int kMinimumDelayMs = 40;  // GIF's minimum of 4 hundredths

class RealFrameTimer : public FrameTimer {
public:
    RealFrameTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback moves to a local before it runs, because it may call Start again, and
            // assigning due_ would otherwise replace the function being executed.
            if (auto due = std::move(due_)) due();
        });
    }
    void Start(int ms, std::function<void()> due) override {
        due_ = std::move(due);
        timer_.start(ms);
    }
    void Stop() override {
        timer_.stop();
        due_ = nullptr;
    }

private:
    QTimer timer_;
    std::function<void()> due_;
};

} // namespace

std::unique_ptr<FrameTimer> MakeRealFrameTimer() {
    return std::make_unique<RealFrameTimer>();
}

bool WantsWidePixels(const colour::PictureColour& colour, const DecodeRequest& request,
                     QSize stored) {
    // The kind is tested before CodePoints is read, and one side is widened to 64 bits before
    // multiplying: 50000 by 50000 is 2.5 billion, more than an int holds. Transfer 16 is PQ and 18
    // is HLG.
    return request.convertColour && colour.kind() == colour::PictureColour::Kind::Cicp &&
           qint64(stored.width()) * stored.height() <= kMaxPicturePixels / 2 &&
           (colour.CodePoints().transfer == 16 || colour.CodePoints().transfer == 18);
}

// A delay of 0 or less gives 100, 10 is raised to 40, and 70 stays 70.
int AnimationDelayMs(int delayMs) {
    return delayMs <= 0 ? kDefaultDelayMs : std::max(delayMs, kMinimumDelayMs);
}

namespace {

// An animation's frames, converted to the screen's colours as they are decoded.
class ConvertingFrames final : public FrameSource {
public:
    ConvertingFrames(std::shared_ptr<FrameSource> frames, colour::PictureColour colour,
                     QByteArray target)
        : frames_(std::move(frames)), colour_(std::move(colour)), target_(std::move(target)) {}
    bool Next(QImage* frame, int* delayMs) override {
        // At the end of the animation or on an exception the conversion is skipped, so
        // ConvertImage sees just frames the source has delivered.
        if (!frames_->Next(frame, delayMs)) return false;
        colour::ConvertImage(*frame, colour_, target_);
        return true;
    }
    void Rewind() override { frames_->Rewind(); }

private:
    std::shared_ptr<FrameSource> frames_;
    colour::PictureColour colour_;
    QByteArray target_;
};

} // namespace

// Holds its own copies of what a decode reads, and the pool's lambda shares ownership of it, so a
// decode abandoned by its graphic can still run to its end.
struct BackgroundGraphic::Job {
    QByteArray data;
    FittedDecoder decoder;
    DecodeRequest request;
    // The worker's until it ends.
    DecodedFrames frames;
    std::string error;

    // No exception leaves here: a failure becomes text in error, which Finish turns into the
    // Failed state. The order is decode, shrink, convert, so that colour work is spent on the
    // pixels kept.
    void Run() noexcept {
        try {
            frames = decoder(data, request);
            if (frames.frames.empty() || frames.frames.front().isNull()) {
                error = "The picture has no pixels";
            } else if (frames.frames.size() == 1 && !frames.more) {
                // A library that cannot shrink as it reads: the full pixels go once the
                // shrunk copy exists.
                QImage& still = frames.frames.front();
                const QSize target = request.target;
                // Read before the shrink replaces the image, as it picks the routine that works at
                // 16 bits per channel.
                const bool wide = still.format() == QImage::Format_RGBA64 ||
                                  still.format() == QImage::Format_RGBX64;
                // One side over the target is enough. A 4000 by 3000 still asked for at 400 by 300
                // is shrunk; one the library already returned at 400 by 300 passes untouched.
                if (still.width() > target.width() || still.height() > target.height())
                    still = wide ? shrinkWide(still, target) : shrinkByArea(still, target);
                if (still.isNull()) error = "Out of memory";
            }
            // The converted flag keeps pixels that a decoder has already brought to the target
            // from being converted a second time.
            if (error.empty() && request.convertColour && !frames.converted) {
                std::string why;
                for (QImage& frame : frames.frames)
                    colour::ConvertImage(frame, frames.colour, request.colourTarget);
                // Frames that come as the animation plays are converted as they come.
                if (frames.more)
                    frames.more = std::make_shared<ConvertingFrames>(
                        std::move(frames.more), frames.colour, request.colourTarget);
                // Must come after the conversions above, which need the real colour;
                // ConvertingFrames has taken its own copy by then. A colour that cannot be used,
                // with a reason given, is recorded as Ignored so that Colour() can report it.
                if (frames.colour.kind() != colour::PictureColour::Kind::Srgb &&
                    frames.colour.kind() != colour::PictureColour::Kind::Ignored &&
                    !colour::Between(frames.colour, request.colourTarget, colour::Pixels::Rgb32,
                                     &why) &&
                    !why.empty())
                    frames.colour = colour::PictureColour::Ignored(why);
                frames.converted = true;
            }
        } catch (const std::bad_alloc&) {
            error = "Out of memory";
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "Picture decoding failed";
        }
        // A failure halfway may leave frames unshrunk or unconverted, so none of them reach the
        // graphic.
        if (!error.empty()) frames = DecodedFrames();
    }
};

// Adapts a decoder that knows nothing of the request: it returns the picture whole, and Job::Run
// does the shrinking and, unless the decoder reports it done, the conversion.
BackgroundGraphic::BackgroundGraphic(Decoder decoder, FrameTimerFactory timers)
    : BackgroundGraphic(
          FittedDecoder([whole = std::move(decoder)](const QByteArray& data, const DecodeRequest&) {
              return whole(data);
          }),
          std::move(timers)) {}

BackgroundGraphic::BackgroundGraphic(FittedDecoder decoder, FrameTimerFactory timers)
    : decoder_(std::move(decoder)), timers_(std::move(timers)) {
    if (!timers_) timers_ = MakeRealFrameTimer;
}

PictureHeader BackgroundGraphic::ReadPageHeader(const QByteArray& data, int page) {
    if (page != 0) throw PictureError("The file has one page");
    return ReadHeader(data);
}

BackgroundGraphic::~BackgroundGraphic() {
    *alive_ = false;
    Stop();
}

// Returns playback to its starting state but leaves decoded_ alone. Dropping source_ gives up just
// this reference, since a running fetch holds another.
void BackgroundGraphic::Stop() {
    if (timer_) timer_->Stop();
    timer_.reset();
    decoding_.abandon();
    // A fetch abandoned holds its source until it ends; no other fetch uses that source.
    fetching_.abandon();
    source_.reset();
    ahead_.reset();
    due_ = false;
    rewind_ = false;
    restart_ = false;
    position_ = 0;
}

void BackgroundGraphic::LoadFromData(const QByteArray& data) {
    const PictureHeader header = ReadHeader(data);
    // Both checks can throw, so they come before data_ is assigned and Show is called; a refused
    // file leaves the earlier picture's bytes and state in place.
    CheckPictureSize(header.size.width(), header.size.height());
    data_ = data;
    Show(header, 0);
}

void BackgroundGraphic::Show(const PictureHeader& header, int page) {
    Stop();
    header_ = header;
    colour_ = header.colour;
    page_ = page;
    decoded_ = DecodedFrames();
    frame_ = 0;
    plays_ = 0;
    // An empty size makes NeedsFuller false, so a size wanted for the previous picture cannot
    // trigger a decode of this one.
    wanted_ = QSize();
    error_.clear();
    state_ = State::Loaded;
}

void BackgroundGraphic::ShowPage(int page) {
    if (state_ == State::Empty || page == page_) return;
    if (page < 0 || page >= PageCount())
        throw PictureError("The file has no page " + std::to_string(page + 1));
    PictureHeader header = ReadPageHeader(data_, page);
    CheckPictureSize(header.size.width(), header.size.height());
    // The count found at load is carried over, so whatever a page's own header says, PageCount()
    // stays the same from page to page.
    header.pageCount = header_.pageCount;
    Show(header, page);
    Changed();
}

// Works side by side without keeping proportions. For a 3000 by 2000 picture, 4000 by 1000 gives
// 3000 by 1000, and 600 by 0 gives 600 by 1.
QSize BackgroundGraphic::TargetFor(const QSize& drawnSize) const {
    return drawnSize.expandedTo(QSize(1, 1)).boundedTo(header_.size);
}

bool BackgroundGraphic::NeedsFuller(const QSize& target) const {
    // The count is tested first because front() needs a frame; a list of several frames is held at
    // full size and never needs a fuller decode.
    if (decoded_.frames.size() != 1 || target.isEmpty()) return false;
    const QSize held = decoded_.frames.front().size();
    return target.width() > held.width() || target.height() > held.height();
}

void BackgroundGraphic::StartDecode(bool onWorker, QSize target) {
    auto job = std::make_shared<Job>();
    job->data = data_;
    job->decoder = decoder_;
    job->request.target = target;
    job->request.page = page_;
    job->request.convertColour = colour::DisplayOn();
    job->request.colourTarget = colour::DisplayProfile();
    // Noted together with the profile, before the decode runs, so a screen change during the
    // decode shows up as a different generation at the next PrepareToDraw or DecodeNow.
    displayGeneration_ = colour::DisplayGeneration();
    state_ = State::Decoding;
    // On the calling thread the error is not delivered through Error; DecodeNow throws it from the
    // Failed state instead.
    if (!onWorker) {
        Progress(ProgressStage::Starting, 0, false, ProgressRect(), "");
        job->Run();
        Finish(std::move(job->frames), job->error, false);
        return;
    }
    decoding_.start(
        [job, this](const workpool::Task::Channel& channel) {
            channel.post(
                [this] { Progress(ProgressStage::Starting, 0, false, ProgressRect(), ""); });
            job->Run();
            return job;
        },
        [this](const std::shared_ptr<Job>& done) {
            Finish(std::move(done->frames), done->error, true);
        });
}

void BackgroundGraphic::Finish(DecodedFrames frames, const std::string& error, bool deliverError) {
    const bool ok = error.empty();
    decoded_ = std::move(frames);
    // A decode that reports plain sRGB does not overwrite a more specific colour from the header.
    // Otherwise the decode's finding wins, and after a failure the header's stays.
    if (ok && (decoded_.colour.kind() != colour::PictureColour::Kind::Srgb ||
               colour_.kind() == colour::PictureColour::Kind::Srgb))
        colour_ = decoded_.colour;
    if (decoded_.frames.size() > 1) {
        qint64 bytes = 0;
        for (const QImage& f : decoded_.frames)
            bytes += f.sizeInBytes();
        // A 1920 by 1080 frame at 4 bytes a pixel takes 8,294,400 bytes, so 32 such frames fit in
        // the 256 MiB and a 33rd leaves just the first.
        if (bytes > kMaxAnimationBytes) {
            decoded_.frames.resize(1);
            decoded_.note = kAnimationTooLarge;
        }
    }
    // Streaming overwrites the single frame held, so a source is kept only beside exactly one
    // frame.
    if (decoded_.frames.size() != 1) decoded_.more.reset();
    source_ = std::exchange(decoded_.more, nullptr);
    // Gives one delay per frame, also after the cut above; a missing one becomes 0, which is shown
    // for 100 ms. ScheduleFrame indexes this list without a check.
    decoded_.delaysMs.resize(decoded_.frames.size(), 0);
    frame_ = 0;
    plays_ = 0;
    position_ = 0;
    state_ = ok ? State::Done : State::Failed;
    error_ = error;

    // A handler may replace (destroy) this picture; stop touching it then.
    const std::shared_ptr<bool> alive = alive_;
    Changed();
    if (!*alive) return;
    Progress(ProgressStage::Ending, ok ? 100 : 0, false, ProgressRect{0, 0, Width(), Height()}, "");
    if (!*alive) return;
    if (ok && (decoded_.frames.size() > 1 || source_)) ScheduleFrame();
    // Decoded for a caller that waits, it plays only when drawn.
    if (ok && source_ && deliverError) FetchFrame();
    // Drawn larger while it decoded: a fuller decode follows the one that ended.
    if (ok && deliverError && NeedsFuller(wanted_)) StartDecode(true, wanted_);
    if (ok || !deliverError) return;
    Error(PictureError(error_));
}

void BackgroundGraphic::ScheduleFrame() {
    // Made on first need, so a still has no timer, and made anew after Stop has dropped it.
    if (!timer_) timer_ = timers_();
    timer_->Start(AnimationDelayMs(decoded_.delaysMs[std::size_t(frame_)]),
                  [this] { NextFrame(); });
}

// Static and given just the source, so it can run on the pool without reading the graphic. The
// result has three forms: a frame, a null frame with no error at the end, or an error text.
BackgroundGraphic::Fetched BackgroundGraphic::FetchFrom(FrameSource& source, bool rewind) {
    Fetched fetched;
    try {
        if (rewind) source.Rewind();
        if (!source.Next(&fetched.frame, &fetched.delayMs)) fetched.frame = QImage();
    } catch (const std::bad_alloc&) {
        fetched.error = "Out of memory";
    } catch (const std::exception& e) {
        fetched.error = e.what();
    } catch (...) {
        fetched.error = "Picture decoding failed";
    }
    return fetched;
}

void BackgroundGraphic::FetchFrame() {
    // At most one frame waits in ahead_ and one fetch runs, which keeps the source to one thread
    // at a time. The rewind flag is cleared as it is handed to the fetch that carries it out.
    if (!source_ || ahead_ || fetching_.running()) return;
    fetching_.start([source = source_, rewind = std::exchange(rewind_, false)](
                        const workpool::Task::Channel&) { return FetchFrom(*source, rewind); },
                    [this](Fetched fetched) {
                        ahead_ = std::move(fetched);
                        // The timer fired before the frame was ready, so it goes on view now;
                        // otherwise it waits in ahead_ for NextFrame.
                        if (due_) ShowFetched(true);
                    });
}

bool BackgroundGraphic::StepNow() {
    // Past the last frame, once more from the first.
    for (int tries = 0; tries < 2 && source_ && !fetching_.running(); ++tries) {
        ahead_ = FetchFrom(*source_, std::exchange(rewind_, false));
        ShowFetched(false);
        // rewind_ set again means the end was met and another play is allowed, so the second try
        // rewinds and shows the first frame. After an error or the last play source_ is gone and
        // the result is false.
        if (!rewind_) return bool(source_);
    }
    return false;
}

// Needs a value in ahead_. It is emptied before anything else happens, or FetchFrame would refuse
// to start the next fetch.
void BackgroundGraphic::ShowFetched(bool fetchAhead) {
    due_ = false;
    Fetched fetched = std::move(*ahead_);
    ahead_.reset();
    // A frame that fails ends the animation on the frame shown.
    if (!fetched.error.empty()) {
        source_.reset();
        return;
    }
    if (fetched.frame.isNull()) { // the last frame has been shown
        ++plays_;
        // With a loop count of 2, the first end makes plays_ 1 and rewinds; the second makes it 2
        // and drops the source, leaving the last frame on view.
        if (decoded_.loopCount > 0 && plays_ >= decoded_.loopCount) {
            source_.reset();
            return;
        }
        rewind_ = true;
        // Kept apart from rewind_, which the next fetch clears before its frame is shown; this one
        // lasts until that frame resets position_ to 0.
        restart_ = true;
        if (fetchAhead) {
            // The end marker put nothing on view, so the frame is still owed and the first one is
            // shown as soon as it arrives.
            due_ = true;
            FetchFrame();
        }
        return;
    }
    position_ = std::exchange(restart_, false) ? 0 : position_ + 1;
    decoded_.frames.front() = std::move(fetched.frame);
    decoded_.delaysMs.front() = fetched.delayMs;
    const std::shared_ptr<bool> alive = alive_;
    Changed();
    if (!*alive) return;
    ScheduleFrame();
    if (fetchAhead) FetchFrame();
}

void BackgroundGraphic::NextFrame() {
    if (source_) {
        // Shown when it comes, if it is still being decoded.
        due_ = true;
        if (ahead_)
            ShowFetched(true);
        else
            FetchFrame();
        return;
    }
    const int count = int(decoded_.frames.size());
    // Three frames with a loop count of 2 run 0, 1, 2, 0, 1, 2; then plays_ reaches 2 and the
    // return leaves frame_ at 2 with no timer started.
    if (frame_ + 1 < count) {
        ++frame_;
    } else {
        ++plays_;
        if (decoded_.loopCount > 0 && plays_ >= decoded_.loopCount) return; // stays on the last
        frame_ = 0;
    }
    const std::shared_ptr<bool> alive = alive_;
    Changed();
    if (*alive) ScheduleFrame();
}

void BackgroundGraphic::PrepareToDraw(const QSize& drawnSize) {
    if (state_ == State::Empty || drawnSize.isEmpty()) return;
    // Recorded even while a decode runs, since Finish compares it with what arrived and starts a
    // fuller decode if needed.
    wanted_ = TargetFor(drawnSize);
    // A failed decode is not tried again; a running one ends before a fuller one starts.
    if (state_ == State::Loaded || (state_ == State::Done && NeedsFuller(wanted_)))
        StartDecode(true, wanted_);
    // The screen's profile changed since: decoded again, the old frames shown meanwhile.
    else if (state_ == State::Done && decoded_.frames.size() == 1 &&
             displayGeneration_ != colour::DisplayGeneration())
        StartDecode(true, decoded_.frames.front().size().boundedTo(header_.size));
}

void BackgroundGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (state_ == State::Empty || rect.isEmpty()) return;
    if (state_ == State::Loaded) PrepareToDraw(rect.size());
    if (const QImage* image = Raster()) canvas.drawImage(QRectF(rect), *image);
}

const QImage* BackgroundGraphic::Raster() const {
    // Decoding is allowed because decoded_ keeps the earlier frames until Finish replaces them; on
    // a first decode it is empty and the result is null. The pointer refers into decoded_, so it
    // must not be kept across a change of frame.
    if ((state_ != State::Done && state_ != State::Decoding) || decoded_.frames.empty())
        return nullptr;
    const QImage& image = decoded_.frames[std::size_t(frame_)];
    return image.isNull() ? nullptr : &image;
}

// The steps fall through on purpose, with state_ read afresh at each one, because a decode run or
// awaited here may end in Done or Failed.
void BackgroundGraphic::DecodeNow(const QSize& drawnSize) {
    if (state_ == State::Empty) return;
    wanted_ = TargetFor(drawnSize);
    if (state_ == State::Loaded) StartDecode(false, wanted_);
    if (state_ == State::Decoding)
        mainthread::WaitUntil([this] { return state_ != State::Decoding; });
    if (state_ == State::Done && NeedsFuller(wanted_)) StartDecode(false, wanted_);
    if (state_ == State::Done && decoded_.frames.size() == 1 &&
        displayGeneration_ != colour::DisplayGeneration())
        StartDecode(false, decoded_.frames.front().size().boundedTo(header_.size));
    if (state_ == State::Failed) throw PictureError(error_);
}

} // namespace orbelin
