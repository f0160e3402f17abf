/*
 * Prepares SVG drawings for Qt SVG. InflateDrawing turns gzip data into text under a size limit,
 * and DrawingSize inflates just the beginning to work out the pixel size from the root element.
 * MakeSafeDrawing takes text already inflated and copies it token by token through a Rewriter,
 * which embeds the raster pictures it admits as data: URIs and drops other outside references in
 * href attributes, except the links of a elements. Whether anything was refused is returned with
 * the new text.
 */
#include "graphics/svg_document.h"

#include "core/errors.h"
#include "graphics/graphics.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orbelin {
namespace {

// The most text one call of inflate may add, so the size limit is tested again at least every 64
// KiB.
constexpr qint64 kInflateChunk = qint64(64) << 10;
// Text the root element must start within, for the drawing's size at load.
constexpr qint64 kDrawingHeadBytes = qint64(1) << 20;

// A number in pixels, or a percentage whose base only the caller knows.
struct Length {
    double value = 0;
    bool percent = false;
};

// A length as Qt SVG turns it into pixels (90 to the inch; points taken as pixels).
std::optional<Length> lengthInPixels(QStringView text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*(px|pt|pc|mm|cm|"
                       "in|em|ex|%)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch()) return std::nullopt;
    const double number = match.capturedView(1).toDouble();
    const QStringView unit = match.capturedView(2);
    // Returned unscaled: the viewBox side it refers to is not known here.
    if (unit == QLatin1String("%")) return Length{number, true};
    // Stays 1 for px, pt and a bare number. For example "2in" becomes 180 and "10mm" about 35.43.
    double factor = 1;
    if (unit == QLatin1String("pc")) factor = 15;
    if (unit == QLatin1String("mm")) factor = 3.543307;
    if (unit == QLatin1String("cm")) factor = 35.43307;
    if (unit == QLatin1String("in")) factor = 90;
    if (unit == QLatin1String("em")) factor = 16;
    if (unit == QLatin1String("ex")) factor = 8;
    return Length{number * factor, false};
}

[[noreturn]] void raiseTextTooLarge() {
    throw PictureError("Picture too large (drawing of over " +
                       std::to_string(kMaxDrawingTextBytes >> 20) + " MiB of text)");
}

// Ends the zlib stream on every way out, exceptions included. The flag is set only once
// inflateInit2 has succeeded, so a stream never set up is not ended.
struct InflateStream {
    z_stream z{};
    bool open = false;
    ~InflateStream() {
        if (open) inflateEnd(&z);
    }
};

// What a reference turned into: the bytes to embed, nothing to show (a missing file, a part
// of the drawing), or a refusal.
struct Reference {
    enum class Outcome { Embed, Skip, Refuse } outcome = Outcome::Skip;
    QByteArray bytes;
    static Reference embed(QByteArray b) { return {Outcome::Embed, std::move(b)}; }
    static Reference skip() { return {}; }
    static Reference refuse() { return {Outcome::Refuse, {}}; }
};

// Names arrive as written, because namespace processing is off, so whatever prefix is used counts:
// "xlink:href" as well as "x:href".
bool isReferenceAttribute(const QString& name) {
    return name == QLatin1String("href") || name.endsWith(QLatin1String(":href"));
}

// Turns "svg:image" into "image", so prefixed elements are recognised too.
QString localName(const QString& qualified) {
    const qsizetype colon = qualified.lastIndexOf(':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// Serves one drawing: the picture budget used and the refusal mark build up during rewrite and are
// not reset.
class Rewriter {
public:
    explicit Rewriter(const QString& folder) {
        // Made canonical because fromFile compares it with canonical targets. A folder that does
        // not exist gives an empty name, and file references are then refused.
        if (!folder.isEmpty()) folder_ = QFileInfo(folder).canonicalFilePath();
    }

    SafeDrawing rewrite(const QByteArray& text);

private:
    // Replaces an <image>'s references by the data: URIs of what they may show; false when
    // it shows nothing, and is left out.
    bool keepImage(QXmlStreamAttributes& attributes);
    // The attribute value to write for an <image>'s reference; empty: leave the attribute out.
    QString imageReference(const QString& value);
    Reference fromDataUri(const QString& uri);
    Reference fromFile(const QString& reference);
    bool admit(const QByteArray& bytes);

    QString folder_;
    // Decoded size of the pictures admitted so far, at 4 bytes for each pixel.
    qint64 pictureBytes_ = 0;
    bool refused_ = false;
};

// Only what the cases below write reaches the output; a token without a write is dropped.
SafeDrawing Rewriter::rewrite(const QByteArray& text) {
    QXmlStreamReader reader(text);
    // Qt SVG reads attributes by their written names ("xlink:href"); they are kept as written.
    reader.setNamespaceProcessing(false);
    QByteArray out;
    out.reserve(text.size());
    QXmlStreamWriter writer(&out);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // Written afresh, since the output is UTF-8 whatever encoding the input declared.
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::StartElement: {
            const QString name = reader.qualifiedName().toString();
            const QString local = localName(name);
            QXmlStreamAttributes attributes = reader.attributes();
            if (local == QLatin1String("image") && !keepImage(attributes)) {
                // Reads past the matching end tag, so the end case below never sees it and the
                // tags written stay balanced.
                reader.skipCurrentElement();
                break;
            }
            writer.writeStartElement(name);
            for (const QXmlStreamAttribute& attribute : attributes) {
                const QString attributeName = attribute.qualifiedName().toString();
                QString value = attribute.value().toString();
                // References of an a element stay as written, and those of an image were already
                // replaced by keepImage. Elsewhere only a reference into the drawing itself, such
                // as "#g1", is kept.
                if (isReferenceAttribute(attributeName) && local != QLatin1String("a") &&
                    local != QLatin1String("image") && !value.trimmed().startsWith('#')) {
                    refused_ = true;
                    continue;
                }
                // The reader has resolved the escapes in the value; the writer puts in those it
                // needs.
                writer.writeAttribute(attributeName, value);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            // Qt SVG reads the file of an xml-stylesheet.
            if (reader.processingInstructionData().contains(QLatin1String("href"))) refused_ = true;
            break;
        default: // the DTD (its entities are expanded), comments, entities left unresolved
            break;
        }
        // Tested after every token, so text that grows through expanded entities is stopped on the
        // way and not when all of it is in memory.
        if (out.size() > kMaxDrawingTextBytes + kMaxEmbeddedPictureBytes) raiseTextTooLarge();
    }
    // An error also ends the loop above, and the output written so far is thrown away.
    if (reader.hasError()) throw PictureError("Invalid SVG drawing");
    writer.writeEndDocument();
    return SafeDrawing{std::move(out), refused_};
}

// An image may carry both "href" and "xlink:href". Each is judged alone, and the element stays if
// at least one can be embedded.
bool Rewriter::keepImage(QXmlStreamAttributes& attributes) {
    bool shows = false;
    QXmlStreamAttributes kept;
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QString name = attribute.qualifiedName().toString();
        if (!isReferenceAttribute(name)) {
            kept.append(attribute);
            continue;
        }
        const QString value = imageReference(attribute.value().toString());
        if (value.isEmpty()) continue;
        kept.append(name, value);
        shows = true;
    }
    attributes = kept;
    return shows;
}

// Bytes from a data: URI and from a file pass the same test in admit. A skipped reference just
// disappears, while a refused one also marks the drawing.
QString Rewriter::imageReference(const QString& value) {
    const QString reference = value.trimmed();
    Reference r;
    if (reference.isEmpty() || reference.startsWith('#'))
        r = Reference::skip();
    else if (reference.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        r = fromDataUri(reference);
    else
        r = fromFile(reference);
    if (r.outcome == Reference::Outcome::Embed && !admit(r.bytes)) r = Reference::refuse();
    if (r.outcome == Reference::Outcome::Refuse) refused_ = true;
    if (r.outcome != Reference::Outcome::Embed) return {};
    return QStringLiteral("data:;base64,") + QString::fromLatin1(r.bytes.toBase64());
}

Reference Rewriter::fromDataUri(const QString& uri) {
    // The first comma ends the header; "data:image/png;base64,AAAA" gives the header
    // "image/png;base64" and the payload "AAAA". The 5 below is the length of "data:", which the
    // caller has already checked.
    const qsizetype comma = uri.indexOf(',');
    if (comma < 0) return Reference::refuse();
    const QString header = uri.mid(5, comma - 5);
    const QByteArray payload = uri.mid(comma + 1).toLatin1();
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return Reference::embed(QByteArray::fromBase64(payload));
    return Reference::embed(QByteArray::fromPercentEncoding(payload));
}

// Checks the written path first, then the canonical target, then the opened file. Something
// missing or unreadable is skipped, while a path or file of a kind not allowed is refused.
Reference Rewriter::fromFile(const QString& reference) {
    // A URL of any scheme (file:, http:): nothing outside the folder is ours to read.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(reference).hasMatch()) return Reference::refuse();
    // Cuts off query and fragment: "pic.png?v=2#top" becomes "pic.png". If there is neither, the
    // index is -1 and left() returns the whole string.
    QString path = reference.left(reference.indexOf(QRegularExpression(QStringLiteral("[?#]"))));
    // Decoded after the cut, so "%3F" can be part of a name, and before the checks below, so
    // "%2e%2e" is seen as "..".
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (path.isEmpty()) return Reference::skip();
    // A null character would end the name early in the system calls, which would then open another
    // file than the one checked.
    if (path.startsWith('/') || path.contains('\\') || path.contains(QChar(0)))
        return Reference::refuse();
    // Compares whole path components: "../x.png" is refused, "a..b.png" is not.
    if (path.split('/').contains(QLatin1String(".."))) return Reference::refuse();
    if (folder_.isEmpty()) return Reference::refuse();

    // Symbolic links followed by name only (realpath), nothing opened yet.
    const QString inside = folder_.endsWith('/') ? folder_ : folder_ + '/';
    const QString target = QFileInfo(inside + path).canonicalFilePath();
    if (target.isEmpty()) return Reference::skip(); // missing
    // Links are resolved by now, so one that leads out of the folder is refused here. The slash at
    // the end of inside matters: without it "/a/pics2/x.png" would count as lying in "/a/pics".
    if (!target.startsWith(inside)) return Reference::refuse();
    // Matters when the drawing's folder lies in one of these trees or is the root directory.
    for (const char* system : {"/proc/", "/sys/", "/dev/"})
        if (target.startsWith(QLatin1String(system))) return Reference::refuse();
    const QByteArray native = QFile::encodeName(target);
    struct stat named {};
    // Its device and inode numbers are compared with those of the opened file below.
    if (::stat(native.constData(), &named) != 0) return Reference::skip();
    if (!S_ISREG(named.st_mode) || named.st_size > kMaxDrawingTextBytes) return Reference::refuse();

    // The file opened is the one checked: not a link put in its place since, nor a FIFO.
    const int fd =
        ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Reference::skip();
    struct stat opened {};
    QByteArray bytes;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && opened.st_size <= kMaxDrawingTextBytes) {
        // The size comes from the opened file, and no more than that is read even if the file
        // grows meanwhile.
        bytes.resize(qsizetype(opened.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n <= 0) break;
            got += n;
        }
        // A file that became shorter, or a read that failed, leaves fewer bytes than were
        // reserved.
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes.isEmpty() ? Reference::skip() : Reference::embed(std::move(bytes));
}

// Whether Qt may decode the picture bytes hold: a raster format, of a size read from its
// header within the pixel limit and, with those before it, the drawing's picture budget.
bool Rewriter::admit(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer);
    // Found from the content, as the buffer has no file name and no format is set.
    const QByteArray format = reader.format().toLower();
    // A drawing inside would be drawn by Qt with its own references followed.
    if (format.isEmpty() || format.startsWith("svg")) return false;
    // Only the header is needed for this. A reader that cannot tell the size gives an invalid one,
    // which the next line refuses.
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1) return false;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxPicturePixels) return false;
    // A picture of 1000x500 pixels takes 2,000,000 bytes of the budget. It is charged only when
    // admitted, so refused pictures use up nothing, while one embedded twice counts twice.
    if (pictureBytes_ + pixels * 4 > kMaxEmbeddedPictureBytes) return false;
    pictureBytes_ += pixels * 4;
    return true;
}

} // namespace

// A negative upTo asks for the whole text and raises an error if that is too large. Otherwise
// inflating stops once upTo bytes are there, so the start of a very large drawing can still be
// read.
QByteArray InflateDrawing(const QByteArray& data, qint64 upTo) {
    const bool head = upTo >= 0;
    if (!data.startsWith("\x1F\x8B")) {
        if (head) return data.left(qsizetype(upTo));
        if (data.size() > kMaxDrawingTextBytes) raiseTextTooLarge();
        return data;
    }
    InflateStream stream;
    z_stream& z = stream.z;
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw PictureError("Out of memory");
    stream.open = true;
    // zlib's pointer type is not const, but it does not write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    QByteArray text;
    for (;;) {
        const qint64 at = text.size();
        // Must come before the limit test, so that a request for the beginning is answered and not
        // refused.
        if (head && at >= upTo) return text.left(qsizetype(upTo));
        if (at >= kMaxDrawingTextBytes) raiseTextTooLarge();
        const qint64 size = std::min(at + kInflateChunk, kMaxDrawingTextBytes);
        // Reserves double the size needed, so that the text is not moved for each chunk: the first
        // 64 KiB reserve 128.
        if (size > text.capacity())
            text.reserve(qsizetype(std::min(size * 2, kMaxDrawingTextBytes)));
        text.resize(qsizetype(size));
        z.next_out = reinterpret_cast<Bytef*>(text.data() + at);
        z.avail_out = uInt(text.size() - at);
        const int result = inflate(&z, Z_NO_FLUSH);
        // Drops the part of the chunk that was not filled, so text.size() is again exactly what
        // has been inflated: with 60000 of 65536 bytes left over, 5536 stay.
        text.truncate(qsizetype(text.size() - z.avail_out));
        if (result == Z_STREAM_END) {
            // Another gzip member may follow, as gunzip reads them.
            if (z.avail_in < 2 || z.next_in[0] != 0x1F || z.next_in[1] != 0x8B) break;
            // The reset keeps the input position, so the next member is read from where the last
            // one ended and its text is appended.
            if (inflateReset(&z) != Z_OK) break;
            continue;
        }
        // Data that end early give the text inflated so far.
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw PictureError("Damaged compressed drawing");
    }
    return text;
}

// Reads only as far as the first start tag; what follows it, even if damaged, does not matter
// here.
QSize DrawingSize(const QByteArray& data) {
    const QByteArray head = InflateDrawing(data, kDrawingHeadBytes);
    QXmlStreamReader reader(head);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    // Tells a drawing cut off by the head limit from a broken one: the head is full and the reader
    // merely ran out of text.
    if (reader.tokenType() != QXmlStreamReader::StartElement && head.size() >= kDrawingHeadBytes &&
        reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        throw PictureError("Picture too large (drawing that does not begin within " +
                           std::to_string(kDrawingHeadBytes >> 20) + " MiB)");
    if (reader.tokenType() != QXmlStreamReader::StartElement ||
        localName(reader.qualifiedName().toString()) != QLatin1String("svg"))
        throw PictureError("Invalid SVG drawing");
    const QXmlStreamAttributes attributes = reader.attributes();
    double boxWidth = 0;
    double boxHeight = 0;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList box = attributes.value(QLatin1String("viewBox"))
                                .toString()
                                .trimmed()
                                .split(separators, Qt::SkipEmptyParts);
    // The four numbers are left, top, width and height. Another count leaves the box at 0. With
    // 0.0 as its first argument, max also turns a "nan" into 0.
    if (box.size() == 4) {
        boxWidth = std::max(0.0, box[2].toDouble());
        boxHeight = std::max(0.0, box[3].toDouble());
    }
    // Qt SVG keeps a length's whole pixels, and a percentage of the viewBox rounded; without
    // both lengths the viewBox is the size.
    const auto side = [&](const char* name, double boxSide) {
        const auto length = lengthInPixels(attributes.value(QLatin1String(name)));
        if (!length) return 0.0;
        return length->percent ? std::round(length->value * boxSide / 100)
                               : std::trunc(length->value);
    };
    double width = side("width", boxWidth);
    double height = side("height", boxHeight);
    // One missing length discards the other: a width of 100 without a height and a box of 24x12
    // give 24x12.
    if (width <= 0 || height <= 0) {
        width = std::round(boxWidth);
        height = std::round(boxHeight);
    }
    // A box side under half a pixel was rounded to 0; rounding up makes it 1. Without a usable
    // viewBox the size remains empty.
    if (width <= 0 || height <= 0) {
        width = std::ceil(boxWidth);
        height = std::ceil(boxHeight);
    }
    // Beyond any size a reader accepts: CheckPictureSize says so.
    constexpr double kLargest = 1 << 30;
    // Limited while still a double, because converting one beyond int's range is undefined.
    return QSize(int(std::min(width, kLargest)), int(std::min(height, kLargest)));
}

// Each call makes a new Rewriter, so every drawing starts with the full picture budget. With an
// empty folder, references to files are refused and data: URIs still work.
SafeDrawing MakeSafeDrawing(const QByteArray& text, const QString& folder) {
    return Rewriter(folder).rewrite(text);
}

} // namespace orbelin
