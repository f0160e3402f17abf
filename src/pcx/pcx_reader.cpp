#include "pcx/pcx_reader.h"

#include "core/errors.h"
#include "core/file_path.h"

#include <QFile>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace orbelin {
namespace {

constexpr std::size_t HeaderSize = 128;
constexpr std::size_t PaletteSize = 768;
// Zero bytes that follow the data and every decoded line: what a reader may take beyond them.
constexpr std::size_t Slack = 8;
constexpr int MaxRun = 63;
// Room after a decoded scan line for the stores of a run that reaches past its end.
constexpr std::size_t RunRoom = 64;

struct PcxHeader {
    int Encoding = 0;
    int Planes = 0;
    int BytesPerLine = 0;
    int Width = 0;
    int Height = 0;
    int XResolution = 0;
    int YResolution = 0;
};

[[noreturn]] void Refuse() {
    throw PictureError("unrecognized PCX");
}
// No PCX at all, rather than a kind of PCX we do not read.
[[noreturn]] void RefuseForeign() {
    throw WrongFormatError("unrecognized PCX");
}
// The data end before row rowsRead of rows; -1 when that is not known.
[[noreturn]] void Truncated(int rowsRead, int rows) {
    throw TruncatedPictureError("error loading PCX", rowsRead, rows);
}
[[noreturn]] void LoadError() {
    throw PictureError("error loading PCX");
}

int Word(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

PcxHeader ReadHeader(std::span<const std::uint8_t> file, int screenPixelsPerInch) {
    if (file.size() < HeaderSize) RefuseForeign();
    const std::uint8_t* h = file.data();
    const int manufacturer = h[0], encoding = h[2], bitsPerPixel = h[3], planes = h[65];
    if (manufacturer != 10) RefuseForeign();
    if (bitsPerPixel != 8 || (planes != 1 && planes != 3) || (encoding != 0 && encoding != 1))
        Refuse();
    PcxHeader header;
    header.Encoding = encoding;
    header.Planes = planes;
    header.BytesPerLine = Word(h + 66);
    header.Width = Word(h + 8) - Word(h + 4) + 1;
    header.Height = Word(h + 10) - Word(h + 6) + 1;
    header.XResolution = Word(h + 12);
    header.YResolution = Word(h + 14);
    if (header.XResolution == 0 || header.YResolution == 0)
        header.XResolution = header.YResolution = screenPixelsPerInch;
    return header;
}

// The fewest data bytes that can fill an RLE scan line: full runs of 63, then one literal or run.
std::int64_t MinRLELineBytes(int bytesPerLine) {
    const int rest = bytesPerLine % MaxRun;
    return 2 * std::int64_t(bytesPerLine / MaxRun) + (rest == 0 ? 0 : rest == 1 ? 1 : 2);
}

// Everything that would make decoding fail for sure, tested before any buffer is made.
void CheckDecodable(const PcxHeader& h, std::size_t dataSize) {
    if (h.Width <= 0 || h.Height <= 0) LoadError();
    if (std::int64_t(h.Width) * h.Height > MaxPCXPixels) LoadError();
    if (h.Width > h.BytesPerLine + int(Slack)) LoadError();
    const int scanBytes = h.BytesPerLine * h.Planes;
    const std::int64_t perRow = h.Encoding == 1 ? MinRLELineBytes(scanBytes) : scanBytes;
    if (std::int64_t(h.Height) * perRow > std::int64_t(dataSize + Slack)) {
        // Uncompressed rows have one length, so the data say how many they hold.
        const std::int64_t held = perRow > 0 ? std::int64_t(dataSize + Slack) / perRow : 0;
        Truncated(h.Encoding == 1 ? -1 : int(held), h.Height);
    }
}

// The data after the header, read front to back. Slack zero bytes follow it, as if the data
// buffer were padded; a read beyond those fails.
class PcxDataReader {
public:
    explicit PcxDataReader(std::span<const std::uint8_t> data) : data_(data) {}

    // Decodes one RLE scan line of exactly bytesPerLine bytes into line, which has RunRoom
    // bytes after them; a run stops at the line's end.
    void DecodeRLELine(std::uint8_t* line, int bytesPerLine) {
        int offset = FastRLE(line, bytesPerLine);
        while (offset < bytesPerLine) {
            const std::uint8_t b = Next();
            if (b < 0xC0) {
                line[offset++] = b;
                continue;
            }
            const std::uint8_t value = Next();
            const int n = std::min(b & MaxRun, bytesPerLine - offset);
            std::memset(line + offset, value, std::size_t(n));
            offset += n;
        }
    }

    // The next bytesPerLine bytes, straight from the data when they are all there, else
    // copied into line with the slack zeros after them.
    const std::uint8_t* RawLine(std::uint8_t* line, int bytesPerLine) {
        const std::size_t n = std::size_t(bytesPerLine);
        const std::size_t start = pos_;
        if (start + n > data_.size() + Slack) LoadError();
        pos_ += n;
        if (pos_ <= data_.size()) return data_.data() + start;
        const std::size_t present = start < data_.size() ? std::min(n, data_.size() - start) : 0;
        if (present > 0) std::memcpy(line, data_.data() + start, present);
        std::memset(line + present, 0, n - present);
        return line;
    }

private:
    std::uint8_t Next() {
        if (pos_ < data_.size()) return data_[pos_++];
        if (pos_ < data_.size() + Slack) {
            ++pos_;
            return 0;
        }
        LoadError();
    }

    // Decodes while the data hold 9 more bytes: eight bytes are read at once and the literals
    // among them stored at once (a byte is a run marker when its two top bits are set), then
    // the run after them. Stores may reach past the line's end into the line buffer's RunRoom;
    // the read position never goes past it. Returns the offset reached.
    int FastRLE(std::uint8_t* line, int bytesPerLine) {
        if constexpr (std::endian::native != std::endian::little) return 0;
        const std::uint8_t* const d = data_.data();
        const std::size_t size = data_.size();
        const int n = bytesPerLine;
        std::size_t i = pos_;
        int offset = 0;
        while (offset < n && i + 9 <= size) {
            std::uint64_t x;
            std::memcpy(&x, d + i, 8);
            const std::uint64_t markers = x & (x << 1) & 0x8080808080808080u;
            const int literals = markers ? std::countr_zero(markers) >> 3 : 8;
            std::memcpy(line + offset, &x, 8);
            if (literals >= n - offset) { // the line ends among these literals
                i += std::size_t(n - offset);
                offset = n;
                break;
            }
            offset += literals;
            i += std::size_t(literals);
            if (literals == 8) continue;
            const int count = d[i] & MaxRun;
            const std::uint8_t value = d[i + 1];
            std::memset(line + offset, value, 16);
            if (count > 16) std::memset(line + offset + 16, value, std::size_t(count - 16));
            offset += count; // past the line's end: the run is cut there
            i += 2;
        }
        pos_ = i;
        return offset;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// Four bytes per entry so a pixel is one unaligned store; the fourth byte is overwritten by
// the next pixel.
using Palette32 = std::array<std::uint32_t, 256>;

Palette32 ReadPalette(std::span<const std::uint8_t> file) {
    if (file.size() < PaletteSize) LoadError();
    const std::uint8_t* p = file.data() + file.size() - PaletteSize;
    Palette32 palette;
    for (std::size_t i = 0; i < 256; ++i, p += 3)
        palette[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    return palette;
}

void InterleaveRow(std::uint8_t* out, const std::uint8_t* r, const std::uint8_t* g,
                   const std::uint8_t* b, int width) {
    for (int x = 0; x < width; ++x, out += 3) {
        out[0] = r[x];
        out[1] = g[x];
        out[2] = b[x];
    }
}

void DecodeRows(const PcxHeader& h, std::span<const std::uint8_t> file, QImage& bitmap) {
    const int bpl = h.BytesPerLine;
    const int scanBytes = bpl * h.Planes;
    // The line buffer holds one scan line: every plane line of a row, red, green, blue.
    std::vector<std::uint8_t> scan(std::size_t(scanBytes) + RunRoom, 0);
    // Pixels past bytes-per-line must come from zeros, never from the next plane's line, so
    // such a picture gets each plane line copied into a zero-padded line of its own.
    const std::size_t paddedStride = std::size_t(bpl) + Slack;
    std::vector<std::uint8_t> padded(h.Width > bpl ? paddedStride * std::size_t(h.Planes) : 0, 0);
    if (h.Planes == 1) {
        const Palette32 palette = ReadPalette(file);
        QVector<QRgb> colours(256);
        for (std::size_t i = 0; i < 256; ++i)
            colours[qsizetype(i)] = qRgb(int(palette[i] & 0xff), int((palette[i] >> 8) & 0xff),
                                         int((palette[i] >> 16) & 0xff));
        bitmap.setColorTable(colours);
    }
    PcxDataReader reader(file.subspan(HeaderSize));
    const std::uint8_t* src[3] = {};
    for (int y = 0; y < h.Height; ++y) {
        const std::uint8_t* line = scan.data();
        // The reader fails only when the data have run out.
        try {
            if (h.Encoding == 1)
                reader.DecodeRLELine(scan.data(), scanBytes);
            else
                line = reader.RawLine(scan.data(), scanBytes);
        } catch (const PictureError&) {
            Truncated(y, h.Height);
        }
        for (int plane = 0; plane < h.Planes; ++plane) {
            src[plane] = line + std::size_t(plane) * std::size_t(bpl);
            if (!padded.empty()) {
                std::uint8_t* own = padded.data() + paddedStride * std::size_t(plane);
                if (bpl > 0) std::memcpy(own, src[plane], std::size_t(bpl));
                src[plane] = own;
            }
        }
        std::uint8_t* out = bitmap.scanLine(y);
        if (h.Planes == 1)
            std::memcpy(out, src[0], std::size_t(h.Width));
        else
            InterleaveRow(out, src[0], src[1], src[2], h.Width);
    }
}

// A picture's pixels are written once, front to back, into memory fresh from the system; on
// Linux, huge pages make that one fault per 2 MiB instead of one per 4 KiB.
QImage NewBitmap(int width, int height, QImage::Format format) {
    const std::size_t bytesPerPixel = format == QImage::Format_Indexed8 ? 1 : 3;
#if defined(__linux__)
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    const std::size_t stride = (std::size_t(width) * bytesPerPixel + 3) & ~std::size_t(3);
    const std::size_t bytes = stride * std::size_t(height);
    if (bytes >= 4 * HugePage) {
        void* memory = std::aligned_alloc(HugePage, (bytes + HugePage - 1) & ~(HugePage - 1));
        if (!memory) LoadError();
        madvise(memory, bytes, MADV_HUGEPAGE);
        return QImage(
            static_cast<uchar*>(memory), width, height, qsizetype(stride), format,
            [](void* p) { std::free(p); }, memory);
    }
#else
    (void)bytesPerPixel;
#endif
    return QImage(width, height, format);
}

} // namespace

PcxPicture ReadPCXBitmap(std::span<const std::uint8_t> file, int screenPixelsPerInch) {
    const PcxHeader h = ReadHeader(file, screenPixelsPerInch);
    CheckDecodable(h, file.size() - HeaderSize);
    PcxPicture result;
    result.XResolution = h.XResolution;
    result.YResolution = h.YResolution;
    result.BitsPerPixel = 8 * h.Planes;
    try {
        // A palette picture keeps its palette: a quarter of the memory, the same pixels.
        result.Bitmap = NewBitmap(h.Width, h.Height,
                                  h.Planes == 1 ? QImage::Format_Indexed8 : QImage::Format_RGB888);
        if (result.Bitmap.isNull()) LoadError();
        DecodeRows(h, file, result.Bitmap);
    } catch (const std::bad_alloc&) {
        LoadError();
    }
    return result;
}

PcxPicture ReadPCXBitmap(const QString& fileName, int screenPixelsPerInch) {
    QFile f;
    if (!openForReading(f, fileName))
        throw PictureError("Cannot open file \"" + displayFilePath(fileName).toStdString() + "\"");
    const qint64 size = f.size();
    // A file the header refuses is not read further, however large.
    std::uint8_t head[HeaderSize];
    if (size >= qint64(HeaderSize) &&
        f.read(reinterpret_cast<char*>(head), qint64(HeaderSize)) == qint64(HeaderSize))
        CheckDecodable(ReadHeader(head, screenPixelsPerInch), std::size_t(size) - HeaderSize);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        LoadError();
    } catch (const std::length_error&) {
        LoadError();
    }
    if (!f.seek(0) ||
        f.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        LoadError();
    return ReadPCXBitmap(std::span<const std::uint8_t>(bytes), screenPixelsPerInch);
}

} // namespace orbelin
