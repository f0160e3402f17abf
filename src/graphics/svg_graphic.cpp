// Choices of our own:
// - The picture drawn is at most kMaxDrawnPixels; drawn larger, it is scaled up.
// - A drawing whose parsing or drawing fails shows nothing and is reported once through
//   OnError, after the ending progress report (at 0); it is not tried again.
// - A drawing's colours are sRGB: what is drawn, at the size drawn, is converted to the
//   screen's profile on the worker, and drawn again when that profile changes.
#include "colour/colour_transform.h"
#include "core/work_task.h"
#include "graphics/format_sniff.h"
#include "graphics/library_graphics.h"
#include "graphics/svg_document.h"

#include <QFileInfo>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cmath>
#include <new>

namespace orbelin {
namespace {

constexpr qint64 kMaxDrawnPixels = qint64(4096) * 4096;

// The size a picture is drawn at for drawnSize: as large, or as large as kMaxDrawnPixels
// allows in its shape.
QSize pictureSize(const QSize& drawnSize) {
    const qint64 pixels = qint64(drawnSize.width()) * drawnSize.height();
    if (pixels <= kMaxDrawnPixels) return drawnSize;
    const double scale = std::sqrt(double(kMaxDrawnPixels) / double(pixels));
    return QSize(std::max(1, int(drawnSize.width() * scale)),
                 std::max(1, int(drawnSize.height() * scale)));
}

} // namespace

struct SvgGraphic::Document {
    QByteArray data;
    QString folder;
    bool parsed = false;
    std::unique_ptr<QSvgRenderer> renderer;
    bool refused = false;
    std::string error;

    void Parse() {
        parsed = true;
        try {
            const SafeDrawing safe = MakeSafeDrawing(InflateDrawing(data), folder);
            auto drawing = std::make_unique<QSvgRenderer>();
            // An animated drawing would start a timer on a thread with no event loop.
            drawing->setFramesPerSecond(0);
            if (!drawing->load(safe.text) || !drawing->isValid())
                throw PictureError("Invalid SVG drawing");
            renderer = std::move(drawing);
            refused = safe.refused;
        } catch (const std::bad_alloc&) {
            error = "Out of memory";
        } catch (const std::exception& e) {
            error = e.what();
        }
        data = QByteArray();
    }

    // Raises PictureError.
    QImage Draw(const QSize& size) {
        if (!parsed) Parse();
        if (!error.empty()) throw PictureError(error);
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        if (picture.isNull()) throw PictureError("Out of memory");
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, QRectF(picture.rect()));
        return picture;
    }
};

struct SvgGraphic::Job {
    std::shared_ptr<Document> document;
    QSize size;
    // The screen's colours when it started (an SVG's are sRGB).
    bool convert = false;
    QByteArray target;
    // The worker's until it ends.
    QImage picture;
    bool refused = false;
    std::string error;

    void Run() noexcept {
        try {
            picture = document->Draw(size);
            if (convert) colour::ConvertImage(picture, colour::PictureColour::Srgb(), target);
        } catch (const std::bad_alloc&) {
            error = "Out of memory";
        } catch (const std::exception& e) {
            error = e.what();
        }
        refused = document->refused;
    }
};

SvgGraphic::SvgGraphic(FrameTimerFactory timers) : timers_(std::move(timers)) {
    if (!timers_) timers_ = MakeRealFrameTimer;
}

SvgGraphic::~SvgGraphic() {
    *alive_ = false;
    Stop();
}

void SvgGraphic::Stop() {
    if (deadline_) deadline_->Stop();
    drawing_.abandon();
    job_.reset();
    wanted_ = QSize();
}

void SvgGraphic::LoadFromFile(const QString& fileName) {
    folder_ = QFileInfo(fileName).absolutePath();
    Graphic::LoadFromFile(fileName);
}

void SvgGraphic::LoadFromData(const QByteArray& data) {
    QSize size;
    try {
        size = DrawingSize(data);
    } catch (const PictureError&) {
        const auto sniffed = SniffPictureFormat(
            reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
        // A compressed drawing has no signature of its own to be wrong about.
        const bool gzip = data.startsWith("\x1F\x8B");
        if (sniffed != "svg" && !gzip) throw WrongFormatError("Not an SVG drawing");
        throw;
    }
    CheckPictureSize(size.width(), size.height());
    Stop();
    data_ = data;
    size_ = size;
    document_ = std::make_shared<Document>();
    document_->data = data;
    document_->folder = folder_;
    drawn_ = QImage();
    refused_ = overdue_ = failed_ = false;
}

void SvgGraphic::PrepareToDraw(const QSize& drawnSize) {
    if (!document_ || failed_ || drawnSize.isEmpty()) return;
    const QSize size = pictureSize(drawnSize);
    if (job_) {
        wanted_ = size == job_->size ? QSize() : size;
        return;
    }
    // Drawn again when the screen's profile has changed since.
    if (drawn_.size() != size || generation_ != colour::DisplayGeneration()) StartDrawing(size);
}

void SvgGraphic::StartDrawing(const QSize& size) {
    auto job = std::make_shared<Job>();
    job->document = document_;
    job->size = size;
    generation_ = colour::DisplayGeneration();
    job->convert = colour::DisplayOn();
    job->target = colour::DisplayProfile();
    job_ = job;
    if (!deadline_) deadline_ = timers_();
    deadline_->Start(kSvgDrawDeadlineMs, [this] { Overdue(); });
    drawing_.start(
        [job, first = drawn_.isNull(), this](const workpool::Task::Channel& channel) {
            // Reported from the queue: this may run inside a paint.
            if (first)
                channel.post([this] { Progress(ProgressStage::Starting, 0, false, {}, ""); });
            job->Run();
            return job;
        },
        [this](const std::shared_ptr<Job>& done) { Finish(done); });
}

void SvgGraphic::Overdue() {
    if (!job_) return;
    overdue_ = true;
    const std::shared_ptr<bool> alive = alive_;
    Changed();
    if (*alive) Progress(ProgressStage::Ending, 100, false, ProgressRect{}, "");
}

void SvgGraphic::Finish(const std::shared_ptr<Job>& job) {
    job_.reset();
    if (deadline_) deadline_->Stop();
    overdue_ = false;
    const bool ok = job->error.empty();
    if (ok) {
        drawn_ = std::move(job->picture);
        refused_ = job->refused;
    } else {
        failed_ = true;
        drawn_ = QImage();
        wanted_ = QSize();
    }
    if (wanted_.isValid()) {
        const QSize next = wanted_;
        wanted_ = QSize();
        StartDrawing(next);
    }
    // A handler may replace (destroy) this picture; stop touching it then.
    const std::shared_ptr<bool> alive = alive_;
    Changed();
    if (!*alive) return;
    Progress(ProgressStage::Ending, ok ? 100 : 0, false, ProgressRect{0, 0, Width(), Height()}, "");
    if (!*alive || ok) return;
    Error(PictureError(job->error));
}

void SvgGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (rect.isEmpty()) return;
    PrepareToDraw(rect.size());
    if (drawn_.isNull()) return;
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(QRectF(rect), drawn_);
    canvas.restore();
}

void SvgGraphic::DecodeNow(const QSize& drawnSize) {
    if (!document_ || drawnSize.isEmpty()) return;
    // A document of its own: the shared one may be in a worker's hands.
    auto document = std::make_shared<Document>();
    document->data = data_;
    document->folder = folder_;
    try {
        const quint64 generation = colour::DisplayGeneration();
        drawn_ = document->Draw(pictureSize(drawnSize));
        colour::ConvertToDisplay(drawn_, colour::PictureColour::Srgb());
        generation_ = generation;
    } catch (const PictureError&) {
        failed_ = true;
        throw;
    }
    refused_ = document->refused;
    if (!job_) document_ = document;
    Changed();
}

QString SvgGraphic::Note() const {
    QStringList notes;
    if (refused_) notes << QStringLiteral("references outside the picture were not shown");
    if (overdue_)
        notes << QStringLiteral("drawing takes over %1 s: the last one drawn is shown")
                     .arg(kSvgDrawDeadlineMs / 1000);
    return notes.join(QString::fromUtf8(" · "));
}

} // namespace orbelin
