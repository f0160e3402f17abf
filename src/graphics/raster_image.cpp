/*
 * Loads, decodes and draws pixel pictures in two ways. QtReaderGraphic decodes while loading,
 * picks one picture of the file and hands it to a ScreenCopy, which looks after its colours.
 * BmpGraphic only reads headers and colour information while loading; pixels come later, from the
 * pool through PrepareToDraw, or on the calling thread through DecodeNow, Raster or an enlarging
 * Draw, and all of these meet in the static Decode. The members image_, wanted_ and generation_
 * say what is held and what was last asked for, and a new load resets the first two.
 */
#include "graphics/raster_image.h"

#include "colour/colour_transform.h"
#include "core/file_path.h"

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

// The best picture found so far. Area and depth start at -1, so the first readable picture wins
// even if its depth is unknown and counts as 0.
struct Choice {
    QImage image;
    qint64 area = -1;
    int depth = -1;
    int entry = -1;
};

// Reads 16 bits, low byte first: bytes 0x20 0x00 give 32. A position too near the end gives 0, so
// cut-off data look like a value the file does not give. The casts keep bytes above 0x7F from
// turning negative.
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
    // The directory starts after a header of 6 bytes and has 16 bytes for each entry, with the bit
    // count 6 bytes into it. For entry 2 that is offset 6 + 32 + 6 = 44.
    if (format == "ico") return word(data, 6 + 16 * qsizetype(entry) + 6);
    return 0;
}

// An unknown format counts as 0, so of two pictures with equal area one of known depth is
// preferred.
int depthOf(QImage::Format format) {
    return format == QImage::Format_Invalid ? 0 : QImage::toPixelFormat(format).bitsPerPixel();
}

} // namespace

// Goes through the pictures in file order and keeps the best. The members change only after the
// last check that can refuse the file, so a refused one leaves the earlier picture in place.
void QtReaderGraphic::LoadFromData(const QByteArray& data) {
    // QBuffer wants a pointer to a non-const array. The copy shares its bytes with data, as the
    // buffer is only read.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format_);
    reader.setAutoTransform(false);
    // Qt refuses larger pictures before it allocates them; our own check below comes first
    // wherever the reader knows the size from the header.
    reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)));

    // A reader that cannot count its pictures may report 0 or less; one read is still tried, which
    // also yields an error text. A file claiming 5000 entries is looked at up to 256.
    const int count = std::clamp(reader.imageCount(), 1, kMaxIconEntries);
    Choice best;
    QString firstError;
    int failures = 0;
    for (int i = 0; i < count && failures < kMaxFailuresInARow; ++i) {
        // The reader already stands at the first picture, so a format that cannot jump still gives
        // that one.
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QSize size = reader.size();
        // Comes before read() because that is where the pixels are allocated. One picture that is
        // too large fails the whole load, even if a good one was found before it.
        if (size.isValid()) CheckPictureSize(size.width(), size.height());
        // Asked before read(), while the reader still describes the picture about to be decoded.
        const int depth = depthOf(reader.imageFormat());
        QImage image = reader.read();
        if (image.isNull()) {
            // Only the first error is kept; it becomes the message if no picture can be read.
            if (firstError.isEmpty()) firstError = reader.errorString();
            ++failures;
            continue;
        }
        failures = 0;
        const qint64 area = qint64(image.width()) * image.height();
        // Both comparisons are strict, so the earlier of full ties stays. After 32x32 at 8 bits,
        // 32x32 at 32 bits replaces it, and 48x48 at 4 bits replaces that, since 2304 pixels beat
        // 1024 whatever the depth.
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
    // Catches a picture whose reader gave no valid size before decoding.
    CheckPictureSize(best.image.width(), best.image.height());
    const int stored = storedBitsPerPixel(data, format_, best.entry);
    // The decoded image's own depth stands in when the file gives none. It must be read before the
    // image is moved away below.
    bitsPerPixel_ = stored > 0 ? stored : best.image.depth();
    image_.Set(std::move(best.image));
}

// The size does not matter here: the picture is held whole, and only its colours can be out of
// date.
void QtReaderGraphic::PrepareToDraw(const QSize&) {
    if (image_.Update()) Changed();
}

void QtReaderGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (!image_.Shown().isNull() && !rect.isEmpty()) canvas.drawImage(QRectF(rect), image_.Shown());
}

namespace {

// Thrown through the reader when a decode is abandoned.
struct DecodeCancelled {};

// The rows of an uncompressed file, read from the file as they are needed; a decode nobody
// wants any more stops at the next read.
class BmpFileSource : public BmpSource {
public:
    // The file is held by reference and must outlive the source. A null flag means that the reads
    // cannot be cancelled.
    BmpFileSource(QFile& file, const std::atomic<bool>* cancelled)
        : file_(file), cancelled_(cancelled) {}
    qint64 Size() const override { return file_.size(); }
    qint64 ReadAt(qint64 offset, char* to, qint64 count) override {
        // Relaxed order is enough, as the flag guards no other data and only has to be noticed at
        // some later read.
        if (cancelled_ && cancelled_->load(std::memory_order_relaxed)) throw DecodeCancelled();
        if (!file_.seek(offset)) return 0;
        qint64 done = 0;
        // A read may give fewer bytes than asked for. The loop goes on until count is reached, the
        // file ends or a read fails, and the caller learns how many bytes arrived.
        while (done < count) {
            const qint64 n = file_.read(to + done, count - done);
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

private:
    QFile& file_;
    const std::atomic<bool>* cancelled_;
};

} // namespace

// Header and colour are read into locals first, so a file refused there leaves the current picture
// and its running decode untouched.
void BmpGraphic::LoadFromFile(const QString& fileName) {
    QFile file;
    if (!openForReading(file, fileName))
        throw PictureError("Cannot open file \"" + displayFilePath(fileName).toStdString() + "\"");
    const QByteArray head = file.read(kBmpHeadBytes);
    const BmpHeader header = ReadBmpHeader(head, file.size());
    BmpFileSource source(file, nullptr);
    colour::PictureColour colour = ReadBmpColour(header, source);
    // A decode still running is for the old picture, and its result would end up in image_.
    decoding_.abandon();
    header_ = header;
    colour_ = std::move(colour);
    bitsPerPixel_ = header.bitsPerPixel;
    // Run-length coded files are small for their pictures: held. The rows of others are read
    // from the file by each decode, so the file is not held twice.
    data_ = header.compressed() && file.seek(0) ? file.readAll() : QByteArray();
    // Decode chooses its source by this name: empty means the bytes in data_, otherwise the file
    // is opened again.
    fileName_ = header.compressed() ? QString() : fileName;
    // A null image with an empty wanted size is the state "nothing asked for yet", which Raster
    // relies on.
    image_ = QImage();
    wanted_ = QSize();
}

// The bytes are held whether compressed or not, since there is no file to go back to.
void BmpGraphic::LoadFromData(const QByteArray& data) {
    const BmpHeader header = ReadBmpHeader(data.left(kBmpHeadBytes), data.size());
    BmpMemorySource source(data);
    colour::PictureColour colour = ReadBmpColour(header, source);
    decoding_.abandon();
    header_ = header;
    colour_ = std::move(colour);
    bitsPerPixel_ = header.bitsPerPixel;
    data_ = data;
    // A name left from an earlier load would make Decode read that file instead of data_.
    fileName_.clear();
    image_ = QImage();
    wanted_ = QSize();
}

BmpGraphic::ColourTarget BmpGraphic::CurrentTarget() {
    ColourTarget target;
    // The generation first: a change in between makes the decode look stale, not current.
    target.generation = colour::DisplayGeneration();
    target.convert = colour::DisplayOn();
    target.icc = colour::DisplayProfile();
    return target;
}

// Static, with all it needs passed in, so that it can run on the pool while a new load replaces
// the members.
QImage BmpGraphic::Decode(const BmpHeader& header, const QString& fileName, const QByteArray& data,
                          QSize size, const std::atomic<bool>* cancelled,
                          const colour::PictureColour& colour, const ColourTarget& target,
                          std::string* colourProblem) {
    // Declared before source, which refers to it, so it is destroyed after it.
    QFile file;
    std::unique_ptr<BmpSource> source;
    if (!fileName.isEmpty()) {
        if (!openForReading(file, fileName))
            throw PictureError("Cannot open file \"" + displayFilePath(fileName).toStdString() +
                               "\"");
        source = std::make_unique<BmpFileSource>(file, cancelled);
    } else {
        source = std::make_unique<BmpMemorySource>(data);
    }
    QImage image = size == QSize(header.width, header.height)
                       ? DecodeBmp(header, *source)
                       : DecodeBmpShrunk(header, *source, size);
    if (image.isNull()) throw PictureError("Not enough memory for the picture");
    if (target.convert) {
        std::string why;
        if (!colour::Between(colour, target.icc, colour::Pixels::Rgb32, &why) && !why.empty() &&
            colour.kind() != colour::PictureColour::Kind::Ignored)
            *colourProblem = why;
        else
            colour::ConvertImage(image, colour, target.icc);
    }
    return image;
}

// Runs without a cancel flag, so it goes to the end or throws. The generation is handed back only
// after a decode that worked; callers that do not keep the image pass null.
QImage BmpGraphic::DecodeHere(QSize size, quint64* generation) const {
    const ColourTarget target = CurrentTarget();
    std::string problem;
    QImage image = Decode(header_, fileName_, data_, size, nullptr, colour_, target, &problem);
    // Later decodes then start from the ignored profile and its reason, which Colour() also
    // reports.
    if (!problem.empty()) colour_ = colour::PictureColour::Ignored(problem);
    if (generation) *generation = target.generation;
    return image;
}

// For a picture of 4000x3000, drawing at 800x600 gives 800x600, at 5000x600 gives 4000x600 and at
// 5000x4000 gives the full 4000x3000. A decode never enlarges; drawing does that.
QSize BmpGraphic::DecodedSize(const QSize& drawnSize) const {
    const QSize size(Width(), Height());
    const bool fitted = drawnSize.width() < size.width() || drawnSize.height() < size.height();
    return fitted ? drawnSize.boundedTo(size) : size;
}

void BmpGraphic::PrepareToDraw(const QSize& drawnSize) {
    if (Empty() || drawnSize.isEmpty()) return;
    const QSize size = DecodedSize(drawnSize);
    // Decoding it, or holding it, for the screen's profile in force.
    if (size == wanted_ && generation_ == colour::DisplayGeneration()) return;
    wanted_ = size;
    const ColourTarget target = CurrentTarget();
    generation_ = target.generation;
    // What the pool hands back. Failures travel as text, because the exceptions are caught where
    // the decode runs.
    struct Decoded {
        QImage image;
        std::string error;
        std::string colourProblem;
    };
    decoding_.start(
        [header = header_, fileName = fileName_, data = data_, size, colour = colour_,
         target](const workpool::Task::Channel& channel) {
            Decoded decoded;
            try {
                // Only a decode reading from the file watches the cancel flag; one from data_ runs
                // to its end.
                decoded.image = Decode(header, fileName, data, size, &channel.cancelFlag(), colour,
                                       target, &decoded.colourProblem);
            } catch (const DecodeCancelled&) {
            } catch (const std::bad_alloc&) {
                decoded.error = "Not enough memory for the picture";
            } catch (const std::exception& e) {
                decoded.error = e.what();
            }
            return decoded;
        },
        [this](Decoded decoded) {
            // After a failure image_ keeps what it held, so an earlier copy can still be drawn.
            if (!decoded.error.empty()) {
                Error(PictureError(decoded.error));
                return;
            }
            if (!decoded.colourProblem.empty())
                colour_ = colour::PictureColour::Ignored(decoded.colourProblem);
            image_ = std::move(decoded.image);
            Changed();
        });
}

void BmpGraphic::DecodeNow(const QSize& drawnSize) {
    if (Empty() || drawnSize.isEmpty()) return;
    const QSize size = DecodedSize(drawnSize);
    // Compares with the image held and not with wanted_, which may name a decode still running or
    // one that failed.
    if (size == image_.size() && !decoding_.running() && generation_ == colour::DisplayGeneration())
        return;
    decoding_.abandon();
    // Set so that a following PrepareToDraw for the same size finds nothing left to do.
    wanted_ = size;
    // A failure is thrown to the caller, with image_ still holding its earlier pixels.
    image_ = DecodeHere(size, &generation_);
    Changed();
}

// Gives a pointer to image_ itself, whose content later decodes and loads replace. While a first
// decode runs on the pool the answer is null; it is not waited for.
const QImage* BmpGraphic::Raster() const {
    if (image_.isNull() && wanted_.isEmpty() && !Empty()) {
        // Asked for pixels before any drawing: the whole picture, now.
        wanted_ = QSize(Width(), Height());
        try {
            image_ = DecodeHere(wanted_, &generation_);
        } catch (const std::exception&) {
            // None to give.
        }
    }
    return image_.isNull() ? nullptr : &image_;
}

void BmpGraphic::Draw(QPainter& canvas, const QRect& rect) {
    if (Empty() || rect.isEmpty() || image_.isNull()) return;
    const bool shrunk = image_.size() != QSize(Width(), Height());
    // With a copy of 800x600 from a 4000x3000 picture, a rectangle of 2000x1500 takes this way and
    // one of 800x600 does not. The full picture is decoded on this thread and dropped afterwards,
    // so image_ and generation_ stay as they are.
    if (shrunk && (rect.width() > image_.width() || rect.height() > image_.height())) {
        try {
            canvas.drawImage(QRectF(rect), DecodeHere(QSize(Width(), Height()), nullptr));
        } catch (const std::exception&) {
            // The copy stretched over the rectangle is still better than drawing nothing.
            canvas.drawImage(QRectF(rect), image_);
        }
        return;
    }
    canvas.drawImage(QRectF(rect), image_);
}

} // namespace orbelin
