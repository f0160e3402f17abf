#include "saving/turn_saving.h"

#include "graphics/orientation.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <turbojpeg.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace orbelin::saving {
namespace {

// A turn or mirror as a 2 x 2 matrix on pixel coordinates, x to the right and y down.
using Matrix = std::array<int, 4>; // row by row

Matrix times(const Matrix& a, const Matrix& b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

// What shows a picture stored at EXIF orientation o upright, by o (index 0 unused).
constexpr std::array<Matrix, 9> kShows{{
    {1, 0, 0, 1},
    {1, 0, 0, 1},   // 1: as stored
    {-1, 0, 0, 1},  // 2: mirrored left to right
    {-1, 0, 0, -1}, // 3: a half turn
    {1, 0, 0, -1},  // 4: mirrored top to bottom
    {0, 1, 1, 0},   // 5: transposed
    {0, -1, 1, 0},  // 6: a quarter turn clockwise
    {0, -1, -1, 0}, // 7: transposed across the other diagonal
    {0, 1, -1, 0},  // 8: a quarter turn back
}};

Matrix clockwise(int quarters) {
    return kShows[std::array<int, 4>{1, 6, 3, 8}[std::size_t(((quarters % 4) + 4) % 4)]];
}

int orientationOf(const Matrix& m) {
    for (int o = 1; o <= 8; ++o)
        if (kShows[std::size_t(o)] == m) return o;
    return 1;
}

// libjpeg-turbo's operation for what shows orientation o upright.
TJXOP operationFor(int o) {
    static constexpr std::array<TJXOP, 9> ops{TJXOP_NONE,   TJXOP_NONE,       TJXOP_HFLIP,
                                              TJXOP_ROT180, TJXOP_VFLIP,      TJXOP_TRANSPOSE,
                                              TJXOP_ROT90,  TJXOP_TRANSVERSE, TJXOP_ROT270};
    return ops[std::size_t(o)];
}

// ---- EXIF orientation in a TIFF structure ----

struct TiffOrder {
    bool bigEndian = false;
    unsigned read16(const uchar* p) const {
        return bigEndian ? unsigned(p[0] << 8 | p[1]) : unsigned(p[1] << 8 | p[0]);
    }
    std::uint32_t read32(const uchar* p) const {
        return bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                               std::uint32_t(p[2]) << 8 | p[3]
                         : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                               std::uint32_t(p[1]) << 8 | p[0];
    }
    void write16(uchar* p, unsigned v) const {
        p[bigEndian ? 0 : 1] = uchar(v >> 8);
        p[bigEndian ? 1 : 0] = uchar(v);
    }
};

// Where the orientation's value lies in the TIFF structure at [begin, begin + size) of bytes:
// the first directory's tag 0x0112, one SHORT. Empty when there is none.
std::optional<qsizetype> orientationPlace(const QByteArray& bytes, qsizetype begin, qsizetype size,
                                          TiffOrder& order) {
    if (begin < 0 || size < 8 || begin + size > bytes.size()) return std::nullopt;
    const auto* tiff = reinterpret_cast<const uchar*>(bytes.constData()) + begin;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        order.bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        order.bigEndian = true;
    else
        return std::nullopt;
    if (order.read16(tiff + 2) != 42) return std::nullopt;
    const std::uint32_t directory = order.read32(tiff + 4);
    if (directory > std::uint32_t(size) - 2 || directory < 8) return std::nullopt;
    const unsigned entries = order.read16(tiff + directory);
    for (unsigned i = 0; i < entries; ++i) {
        const qsizetype entry = qsizetype(directory) + 2 + qsizetype(i) * 12;
        if (entry + 12 > size) return std::nullopt;
        const uchar* e = tiff + entry;
        if (order.read16(e) == 0x0112 && order.read16(e + 2) == 3 && order.read32(e + 4) == 1)
            return begin + entry + 8;
    }
    return std::nullopt;
}

struct ExifPlace {
    qsizetype value = -1; // the orientation's two bytes
    TiffOrder order;
    qsizetype pngChunk = -1; // a PNG's eXIf chunk, whose check sum follows a change
};

std::uint32_t readBig32(const uchar* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The JPEG's APP1 EXIF payload, "Exif\0\0" and the TIFF structure: its start and size.
std::optional<std::pair<qsizetype, qsizetype>> jpegExif(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && b[at] == 0xFF) {
        const uchar marker = b[at + 1];
        if (marker == 0xDA || marker == 0xD9) break; // the scan: no more headers
        const qsizetype length = qsizetype(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > bytes.size()) break;
        if (marker == 0xE1 && length >= 8 && bytes.mid(at + 4, 6) == QByteArray("Exif\0\0", 6))
            return std::pair{at + 4, length - 2};
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<ExifPlace> findOrientation(const QByteArray& bytes) {
    ExifPlace place;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const auto found = [&](qsizetype begin, qsizetype size) {
        if (const auto value = orientationPlace(bytes, begin, size, place.order))
            place.value = *value;
        return place.value >= 0;
    };
    if (bytes.startsWith("\xFF\xD8")) {
        if (const auto exif = jpegExif(bytes); exif && found(exif->first + 6, exif->second - 6))
            return place;
        return std::nullopt;
    }
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        qsizetype at = 8;
        while (at + 12 <= bytes.size()) {
            const qsizetype length = qsizetype(readBig32(b + at));
            if (length > bytes.size() - at - 12) break;
            const QByteArray type = bytes.mid(at + 4, 4);
            if (type == "eXIf") {
                if (!found(at + 8, length)) return std::nullopt;
                place.pngChunk = at;
                return place;
            }
            if (type == "IDAT" || type == "IEND") break;
            at += 12 + length;
        }
        return std::nullopt;
    }
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        qsizetype at = 12;
        while (at + 8 <= bytes.size()) {
            const qsizetype length = qsizetype(b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 |
                                               std::uint32_t(b[at + 7]) << 24);
            if (length > bytes.size() - at - 8) break;
            if (bytes.mid(at, 4) == "EXIF") {
                // Some writers put the JPEG's "Exif\0\0" before the TIFF structure.
                const qsizetype skip = bytes.mid(at + 8, 6) == QByteArray("Exif\0\0", 6) ? 6 : 0;
                if (found(at + 8 + skip, length - skip)) return place;
                return std::nullopt;
            }
            at += 8 + length + (length & 1);
        }
        return std::nullopt;
    }
    if (bytes.startsWith("II*\0") || bytes.startsWith(QByteArray("MM\0*", 4))) {
        if (found(0, bytes.size())) return place;
    }
    return std::nullopt;
}

std::uint32_t crc32(const uchar* data, qsizetype size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Writes orientation o at the place found, and a PNG chunk's new check sum.
void writeOrientation(QByteArray& bytes, const ExifPlace& place, int o) {
    auto* b = reinterpret_cast<uchar*>(bytes.data());
    place.order.write16(b + place.value, unsigned(o));
    if (place.pngChunk < 0) return;
    const qsizetype length = qsizetype(readBig32(b + place.pngChunk));
    const std::uint32_t sum = crc32(b + place.pngChunk + 4, length + 4);
    uchar* end = b + place.pngChunk + 8 + length;
    end[0] = uchar(sum >> 24);
    end[1] = uchar(sum >> 16);
    end[2] = uchar(sum >> 8);
    end[3] = uchar(sum);
}

int storedOrientation(const QByteArray& bytes, const ExifPlace& place) {
    const unsigned o =
        place.order.read16(reinterpret_cast<const uchar*>(bytes.constData()) + place.value);
    return orientation::IsValid(int(o)) ? int(o) : 1;
}

struct Transformer {
    Transformer() : handle(tjInitTransform()) {
        if (!handle) throw TurnError("libjpeg-turbo could not be started");
    }
    ~Transformer() { tjDestroy(handle); }
    Transformer(const Transformer&) = delete;
    Transformer& operator=(const Transformer&) = delete;
    std::string error() const { return tjGetErrorStr2(handle); }

    // The data transformed; empty, with error() telling why, when libjpeg-turbo refuses.
    std::optional<QByteArray> transform(const QByteArray& jpeg, TJXOP op, int options) {
        tjtransform how{};
        how.op = op;
        how.options = options;
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        const int result =
            tjTransform(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                        static_cast<unsigned long>(jpeg.size()), 1, &out, &outSize, &how, 0);
        const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
        // A warning alone still gives a whole picture.
        if (result != 0 && (!out || tjGetErrorCode(handle) == TJERR_FATAL)) return std::nullopt;
        return QByteArray(reinterpret_cast<const char*>(out), qsizetype(outSize));
    }
    QSize size(const QByteArray& jpeg) {
        int width = 0, height = 0, subsampling = 0, colours = 0;
        if (tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                static_cast<unsigned long>(jpeg.size()), &width, &height,
                                &subsampling, &colours) != 0)
            return {};
        return {width, height};
    }

    tjhandle handle;
};

} // namespace

int turnedOrientation(int stored, int quarters) {
    if (!orientation::IsValid(stored)) stored = 1;
    return orientationOf(times(clockwise(quarters), kShows[std::size_t(stored)]));
}

QByteArray turnJpeg(const QByteArray& jpeg, int quarters, PartialBlocks partial) {
    const std::optional<ExifPlace> exif = findOrientation(jpeg);
    const int stored = exif ? storedOrientation(jpeg, *exif) : 1;
    // The stored pixels go straight to how the turned picture shows: one operation.
    const TJXOP op = operationFor(turnedOrientation(stored, quarters));
    Transformer transformer;
    std::optional<QByteArray> turned = transformer.transform(jpeg, op, TJXOPT_PERFECT);
    if (!turned) {
        const std::string why = transformer.error();
        // Not a whole number of blocks, if trimming them is the way through.
        std::optional<QByteArray> trimmed = transformer.transform(jpeg, op, TJXOPT_TRIM);
        if (!trimmed) throw TurnError("The JPEG file cannot be turned: " + why);
        if (partial == PartialBlocks::Refuse) {
            const QSize size = transformer.size(*trimmed);
            throw PartialBlocksError(
                "The picture's sides are not whole JPEG blocks, so it cannot be turned "
                "without loss as it is. Turned, its partial blocks trimmed, it would be " +
                    std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                    " pixels.",
                size);
        }
        turned = std::move(trimmed);
    }
    // The markers came along: an orientation kept would turn the picture twice.
    if (const std::optional<ExifPlace> kept = findOrientation(*turned))
        writeOrientation(*turned, *kept, orientation::kUpright);
    return *turned;
}

QByteArray turnStoredOrientation(const QByteArray& file, int quarters) {
    const std::optional<ExifPlace> exif = findOrientation(file);
    if (!exif)
        throw TurnError("The turn can be saved only into a JPEG file, or into a file that "
                        "stores an EXIF orientation; this one stores none.");
    QByteArray turned = file;
    writeOrientation(turned, *exif, turnedOrientation(storedOrientation(file, *exif), quarters));
    return turned;
}

void saveTurn(const QString& path, int quarters, PartialBlocks partial) {
    const std::string name = QFileInfo(path).fileName().toStdString();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw TurnError(name + " cannot be read: " + in.errorString().toStdString());
    const QByteArray bytes = in.readAll();
    in.close();
    const bool jpeg = bytes.startsWith("\xFF\xD8\xFF");
    // Only where the viewer reads the orientation back: a PNG's or WebP's would be saved and
    // then not shown.
    const bool tiff = bytes.startsWith("II*") || bytes.startsWith(QByteArray("MM\0*", 4));
    if (!jpeg && !tiff)
        throw TurnError("The turn can be saved only into a JPEG file, or into a TIFF file that "
                        "stores an EXIF orientation.");
    const QByteArray turned =
        jpeg ? turnJpeg(bytes, quarters, partial) : turnStoredOrientation(bytes, quarters);
    // Written beside the file, then renamed over it: the file is whole, old or new, whatever
    // happens on the way. Unbuffered, so a short write (a full disk, a size limit) shows in
    // the count written: flushed at commit, it would go unnoticed and a cut file would be
    // renamed over the whole one.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TurnError("The turned picture cannot be written beside " + name + ": " +
                        out.errorString().toStdString() + ". The file is as it was.");
    if (out.write(turned) != turned.size()) {
        out.cancelWriting();
        throw TurnError("The turned picture could not be written whole beside " + name +
                        " (is the disk full?). The file is as it was.");
    }
    if (!out.commit())
        throw TurnError("The turned picture could not replace " + name + ": " +
                        out.errorString().toStdString() + ". The file is as it was.");
}

} // namespace orbelin::saving
