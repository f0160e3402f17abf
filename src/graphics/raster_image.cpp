#include "graphics/raster_image.h"

#include "core/file_path.h"
#include "graphics/area_shrink.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace orbelin {
namespace {

// Icon files say how many pictures they hold; we look at no more than this, and give up
// after this many unreadable ones in a row.
constexpr int kMaxIconEntries = 256;
constexpr int kMaxFailuresInARow = 8;

struct Choice {
    QImage image;
    qint64 area = -1;
    int depth = -1;
    int entry = -1;
};

int word(const QByteArray& data, qsizetype at) {
    return at + 2 <= data.size() ? quint8(data[at]) | quint8(data[at + 1]) << 8 : 0;
}

// Whether the data start as the format's files do.
bool hasSignature(const QByteArray& data, const QByteArray& format) {
    // Icons and cursors: reserved 0, then type 1 or 2.
    if (format == "ico")
        return data.size() >= 4 && word(data, 0) == 0 && (word(data, 2) == 1 || word(data, 2) == 2);
    return true;
}

// The bits per pixel the file gives for its picture `entry`; 0 when it gives none. Qt
// widens what it reads, so only the file can tell.
int storedBitsPerPixel(const QByteArray& data, const QByteArray& format, int entry) {
    if (format == "ico") return word(data, 6 + 16 * qsizetype(entry) + 6);
    return 0;
}

int depthOf(QImage::Format format) {
    return format == QImage::Format_Invalid ? 0 : QImage::toPixelFormat(format).bitsPerPixel();
}

} // namespace

void QtReaderGraphic::LoadFromData(const QByteArray& data) {
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format_);
    reader.setAutoTransform(false);
    // Qt refuses larger pictures before it allocates them; our own check below comes first
    // wherever the reader knows the size from the header.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)));

    const int count = std::clamp(reader.imageCount(), 1, kMaxIconEntries);
    Choice best;
    QString firstError;
    int failures = 0;
    for (int i = 0; i < count && failures < kMaxFailuresInARow; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QSize size = reader.size();
        if (size.isValid()) CheckPictureSize(size.width(), size.height());
        const int depth = depthOf(reader.imageFormat());
        QImage image = reader.read();
        if (image.isNull()) {
            if (firstError.isEmpty()) firstError = reader.errorString();
            ++failures;
            continue;
        }
        failures = 0;
        const qint64 area = qint64(image.width()) * image.height();
        if (area > best.area || (area == best.area && depth > best.depth))
            best = Choice{std::move(image), area, depth, i};
    }
    if (best.image.isNull()) {
        const std::string text =
            (firstError.isEmpty() ? QStringLiteral("Invalid picture file") : firstError)
                .toStdString();
        if (!hasSignature(data, format_)) throw WrongFormatError(text);
        throw PictureError(text);
    }
    CheckPictureSize(best.image.width(), best.image.height());
    const int stored = storedBitsPerPixel(data, format_, best.entry);
    bitsPerPixel_ = stored > 0 ? stored : best.image.depth();
    image_ = std::move(best.image);
}

void QtReaderGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (!image_.isNull() && !rect.isEmpty()) canvas.drawImage(QRectF(rect), image_);
}

namespace {

// The rows of an uncompressed file, read from the file as they are needed.
class BmpFileSource : public BmpSource {
public:
    explicit BmpFileSource(std::unique_ptr<QFile> file) : file_(std::move(file)) {}
    qint64 Size() const override { return file_->size(); }
    qint64 ReadAt(qint64 offset, char* to, qint64 count) override {
        if (!file_->seek(offset)) return 0;
        qint64 done = 0;
        while (done < count) {
            const qint64 n = file_->read(to + done, count - done);
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

private:
    std::unique_ptr<QFile> file_;
};

} // namespace

void BmpGraphic::LoadFromFile(const QString& fileName) {
    auto file = std::make_unique<QFile>();
    if (!openForReading(*file, fileName))
        throw PictureError("Cannot open file \"" + displayFilePath(fileName).toStdString() + "\"");
    const QByteArray head = file->read(kBmpHeadBytes);
    const BmpHeader header = ReadBmpHeader(head, file->size());
    if (header.compressed()) {
        // Run-length coded files are small for their pictures: hold them.
        Load(header, head + file->readAll(), nullptr);
    } else {
        Load(header, QByteArray(), std::make_unique<BmpFileSource>(std::move(file)));
    }
}

void BmpGraphic::LoadFromData(const QByteArray& data) {
    const BmpHeader header = ReadBmpHeader(data.left(kBmpHeadBytes), data.size());
    Load(header, data, nullptr);
}

void BmpGraphic::Load(const BmpHeader& header, QByteArray data, std::unique_ptr<BmpSource> source) {
    header_ = header;
    bitsPerPixel_ = header.bitsPerPixel;
    data_ = std::move(data);
    source_ = source ? std::move(source) : std::make_unique<BmpMemorySource>(data_);
    full_ = QImage();
    shrunk_ = QImage();
    fitted_ = false;
}

const QImage& BmpGraphic::Full() const {
    if (full_.isNull() && source_) full_ = DecodeBmp(header_, *source_);
    return full_;
}

void BmpGraphic::PrepareToDraw(const QSize& drawnSize) {
    if (!source_ || drawnSize.isEmpty()) return;
    const QSize size(Width(), Height());
    fitted_ = drawnSize.width() < size.width() || drawnSize.height() < size.height();
    if (!fitted_) {
        shrunk_ = QImage();
        Full();
        return;
    }
    const QSize target = drawnSize.boundedTo(size);
    if (shrunk_.size() != target) {
        shrunk_ = full_.isNull() ? DecodeBmpShrunk(header_, *source_, target)
                                 : shrinkByArea(full_, target);
    }
    full_ = QImage();
}

const QImage* BmpGraphic::Raster() const {
    const QImage& image = fitted_ ? shrunk_ : Full();
    return image.isNull() ? nullptr : &image;
}

void BmpGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (!source_ || rect.isEmpty()) return;
    if (fitted_ && !shrunk_.isNull() && rect.width() <= shrunk_.width() &&
        rect.height() <= shrunk_.height()) {
        canvas.drawImage(QRectF(rect), shrunk_);
        return;
    }
    if (fitted_) {
        // Larger than the fitted copy (a print): the full picture, for this drawing only.
        canvas.drawImage(QRectF(rect), full_.isNull() ? DecodeBmp(header_, *source_) : full_);
        return;
    }
    if (const QImage& full = Full(); !full.isNull()) canvas.drawImage(QRectF(rect), full);
}

} // namespace orbelin
