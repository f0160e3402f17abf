// Deliberate behaviours on unusual input, and choices that were ours to make:
// - A picture beyond kMaxPicturePixels is refused when its header is read, before any pixel
//   is allocated; libjpeg itself may use at most 1 GiB (its whole-file buffers for progressive
//   files), beyond which it fails with its own message.
// - A file with more than kMaxScans scans fails while decoding (a few bytes per scan can make
//   libjpeg spend seconds each).
// - CMYK and YCCK files are shown as RGB (each colour times K, on the stored inverted values),
//   always in full colour, even on 8-bit screens, where libjpeg's quantiser cannot take 4
//   components. With an embedded profile they convert through it (inverted when the file has
//   Adobe's block, as Adobe writes them).
// - An embedded profile (APP2 ICC_PROFILE chunks, put together by libjpeg) converts each band
//   of rows as it is decoded, at the reduced size a fitted picture decodes at; a quantised
//   picture (grey, or an 8-bit screen) has its colour table converted instead. A profile that
//   cannot be used shows the picture as stored and says why (Colour()).
// - libjpeg's warnings (corrupt data, premature end) never stop a decode; the first 100 are kept.
// - After a failed decode the rows that were decoded stay and the rest is black; Draw never
//   starts a second decode of the same data.
// - A decode stopped because its picture was destroyed or reloaded reports nothing more.
// - The EXIF orientation is read from the first APP1 segment that starts "Exif"; a broken
//   block, a missing tag or a value outside 1 to 8 shows the picture as stored, never an error.
//   A turned picture's rows are placed upright as they are decoded, so it is held once.
#include "graphics/jpeg_image.h"

#include "colour/colour_transform.h"
#include "core/main_thread.h"
#include "core/screen.h"
#include "graphics/orientation.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace orbelin {

std::optional<JpegProgressRule::Report> JpegProgressRule::Tick(std::int64_t nowMs,
                                                               long completedPasses,
                                                               long passCounter, long passLimit,
                                                               int totalPasses, int rowsDone) {
    if (!timed_) {
        timed_ = true;
        last_ = nowMs;
        return std::nullopt;
    }
    if (nowMs - last_ < kIntervalMs || totalPasses <= 0) return std::nullopt;
    const double pass = passLimit > 0 ? double(passCounter) / double(passLimit) : 0.0;
    const int percent =
        std::clamp(int(100.0 * (double(completedPasses) + pass) / double(totalPasses)), 0, 100);
    if (percent == percent_) return std::nullopt;
    Report r;
    r.percent = percent;
    r.top = std::min(row_, rowsDone);
    r.bottom = rowsDone;
    r.redrawNow = r.bottom - r.top >= kRedrawRows;
    last_ = nowMs;
    percent_ = percent;
    row_ = rowsDone;
    return r;
}

// ---------------------------------------------------------------------------------------
// The job a decode works on. The worker writes rows through `base` and publishes how many
// are done in `rows`; everything else it hands back when it ends.
struct JpegGraphic::Job {
    QByteArray data;
    int width = 0, height = 0; // of the output as stored, reduced by scale
    int scale = 1;
    int orientation = orientation::kUpright; // image is turned upright by placer
    orientation::RowPlacer placer;
    bool quantise = false, cmyk = false, adobe = false;
    // Converted to target's colours (empty: sRGB) when convert is set.
    bool convert = false;
    colour::PictureColour colour;
    QByteArray target;
    std::shared_ptr<const colour::Transform> transform; // made on the worker
    std::string colourProblem;                          // why no transform could be made
    Clock clock;
    std::function<void(const JpegProgressRule::Report&)> running; // called on the worker

    QImage image;
    uchar* base = nullptr;
    qsizetype stride = 0;
    std::atomic<int> rows{0};
    const std::atomic<bool>* cancel = nullptr; // the task's: set when nobody wants the rows

    std::mutex mutex;
    QVector<QRgb> colours; // under mutex; set before the first row of an indexed picture

    // The worker's until it ends.
    std::vector<std::string> warnings;
    std::string error;
};

namespace {

constexpr std::size_t kMaxWarnings = 100;
constexpr long kMaxLibjpegMemory = 1024L * 1024 * 1024;
const char* const kOutOfMemory = "Out of memory";

// What the libjpeg callbacks reach. It lives in the caller of the setjmp frame, so the jump
// skips no destructor.
struct Context {
    const QByteArray* data = nullptr;
    JpegGraphic::Job* job = nullptr; // null while reading the header alone
    std::string error;
    int errorCode = 0;      // libjpeg's message code of the error
    bool endOfData = false; // the data ended before libjpeg was done with them
    std::vector<std::string> warnings;
    JpegProgressRule rule;
    std::vector<JSAMPLE> cmykRows;
    std::vector<uchar> turnedRows; // a batch of output rows before they are placed upright
    // Header facts.
    int width = 0, height = 0;
    J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
    int orientation = orientation::kUpright;
    bool adobe = false;
    QByteArray icc;
};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    Context* ctx;
};

Context& contextOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorManager*>(cinfo->err)->ctx;
}

[[noreturn]] void jumpOut(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

std::string messageOf(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    return text;
}

void noteError(j_common_ptr cinfo) noexcept {
    try {
        contextOf(cinfo).error = messageOf(cinfo);
    } catch (...) {
        contextOf(cinfo).error.clear();
    }
}

// libjpeg's default would end the process.
void errorExit(j_common_ptr cinfo) {
    contextOf(cinfo).errorCode = cinfo->err->msg_code;
    noteError(cinfo);
    jumpOut(cinfo);
}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace messages
    ++cinfo->err->num_warnings;
    Context& ctx = contextOf(cinfo);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) ctx.endOfData = true;
    if (ctx.warnings.size() >= kMaxWarnings) return;
    try {
        ctx.warnings.push_back(messageOf(cinfo));
    } catch (...) {
    }
}

void outputMessage(j_common_ptr) {}

// Returns false when the decode must stop (cancelled, scan limit, out of memory).
bool onProgress(j_decompress_ptr cinfo) noexcept {
    Context& ctx = contextOf(reinterpret_cast<j_common_ptr>(cinfo));
    JpegGraphic::Job& job = *ctx.job;
    if (job.cancel && job.cancel->load(std::memory_order_relaxed)) {
        ctx.error = "Cancelled";
        return false;
    }
    try {
        if (cinfo->input_scan_number > JpegGraphic::kMaxScans) {
            ctx.error =
                "JPEG file has more than " + std::to_string(JpegGraphic::kMaxScans) + " scans";
            return false;
        }
        const jpeg_progress_mgr* p = cinfo->progress;
        const auto report =
            ctx.rule.Tick(job.clock(), p->completed_passes, p->pass_counter, p->pass_limit,
                          p->total_passes, job.rows.load(std::memory_order_relaxed));
        if (report && job.running) job.running(*report);
        return true;
    } catch (const std::bad_alloc&) {
        ctx.error = kOutOfMemory;
    } catch (const std::exception& e) {
        ctx.error = e.what();
    } catch (...) {
        ctx.error = kOutOfMemory;
    }
    return false;
}

void progressMonitor(j_common_ptr cinfo) {
    if (!onProgress(reinterpret_cast<j_decompress_ptr>(cinfo))) jumpOut(cinfo);
}

void installErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& err, Context& ctx) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputMessage;
    err.ctx = &ctx;
}

bool isExif(const jpeg_saved_marker_ptr marker) {
    static const char header[] = "Exif\0"; // and the terminating zero
    return marker->marker == JPEG_APP0 + 1 && marker->data_length >= sizeof header &&
           std::memcmp(marker->data, header, sizeof header) == 0;
}

void noteHeader(j_decompress_ptr cinfo, Context& ctx) {
    ctx.width = int(cinfo->image_width);
    ctx.height = int(cinfo->image_height);
    ctx.colourSpace = cinfo->jpeg_color_space;
    ctx.adobe = cinfo->saw_Adobe_marker != 0;
    JOCTET* icc = nullptr;
    unsigned int length = 0;
    // A broken set of chunks (one missing, numbered twice) is reported as a warning: no profile.
    if (jpeg_read_icc_profile(cinfo, &icc, &length) && icc) {
        try {
            ctx.icc = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(length));
        } catch (...) {
        }
        std::free(icc);
    }
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (!isExif(m)) continue;
        ctx.orientation = orientation::FromExif(m->data, m->data_length);
        break;
    }
}

// The only frames libjpeg may jump out of: they hold nothing that needs a destructor.
bool readHeader(Context& ctx) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    installErrorManager(cinfo, err, ctx);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(ctx.data->constData()),
                 static_cast<unsigned long>(ctx.data->size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    noteHeader(&cinfo, ctx);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool isCmyk(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

void configure(jpeg_decompress_struct& cinfo, const JpegGraphic::Job& job) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(job.scale);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_block_smoothing = TRUE;
    cinfo.buffered_image = FALSE;
    // Straight into the 32-bit layout the screen is drawn from, unless quantised.
    if (job.cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else
        cinfo.out_color_space = job.quantise ? JCS_RGB : JCS_EXT_BGRX;
    if (job.quantise) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = JpegGraphic::kQuantisedColours;
    }
}

// After jpeg_start_decompress: checks the output is what the picture was made for and
// takes the colour map. Returns false (with ctx.error) when it is not.
bool startRows(const jpeg_decompress_struct& cinfo, Context& ctx) noexcept {
    JpegGraphic::Job& job = *ctx.job;
    const int components = job.quantise ? 1 : 4;
    try {
        if (int(cinfo.output_width) != job.width || int(cinfo.output_height) != job.height ||
            cinfo.output_components != components) {
            ctx.error = "JPEG output does not match its header";
            return false;
        }
        if (job.cmyk) ctx.cmykRows.resize(std::size_t(job.width) * 4 * 16);
        if (job.orientation != orientation::kUpright)
            ctx.turnedRows.resize(std::size_t(job.width) * std::size_t(components) * 16);
        if (job.quantise) {
            QVector<QRgb> colours;
            for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
                const int r = cinfo.colormap[0][i];
                const bool grey = cinfo.out_color_components == 1;
                colours.append(grey ? qRgb(r, r, r)
                                    : qRgb(r, cinfo.colormap[1][i], cinfo.colormap[2][i]));
            }
            colours.resize(256, qRgb(0, 0, 0));
            if (job.transform) job.transform->Apply(colours.data(), colours.data(), 256);
            std::lock_guard lock(job.mutex);
            job.colours = std::move(colours);
        }
        return true;
    } catch (...) {
        ctx.error = kOutOfMemory;
        return false;
    }
}

bool turned(const Context& ctx) {
    return !ctx.turnedRows.empty();
}

qsizetype turnedStride(const Context& ctx) {
    return qsizetype(ctx.turnedRows.size() / 16);
}

// Where row y of a batch starting at row first is finished: the picture's own row, or the
// batch a turned picture places upright afterwards.
uchar* outputRow(Context& ctx, int first, int y) {
    if (turned(ctx)) return ctx.turnedRows.data() + qsizetype(y - first) * turnedStride(ctx);
    return ctx.job->base + qsizetype(y) * ctx.job->stride;
}

// Where libjpeg writes row y of a batch starting at row first.
JSAMPROW rowPointer(Context& ctx, int first, int y) {
    JpegGraphic::Job& job = *ctx.job;
    if (job.cmyk) return ctx.cmykRows.data() + std::size_t(y - first) * std::size_t(job.width) * 4;
    return outputRow(ctx, first, y);
}

// CMYK as Adobe writes it (inverted): each colour is its ink value times K; through the
// profile when there is one.
void cmykToRgb(Context& ctx, int first, int count) {
    JpegGraphic::Job& job = *ctx.job;
    for (int i = 0; i < count; ++i) {
        const JSAMPLE* in = rowPointer(ctx, first, first + i);
        auto* out = reinterpret_cast<QRgb*>(outputRow(ctx, first, first + i));
        if (job.transform) {
            job.transform->Apply(in, out, job.width);
            continue;
        }
        for (int x = 0; x < job.width; ++x, in += 4) {
            const int k = in[3];
            out[x] =
                qRgb((in[0] * k + 127) / 255, (in[1] * k + 127) / 255, (in[2] * k + 127) / 255);
        }
    }
}

constexpr int kBatch = 16;

bool decodeRows(Context& ctx) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    JSAMPROW rows[kBatch];
    installErrorManager(cinfo, err, ctx);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
    progress.progress_monitor = progressMonitor;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(ctx.data->constData()),
                 static_cast<unsigned long>(ctx.data->size()));
    jpeg_read_header(&cinfo, TRUE);
    configure(cinfo, *ctx.job);
    jpeg_start_decompress(&cinfo);
    if (!startRows(cinfo, ctx)) jumpOut(reinterpret_cast<j_common_ptr>(&cinfo));
    while (cinfo.output_scanline < cinfo.output_height) {
        if (ctx.job->cancel && ctx.job->cancel->load(std::memory_order_relaxed)) {
            ctx.error = "Cancelled";
            jumpOut(reinterpret_cast<j_common_ptr>(&cinfo));
        }
        const int first = int(cinfo.output_scanline);
        const int count = std::min(kBatch, int(cinfo.output_height) - first);
        for (int i = 0; i < count; ++i)
            rows[i] = rowPointer(ctx, first, first + i);
        const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count)));
        if (got <= 0) {
            ctx.error = "JPEG decoder made no progress";
            jumpOut(reinterpret_cast<j_common_ptr>(&cinfo));
        }
        if (ctx.job->cmyk)
            cmykToRgb(ctx, first, got);
        else if (ctx.job->transform && !ctx.job->quantise)
            for (int i = 0; i < got; ++i) {
                uchar* row = outputRow(ctx, first, first + i);
                ctx.job->transform->Apply(row, row, ctx.job->width);
            }
        if (turned(ctx))
            ctx.job->placer.Place(ctx.turnedRows.data(), turnedStride(ctx), first, got);
        ctx.job->rows.store(first + got, std::memory_order_release);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Runs the decode of job on this thread; returns whether every row was decoded.
bool runJob(JpegGraphic::Job& job) {
    if (job.convert) {
        try {
            job.transform = colour::Between(job.colour, job.target,
                                            !job.cmyk   ? colour::Pixels::Rgb32
                                            : job.adobe ? colour::Pixels::CmykInverted
                                                        : colour::Pixels::Cmyk,
                                            &job.colourProblem);
        } catch (...) {
            job.colourProblem = "out of memory";
        }
    }
    Context ctx;
    ctx.data = &job.data;
    ctx.job = &job;
    const bool ok = decodeRows(ctx);
    job.warnings = std::move(ctx.warnings);
    job.error = ok                  ? std::string()
                : ctx.error.empty() ? std::string("JPEG decoding failed")
                                    : ctx.error;
    return ok;
}

std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// ---------------------------------------------------------------------------------------

JpegGraphic::JpegGraphic() : clock_(steadyMs) {}

JpegGraphic::~JpegGraphic() {
    *alive_ = false;
    Stop();
}

// The decode stops at its next band of rows, or never starts; nothing waits for it.
void JpegGraphic::Stop() {
    decoding_.abandon();
    job_.reset();
}

void JpegGraphic::LoadFromData(const QByteArray& data) {
    Context ctx;
    ctx.data = &data;
    if (!readHeader(ctx)) {
        const std::string text = ctx.error.empty() ? std::string("Invalid JPEG file") : ctx.error;
        if (ctx.errorCode == JERR_NO_SOI) throw WrongFormatError(text);
        if (ctx.endOfData) throw TruncatedPictureError(text);
        throw PictureError(text);
    }
    CheckPictureSize(ctx.width, ctx.height);
    Stop();
    data_ = data;
    stored_ = QSize(ctx.width, ctx.height);
    orientation_ = ctx.orientation;
    const QSize upright = orientation::UprightSize(stored_, orientation_);
    width_ = upright.width();
    height_ = upright.height();
    grayscale_ = ctx.colourSpace == JCS_GRAYSCALE;
    cmyk_ = isCmyk(ctx.colourSpace);
    adobe_ = ctx.adobe;
    colour_ = ctx.icc.isEmpty()
                  ? colour::PictureColour::Srgb()
                  : colour::PictureColour::FromIcc(ctx.icc, cmyk_        ? colour::Space::Cmyk
                                                            : grayscale_ ? colour::Space::Grey
                                                                         : colour::Space::Rgb);
    warnings_ = std::move(ctx.warnings);
    image_ = QImage();
    previous_ = QImage();
    scale_ = 1;
    wanted_ = 1;
    error_.clear();
    state_ = State::Loaded;
}

int JpegGraphic::ScaleFor(int width, int height, const QSize& drawnSize) {
    for (int scale : {8, 4, 2})
        if ((width + scale - 1) / scale >= drawnSize.width() &&
            (height + scale - 1) / scale >= drawnSize.height())
            return scale;
    return 1;
}

void JpegGraphic::StartDecode(bool onWorker, int scale) {
    auto job = std::make_shared<Job>();
    job->data = data_;
    job->scale = scale;
    // libjpeg rounds a reduced side up.
    job->width = (stored_.width() + scale - 1) / scale;
    job->height = (stored_.height() + scale - 1) / scale;
    job->orientation = orientation_;
    job->cmyk = cmyk_;
    job->adobe = adobe_;
    job->colour = colour_;
    job->convert = colour::DisplayOn();
    job->target = colour::DisplayProfile();
    displayGeneration_ = colour::DisplayGeneration();
    // CMYK pictures are converted by us and stay in full colour.
    job->quantise = !cmyk_ && (grayscale_ || screen::BitsPerPixel() <= 8);
    job->clock = clock_;
    scale_ = scale;
    // A fuller decode draws its rows over the picture it replaces until it ends.
    if (!image_.isNull()) previous_ = std::move(image_);
    image_ = QImage();
    const QSize stored(job->width, job->height);
    job->image = QImage(orientation::UprightSize(stored, orientation_),
                        job->quantise ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (!job->image.isNull()) {
        job->base = job->image.bits();
        job->stride = job->image.bytesPerLine();
        job->placer = orientation::RowPlacer(job->base, job->stride, stored, job->quantise ? 1 : 4,
                                             orientation_);
    }
    job_ = job;
    state_ = State::Decoding;
    const ProgressRect none;

    if (!onWorker) {
        job->running = [this](const JpegProgressRule::Report& r) {
            if (r.redrawNow) Changed();
            Progress(ProgressStage::Running, r.percent, r.redrawNow, pictureRows(r), "");
        };
        Progress(ProgressStage::Starting, 0, false, none, "");
        if (job->image.isNull()) {
            Finish(false, kOutOfMemory, false);
            return;
        }
        const bool ok = runJob(*job);
        Finish(ok, job->error, false);
        return;
    }

    decoding_.start(
        [job, this](const workpool::Task::Channel& channel) {
            job->cancel = &channel.cancelFlag();
            job->running = [&channel, this](const JpegProgressRule::Report& r) {
                channel.post([this, r] {
                    // The change handler may replace (destroy) this picture.
                    const std::shared_ptr<bool> alive = alive_;
                    if (r.redrawNow) Changed();
                    if (!*alive) return;
                    Progress(ProgressStage::Running, r.percent, r.redrawNow, pictureRows(r), "");
                });
            };
            channel.post(
                [this] { Progress(ProgressStage::Starting, 0, false, ProgressRect(), ""); });
            if (job->image.isNull()) {
                job->error = kOutOfMemory;
                return false;
            }
            return runJob(*job);
        },
        [this, job](bool ok) { Finish(ok, job->error, true); });
}

void JpegGraphic::Finish(bool ok, const std::string& error, bool deliverError) {
    std::shared_ptr<Job> job = std::move(job_);
    if (!job->colourProblem.empty() && colour_.kind() != colour::PictureColour::Kind::Ignored)
        colour_ = colour::PictureColour::Ignored(job->colourProblem);
    warnings_.insert(warnings_.end(), job->warnings.begin(), job->warnings.end());
    const int rows = job->rows.load();
    image_ = std::move(job->image);
    previous_ = QImage();
    if (!image_.isNull()) {
        if (image_.format() == QImage::Format_Indexed8) {
            std::lock_guard lock(job->mutex);
            image_.setColorTable(job->colours.isEmpty() ? QVector<QRgb>(256, qRgb(0, 0, 0))
                                                        : job->colours);
        }
        // What never arrived shows black.
        const QRect missing =
            orientation::UprightRect(QRect(0, rows, job->width, job->height - rows),
                                     QSize(job->width, job->height), job->orientation);
        const bool wholeRows = missing.width() == image_.width();
        const std::size_t pixel = std::size_t(image_.depth() / 8);
        const std::size_t bytes =
            wholeRows ? std::size_t(image_.bytesPerLine()) : std::size_t(missing.width()) * pixel;
        for (int y = missing.top(); !missing.isEmpty() && y <= missing.bottom(); ++y)
            std::memset(image_.scanLine(y) + std::size_t(missing.left()) * pixel, 0, bytes);
    }
    state_ = ok ? State::Done : State::Failed;
    error_ = error;

    // A handler may replace (destroy) this picture; stop touching it then.
    const std::shared_ptr<bool> alive = alive_;
    Changed();
    if (!*alive) return;
    Progress(ProgressStage::Ending, ok ? 100 : 0, false, ProgressRect{0, 0, width_, height_}, "");
    if (!*alive || ok || !deliverError) return;
    Error(PictureError(error_));
}

ProgressRect JpegGraphic::pictureRows(const JpegProgressRule::Report& r) const {
    const int top = std::min(r.top * scale_, stored_.height());
    const int bottom = std::min(r.bottom * scale_, stored_.height());
    const QRect band = orientation::UprightRect(QRect(0, top, stored_.width(), bottom - top),
                                                stored_, orientation_);
    return ProgressRect{band.left(), band.top(), band.left() + band.width(),
                        band.top() + band.height()};
}

void JpegGraphic::PrepareToDraw(const QSize& drawnSize) {
    if (state_ == State::Empty || drawnSize.isEmpty()) return;
    wanted_ = ScaleFor(width_, height_, drawnSize);
    // A failed decode is not tried again; a running one ends before a fuller one starts, but
    // one larger than needed (begun before the picture was fitted) gives way at once.
    if (state_ == State::Decoding && wanted_ > scale_) {
        Stop();
        StartDecode(true, wanted_);
        return;
    }
    if (state_ == State::Loaded || (state_ == State::Done && wanted_ < scale_))
        StartDecode(true, wanted_);
    // The screen's profile changed since: converted again, the old picture shown meanwhile.
    else if (state_ == State::Done && displayGeneration_ != colour::DisplayGeneration())
        StartDecode(true, scale_);
}

void JpegGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (state_ == State::Empty || rect.isEmpty()) return;
    const int needed = ScaleFor(width_, height_, rect.size());
    if (state_ == State::Loaded || (state_ == State::Done && needed < scale_))
        StartDecode(true, needed);
    if (state_ == State::Done || state_ == State::Failed) {
        if (!image_.isNull()) canvas.drawImage(QRectF(rect), image_);
        return;
    }
    if (!previous_.isNull()) canvas.drawImage(QRectF(rect), previous_);
    if (!job_ || job_->image.isNull()) return;
    const int rows = job_->rows.load(std::memory_order_acquire);
    if (rows <= 0) return;
    // The decoded rows only: the worker is still writing the others.
    const QImage& image = job_->image;
    const QRect area = orientation::UprightRect(
        QRect(0, 0, job_->width, rows), QSize(job_->width, job_->height), job_->orientation);
    const qsizetype pixel = image.depth() / 8;
    QImage done(image.constBits() + area.top() * job_->stride + area.left() * pixel, area.width(),
                area.height(), job_->stride, image.format());
    if (done.format() == QImage::Format_Indexed8) {
        std::lock_guard lock(job_->mutex);
        done.setColorTable(job_->colours);
    }
    const auto across = [&](int x) { return double(rect.width()) * x / image.width(); };
    const auto down = [&](int y) { return double(rect.height()) * y / image.height(); };
    const QRectF target(rect.x() + across(area.left()), rect.y() + down(area.top()),
                        across(area.width()), down(area.height()));
    canvas.drawImage(target, done);
}

const QImage* JpegGraphic::Raster() const {
    return (state_ == State::Done || state_ == State::Failed) && !image_.isNull() ? &image_
                                                                                  : nullptr;
}

void JpegGraphic::DecodeNow(const QSize& drawnSize) {
    if (state_ == State::Empty) return;
    wanted_ = ScaleFor(width_, height_, drawnSize);
    if (state_ == State::Loaded) StartDecode(false, wanted_);
    if (state_ == State::Decoding)
        mainthread::WaitUntil([this] { return state_ != State::Decoding; });
    if (state_ == State::Done && wanted_ < scale_) StartDecode(false, wanted_);
    if (state_ == State::Done && displayGeneration_ != colour::DisplayGeneration())
        StartDecode(false, scale_);
    if (state_ == State::Failed) throw PictureError(error_);
}

} // namespace orbelin
