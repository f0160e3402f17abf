// TIFF through libtiff, whose RGBA reader turns every photometric, depth and compression it
// knows into 8-bit colours. Drawn smaller, a page goes into the area shrinker a scanline, a
// strip or a row of tiles at a time, so a fitted page is never held whole (a page stored as
// one large strip of planes apart is the exception: libtiff can only read it whole). The
// page's orientation tag is applied to the shrunk copy, all eight of them.
//
// libtiff's errors and warnings never reach stderr: errors become the PictureError's text.
#include "graphics/area_shrink.h"
#include "graphics/format_sniff.h"
#include "graphics/library_graphics.h"
#include "graphics/orientation.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orbelin {
namespace {

// libtiff's own allocations for one strip, tile or table: far beyond any real file's.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(512) << 20;
// Strips or tiles higher than this are read a scanline at a time where libtiff can.
constexpr std::uint32_t kMaxBandRows = 1024;

struct Source {
    const char* data = nullptr;
    toff_t size = 0;
    toff_t at = 0;
    std::string error; // libtiff's first error message
};

tmsize_t readData(thandle_t handle, void* out, tmsize_t count) {
    auto* s = static_cast<Source*>(handle);
    if (count <= 0 || s->at >= s->size) return 0;
    const toff_t n = std::min<toff_t>(toff_t(count), s->size - s->at);
    std::memcpy(out, s->data + s->at, std::size_t(n));
    s->at += n;
    return tmsize_t(n);
}

tmsize_t writeData(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekData(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<Source*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = s->at;
    if (whence == SEEK_END) base = s->size;
    if (offset > std::numeric_limits<toff_t>::max() - base) return toff_t(-1);
    s->at = base + offset;
    return s->at;
}

int closeData(thandle_t) {
    return 0;
}

toff_t sizeOfData(thandle_t handle) {
    return static_cast<Source*>(handle)->size;
}

int mapData(thandle_t handle, void** base, toff_t* size) {
    auto* s = static_cast<Source*>(handle);
    *base = const_cast<char*>(s->data);
    *size = s->size;
    return 1;
}

void unmapData(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* s = static_cast<Source*>(user);
    if (s->error.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, args);
        s->error = text;
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Messages libtiff gives without a file to tie them to go nowhere.
void silenceLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// A file in memory, opened at one page; data must outlive it.
class File {
public:
    File(const QByteArray& data, int page) {
        silenceLibrary();
        const auto sniffed = SniffPictureFormat(
            reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
        if (sniffed != "tiff") throw WrongFormatError("Not a TIFF file");
        source_.data = data.constData();
        source_.size = toff_t(data.size());
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options) throw PictureError("Out of memory");
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &source_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &source_);
        tiff_.reset(TIFFClientOpenExt("picture", "r", &source_, readData, writeData, seekData,
                                      closeData, sizeOfData, mapData, unmapData, options));
        TIFFOpenOptionsFree(options);
        if (!tiff_) fail("Invalid TIFF file");
        if (page > 0 && !TIFFSetDirectory(tiff_.get(), tdir_t(page))) fail("Invalid TIFF page");
    }

    TIFF* get() const { return tiff_.get(); }

    [[noreturn]] void fail(const char* fallback) const {
        throw PictureError(source_.error.empty() ? std::string(fallback) : source_.error);
    }

    QSize StoredSize() const {
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff_.get(), TIFFTAG_IMAGELENGTH, &height);
        CheckPictureSize(width, height);
        return QSize(int(width), int(height));
    }

    int Orientation() const {
        std::uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ORIENTATION, &orientation);
        return orientation::IsValid(orientation) ? int(orientation) : orientation::kUpright;
    }

private:
    Source source_;
    std::unique_ptr<TIFF, TiffCloser> tiff_;
};

// The page's ICC profile tag. libtiff turns CMYK into RGB on its own, so a CMYK profile
// cannot be applied to what it gives.
colour::PictureColour colourOf(const File& file) {
    std::uint32_t length = 0;
    void* icc = nullptr;
    if (!TIFFGetField(file.get(), TIFFTAG_ICCPROFILE, &length, &icc) || !icc || length == 0)
        return {};
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric == PHOTOMETRIC_SEPARATED)
        return colour::PictureColour::Ignored("a CMYK TIFF is shown as libtiff converts it");
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    return colour::PictureColour::FromIcc(
        QByteArray(static_cast<const char*>(icc), qsizetype(length)),
        grey ? colour::Space::Grey : colour::Space::Rgb);
}

PictureHeader headerOf(const File& file) {
    PictureHeader header;
    header.colour = colourOf(file);
    header.orientation = file.Orientation();
    header.size = orientation::UprightSize(file.StoredSize(), header.orientation);
    std::uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    header.bitsPerPixel = std::max(1, int(bits) * int(samples));
    return header;
}

// libtiff's packed words (red in the low byte) as QRgb words; premultiplies what libtiff
// leaves straight.
void toQRgb(std::uint32_t* words, int count, bool premultiply) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t w = words[i];
        QRgb p = qRgba(int(TIFFGetR(w)), int(TIFFGetG(w)), int(TIFFGetB(w)), int(TIFFGetA(w)));
        if (premultiply) p = qPremultiply(p);
        words[i] = p;
    }
}

struct RgbaReader {
    TIFFRGBAImage image{};
    bool begun = false;
    ~RgbaReader() {
        if (begun) TIFFRGBAImageEnd(&image);
    }
};

QImage decodePage(const QByteArray& data, const DecodeRequest& request) {
    File file(data, request.page);
    TIFF* tiff = file.get();
    const QSize stored = file.StoredSize();
    const int turn = file.Orientation();
    const QSize upright = orientation::UprightSize(stored, turn);
    const QSize wanted = request.target.isEmpty() ? upright : request.target.boundedTo(upright);
    const QSize target = orientation::UprightSize(wanted, orientation::Inverse(turn));

    RgbaReader reader;
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader.image, tiff, 1, message))
        throw PictureError(*message ? message : "Unsupported TIFF picture");
    reader.begun = true;
    TIFFRGBAImage& img = reader.image;
    // Rows as stored: the orientation is applied afterwards, to the smaller picture.
    img.req_orientation = std::uint16_t(turn);
    const bool alpha = img.alpha != 0;
    // libtiff premultiplies colours with a separate alpha, except grey ones.
    const bool grey =
        img.photometric == PHOTOMETRIC_MINISBLACK || img.photometric == PHOTOMETRIC_MINISWHITE;
    const bool premultiply = img.alpha == EXTRASAMPLE_UNASSALPHA && grey;
    const int width = stored.width(), height = stored.height();

    QImage out;
    if (target == stored) {
        out = QImage(stored, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (out.isNull()) throw PictureError("Out of memory");
        if (out.bytesPerLine() != qsizetype(width) * 4)
            throw PictureError("TIFF rows do not match the picture's width");
        if (!TIFFRGBAImageGet(&img, reinterpret_cast<std::uint32_t*>(out.bits()),
                              std::uint32_t(width), std::uint32_t(height)))
            file.fail("Invalid TIFF picture data");
        for (int y = 0; y < height; ++y)
            toQRgb(reinterpret_cast<std::uint32_t*>(out.scanLine(y)), width, premultiply);
    } else {
        AreaShrinker shrinker(stored, target, alpha);
        std::uint32_t band = 0;
        if (TIFFIsTiled(tiff)) {
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
        } else {
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
        }
        band = std::clamp<std::uint32_t>(band, 1, std::uint32_t(height));
        // Scanlines of whole pixels need no neighbours to turn into colours.
        const bool byScanline = !TIFFIsTiled(tiff) && img.isContig && img.put.contig &&
                                img.photometric != PHOTOMETRIC_YCBCR;
        if (byScanline) {
            std::vector<std::uint8_t> scanline(
                std::size_t(std::max<tmsize_t>(TIFFScanlineSize(tiff), 1)));
            std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
            for (int y = 0; y < height; ++y) {
                if (TIFFReadScanline(tiff, scanline.data(), std::uint32_t(y), 0) < 0)
                    file.fail("Invalid TIFF picture data");
                img.put.contig(&img, row.data(), 0, std::uint32_t(y), std::uint32_t(width), 1, 0, 0,
                               scanline.data());
                toQRgb(row.data(), width, premultiply);
                shrinker.addRow(y, row.data());
            }
        } else {
            // Re-reading one large strip for every band would decode it again each time.
            if (band > kMaxBandRows) band = std::uint32_t(height);
            std::vector<std::uint32_t> rows;
            rows.resize(std::size_t(width) * band);
            for (int y = 0; y < height; y += int(band)) {
                const int n = std::min(int(band), height - y);
                img.row_offset = y;
                img.col_offset = 0;
                if (!TIFFRGBAImageGet(&img, rows.data(), std::uint32_t(width), std::uint32_t(n)))
                    file.fail("Invalid TIFF picture data");
                for (int i = 0; i < n; ++i) {
                    std::uint32_t* line = rows.data() + std::size_t(i) * std::size_t(width);
                    toQRgb(line, width, premultiply);
                    shrinker.addRow(y + i, line);
                }
            }
        }
        out = shrinker.take();
        if (out.isNull()) throw PictureError("Out of memory");
    }
    if (turn != orientation::kUpright) out = orientation::UprightImage(out, turn);
    if (out.isNull()) throw PictureError("Out of memory");
    return out;
}

DecodedFrames decode(const QByteArray& data, const DecodeRequest& request) {
    DecodedFrames result;
    result.frames.push_back(decodePage(data, request));
    result.colour = colourOf(File(data, request.page));
    return result;
}

} // namespace

TiffGraphic::TiffGraphic() : BackgroundGraphic(FittedDecoder(decode), {}) {}

PictureHeader TiffGraphic::ReadHeader(const QByteArray& data) {
    const File file(data, 0);
    PictureHeader header = headerOf(file);
    header.pageCount = std::max(1, int(TIFFNumberOfDirectories(file.get())));
    return header;
}

PictureHeader TiffGraphic::ReadPageHeader(const QByteArray& data, int page) {
    return headerOf(File(data, page));
}

} // namespace orbelin
