#pragma once
// The JPEG graphic on libjpeg: loading keeps the file's bytes and reads only the header; the
// pixels are decoded the first time the picture is drawn, on the work pool, while Draw
// shows the rows decoded so far; replacing the picture stops its decode at the next band of
// rows and waits for nothing. A picture drawn smaller than it is decodes at the smallest
// of libjpeg's sizes (1/2, 1/4, 1/8) not below the drawn size, and decodes again, fuller,
// when it is later drawn larger than that. A picture whose EXIF block stores an orientation is
// shown upright: its size, rows, progress and pixels are all the upright picture's.

#include "core/work_task.h"
#include "graphics/graphics.h"

#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelin {

// When a decode reports running progress: never at the first progress callback (which only
// notes the time), at most once per 500 ms, and only when the whole percentage has changed.
class JpegProgressRule {
public:
    struct Report {
        int percent = 0;
        int top = 0, bottom = 0; // the band of rows decoded since the last report
        bool redrawNow = false;  // the band is at least 4 rows high
    };
    // One progress callback of libjpeg at time nowMs, with its pass figures and the number
    // of rows decoded so far.
    std::optional<Report> Tick(std::int64_t nowMs, long completedPasses, long passCounter,
                               long passLimit, int totalPasses, int rowsDone);

    static constexpr std::int64_t kIntervalMs = 500;
    static constexpr int kRedrawRows = 4;

private:
    bool timed_ = false;
    std::int64_t last_ = 0;
    int percent_ = 0; // the starting report said 0
    int row_ = 0;
};

class JpegGraphic : public Graphic {
public:
    using Clock = std::function<std::int64_t()>; // milliseconds, monotonic; any thread

    // libjpeg's quantisation when the screen shows at most 8 bits per pixel or the file is
    // grayscale.
    static constexpr int kQuantisedColours = 236;
    // A progressive file with more scans than this is refused, as a decompression bomb.
    static constexpr int kMaxScans = 1000;

    JpegGraphic();
    ~JpegGraphic() override; // stops a running decode and waits for its thread

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int Orientation() const override { return orientation_; }

    // Keeps the bytes and reads the header; raises PictureError with libjpeg's message
    // when the header is bad (WrongFormatError when the data do not start as a JPEG does,
    // TruncatedPictureError when they end within the header), or when the picture is
    // beyond kMaxPicturePixels.
    void LoadFromData(const QByteArray& data) override;

    // Starts the decode for that size, or a fuller one when the picture decoded is smaller.
    void PrepareToDraw(const QSize& drawnSize) override;

    // The first call starts the decode on a worker thread; every call draws what is decoded.
    void Draw(QPainter& canvas, const QRect& rect) override;

    // The decoded picture once the decode has ended (after a failure: the rows decoded, the
    // rest black); null before and while it runs. 32-bit, or 8-bit when quantised; reduced
    // by DecodedScale().
    const QImage* Raster() const override;

    // Decodes on the calling (main) thread for drawing at drawnSize, or waits for the decode
    // running and then decodes fuller if that one is too small; raises PictureError when the
    // decode failed. Without a size: the whole picture.
    void DecodeNow(const QSize& drawnSize) override;
    using Graphic::DecodeNow;

    // The denominator of libjpeg's scaling (1, 2, 4 or 8) of the picture decoded or decoding.
    int DecodedScale() const { return scale_; }
    // The largest denominator whose picture is no smaller than drawnSize on either side.
    static int ScaleFor(int width, int height, const QSize& drawnSize);

    void SetClock(Clock clock) { clock_ = std::move(clock); }

    bool Grayscale() const override { return grayscale_; } // the file's colour space
    colour::PictureColour Colour() const override { return colour_; }
    int BitsPerPixel() const override { return grayscale_ ? 8 : 24; }
    bool Decoding() const override { return state_ == State::Decoding; }
    bool Decoded() const { return state_ == State::Done; }
    bool Failed() const { return state_ == State::Failed; }
    // libjpeg's warnings (corrupt data, premature end), from the header and the decode.
    const std::vector<std::string>& Warnings() const { return warnings_; }

    struct Job; // shared between the graphic and the pool's thread that decodes

private:
    enum class State { Empty, Loaded, Decoding, Done, Failed };

    void StartDecode(bool onWorker, int scale);
    void Finish(bool ok, const std::string& error, bool deliverError);
    // A running report's band of decoded rows, in the picture's rows.
    ProgressRect pictureRows(const JpegProgressRule::Report& r) const;
    void Stop();

    QByteArray data_;
    int width_ = 0; // upright
    int height_ = 0;
    QSize stored_; // as the file stores it
    int orientation_ = 1;
    bool grayscale_ = false;
    bool cmyk_ = false;
    bool adobe_ = false; // an Adobe block: CMYK stored inverted
    colour::PictureColour colour_;
    quint64 displayGeneration_ = 0; // of the screen's profile image_ was converted for
    State state_ = State::Empty;
    std::string error_;
    std::vector<std::string> warnings_;
    QImage image_;   // set when the decode has ended
    int scale_ = 1;  // of image_, or of the decode running
    int wanted_ = 1; // what the size last prepared needs
    // While a fuller decode runs: the smaller picture it replaces, drawn under the new rows.
    QImage previous_;
    std::shared_ptr<Job> job_; // the decode running: Draw shows its rows so far
    Clock clock_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    workpool::Task decoding_; // last: abandoned first when the graphic goes
};

} // namespace orbelin
