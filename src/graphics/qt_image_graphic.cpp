/*
 * Reads headers and decodes pictures through QImageReader, for single images, animations and files
 * with pages. ReadHeader describes page 0 and counts the pages; ShowPage reads another page's
 * header and then replaces the picture with a decoder bound to that page. Each header read or
 * decode opens its own Reader over the bytes, so no read position is shared between them. Failures
 * surface as exceptions carrying Qt's error text where it has one.
 */
#include "graphics/format_sniff.h"
#include "graphics/library_graphics.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>

namespace orbelin {
namespace {

// The EXIF orientation (1 to 8) of a reader's transformation.
int exifOrientation(QImageIOHandler::Transformations t) {
    switch (int(t)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

// A reader over data that turns pictures upright and refuses what our limit refuses.
struct Reader {
    Reader(const QByteArray& data, const char* format) : bytes(data), buffer(&bytes) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(format);
        reader.setAutoTransform(true);
        // The limit is in megabytes, reckoned at 4 bytes a pixel. It is a static setting of
        // QImageReader, so it holds for the whole process.
        reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)));
    }
    // The order of these members matters: buffer points to bytes and reader to buffer, and
    // destruction runs in reverse, so the reader goes first.
    QByteArray bytes;
    QBuffer buffer;
    QImageReader reader;
};

std::string errorText(const QImageReader& reader, const char* fallback) {
    const QString text = reader.errorString();
    return text.isEmpty() ? std::string(fallback) : text.toStdString();
}

DecodedFrames decode(const QByteArray& data, const char* format, int page) {
    Reader r(data, format);
    QImageReader& reader = r.reader;
    if (page > 0 && !reader.jumpToImage(page))
        throw PictureError(errorText(reader, "The page cannot be read"));
    DecodedFrames result;
    // Only page 0 can play as an animation; a later page is read as one still frame.
    const bool animated = page == 0 && reader.supportsAnimation() && reader.imageCount() > 1;
    qint64 bytes = 0;
    for (;;) {
        QImage frame = reader.read();
        if (frame.isNull()) {
            if (result.frames.empty())
                throw PictureError(errorText(reader, "The picture cannot be decoded"));
            break; // a damaged later frame ends the animation there
        }
        bytes += frame.sizeInBytes();
        result.delaysMs.push_back(animated ? reader.nextImageDelay() : 0);
        result.frames.push_back(std::move(frame));
        // The size is tested after the frame is stored, so the frame that crosses the limit is
        // kept and is the last.
        if (!animated || bytes > kMaxAnimationBytes || !reader.canRead()) break;
    }
    // Qt counts the repeats after the first play, -1 for ever.
    const int repeats = reader.loopCount();
    // Two repeats become three plays, none becomes one, and -1 becomes 0.
    result.loopCount = repeats < 0 ? 0 : repeats + 1;
    return result;
}

// The pictures of a file that holds pages rather than frames: a TIFF's directories.
int pageCount(QImageReader& reader) {
    // For an animated format imageCount counts frames, which must not be offered as pages. Qt
    // returns 0 when it cannot tell the count, hence the minimum of one.
    if (reader.supportsAnimation()) return 1;
    return std::max(1, reader.imageCount());
}

} // namespace

// The decoder captures the format pointer, not its text, so the string must outlive this graphic,
// as a literal does.
QtImageGraphic::QtImageGraphic(const char* format, FrameTimerFactory timers)
    : BackgroundGraphic([format](const QByteArray& data) { return decode(data, format, 0); },
                        std::move(timers)),
      format_(format) {}

PictureHeader QtImageGraphic::ReadHeader(const QByteArray& data) {
    // Read before pages_ and page_ are touched, so a header that throws leaves both unchanged.
    const PictureHeader header = ReadHeaderOf(data, 0);
    Reader r(data, format_);
    pages_ = pageCount(r.reader);
    page_ = 0;
    return header;
}

void QtImageGraphic::ShowPage(int page) {
    if (page < 0 || page >= pages_) throw PictureError("No such page");
    if (page == page_) return;
    // The header first: a page that cannot be read leaves the one shown as it is.
    const PictureHeader header = ReadHeaderOf(Data(), page);
    const char* format = format_;
    ReplacePicture(header,
                   [format, page](const QByteArray& data) { return decode(data, format, page); });
    // Set last, so an exception above leaves page_ naming the earlier page.
    page_ = page;
}

PictureHeader QtImageGraphic::ReadHeaderOf(const QByteArray& data, int page) const {
    Reader r(data, format_);
    QImageReader& reader = r.reader;
    if (page > 0 && !reader.jumpToImage(page))
        throw PictureError(errorText(reader, "The page cannot be read"));
    const QSize stored = reader.size();
    if (!reader.canRead() || !stored.isValid()) {
        const std::string text = errorText(reader, "Invalid picture file");
        const auto sniffed = SniffPictureFormat(
            reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
        // TGA has no signature to be wrong about.
        if (std::string_view(format_) != "tga" && sniffed != FormatOfExtension(format_))
            throw WrongFormatError(text);
        throw PictureError(text);
    }
    CheckPictureSize(stored.width(), stored.height());
    PictureHeader header;
    header.orientation = exifOrientation(reader.transformation());
    // Qt's size is the stored one, before the automatic turn: 4000 x 3000 with orientation 6 is
    // reported as 3000 x 4000, matching the decoded frame.
    header.size = header.orientation >= 5 ? stored.transposed() : stored;
    header.bitsPerPixel = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    // A format the reader cannot name yields 0 bits, so 24 is reported instead.
    if (header.bitsPerPixel <= 0) header.bitsPerPixel = 24;
    return header;
}

} // namespace orbelin
