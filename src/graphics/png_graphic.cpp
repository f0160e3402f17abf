// PNG through libpng. Qt's reader shows a 16-bit truecolour picture's transparent colour
// (its tRNS key) partly opaque; libpng compares the key at the file's own depth, as the
// format says, and reads every colour type, depth and interlacing into 8-bit RGBA rows.
//
// Drawn smaller, a picture that is not interlaced goes row by row into the area shrinker
// and is never held whole; an interlaced one is decoded whole and then shrunk.
//
// Colours: an iCCP profile; else sRGB for an sRGB chunk; else a profile built from cHRM and
// gAMA (sRGB's primaries with gAMA alone; a gAMA of about 1/2.2 alone counts as sRGB, as
// browsers take it); else sRGB. A 16-bit picture shown whole and not interlaced keeps its 16
// bits through the conversion, row by row, and is 8-bit only at the end; drawn smaller it is
// converted after the 8-bit shrink.
//
// An eXIf chunk before the pixels turns the picture upright, as browsers do; one after them
// is not read.
//
// libpng reports errors by longjmp: each setjmp lives in a small function that holds no
// C++ object needing a destructor, and the error text is copied into a plain buffer.
#include "colour/colour_transform.h"
#include "graphics/area_shrink.h"
#include "graphics/library_graphics.h"
#include "graphics/orientation.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orbelin {
namespace {

constexpr std::size_t kSignatureBytes = 8;

struct Source {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    char error[200] = {};
};

void readData(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->size - source->at) png_error(png, "The picture data end early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

void onError(png_structp png, png_const_charp message) {
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    // libpng says "IHDR: CRC error": the chunk's name first.
    const char* crc = message ? std::strstr(message, ": CRC error") : nullptr;
    if (crc && crc - message == 4 && crc[11] == '\0')
        std::snprintf(source->error, sizeof source->error, "Damaged: CRC error in %.4s", message);
    else
        std::strncpy(source->error, message && *message ? message : "Invalid PNG file",
                     sizeof source->error - 1);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct Facts {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool alpha = false; // an alpha channel or a tRNS chunk
    bool interlaced = false;
    colour::PictureColour colour;
    int orientation = 1; // an eXIf chunk's, before the pixels as browsers read it
};

colour::PictureColour colourOf(png_structp png, png_infop info, bool grey) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length)
        return colour::PictureColour::FromIcc(
            QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length)),
            grey ? colour::Space::Grey : colour::Space::Rgb);
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) return colour::PictureColour::Srgb();
    double gamma = 0;
    const bool hasGamma = png_get_gAMA(png, info, &gamma) != 0;
    double white[2] = {0.3127, 0.3290}, red[2] = {0.64, 0.33}, green[2] = {0.30, 0.60},
           blue[2] = {0.15, 0.06};
    const bool hasPrimaries = png_get_cHRM(png, info, &white[0], &white[1], &red[0], &red[1],
                                           &green[0], &green[1], &blue[0], &blue[1]) != 0;
    if (!hasPrimaries && (!hasGamma || std::abs(gamma - 1 / 2.2) < 0.001))
        return colour::PictureColour::Srgb();
    if (!hasGamma) gamma = 1 / 2.2;
    const QByteArray built = colour::BuildRgbProfile(white, red, green, blue, gamma);
    if (built.isEmpty()) return colour::PictureColour::Ignored("cHRM and gAMA make no profile");
    return colour::PictureColour::FromIcc(built);
}

bool readInfo(png_structp png, png_infop info, Facts* facts) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    facts->width = png_get_image_width(png, info);
    facts->height = png_get_image_height(png, info);
    facts->bitDepth = png_get_bit_depth(png, info);
    facts->colourType = png_get_color_type(png, info);
    facts->alpha = (facts->colourType & PNG_COLOR_MASK_ALPHA) != 0 ||
                   png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    facts->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_bytep exif = nullptr;
    png_uint_32 exifBytes = 0;
    if (png_get_eXIf_1(png, info, &exifBytes, &exif) != 0 && exif && exifBytes < (1u << 20)) {
        // The chunk holds the TIFF header an APP1 segment holds after its name.
        unsigned char block[6 + 4096] = {'E', 'x', 'i', 'f', 0, 0};
        const std::size_t n = std::min<std::size_t>(exifBytes, sizeof block - 6);
        std::memcpy(block + 6, exif, n);
        facts->orientation = orientation::FromExif(block, 6 + n);
    }
    return true;
}

// Every picture becomes 8-bit RGBA (RGBX without alpha), or with asQRgb 32-bit QRgb words,
// alpha not yet premultiplied. The tRNS key is turned into alpha before 16-bit samples are
// scaled down, so it is matched at the file's own depth.
bool setTransforms(png_structp png, png_infop info, const Facts* facts, bool asQRgb,
                   png_size_t* rowBytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_expand(png);
    if (facts->bitDepth == 16) png_set_scale_16(png);
    if (!(facts->colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    const bool bigEndian = Q_BYTE_ORDER == Q_BIG_ENDIAN;
    if (asQRgb && bigEndian) png_set_swap_alpha(png); // ARGB
    if (asQRgb && !bigEndian) png_set_bgr(png);       // BGRA
    if (!facts->alpha)
        png_set_filler(png, 0xFF, asQRgb && bigEndian ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    return true;
}

// 16-bit RGBA in the machine's order, for a conversion that keeps the 16 bits.
bool setWideTransforms(png_structp png, png_infop info, const Facts* facts, png_size_t* rowBytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_expand(png);
    if (!(facts->colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) png_set_swap(png);
    if (!facts->alpha) png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

bool readRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

bool readEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_end(png, nullptr);
    return true;
}

// A libpng reader over bytes in memory.
class Reader {
public:
    explicit Reader(const QByteArray& data) {
        source_.data = reinterpret_cast<const unsigned char*>(data.constData());
        source_.size = std::size_t(data.size());
        if (source_.size < kSignatureBytes || png_sig_cmp(source_.data, 0, kSignatureBytes) != 0)
            throw WrongFormatError("Not a PNG file");
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source_, onError, onWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) throw PictureError("Out of memory");
        png_set_read_fn(png_, &source_, readData);
    }
    ~Reader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Facts ReadInfo() {
        Facts facts;
        if (!readInfo(png_, info_, &facts)) fail();
        // Outside readInfo: libpng's getters do not jump, and the profile needs destructors.
        facts.colour = colourOf(png_, info_, (facts.colourType & PNG_COLOR_MASK_COLOR) == 0);
        CheckPictureSize(facts.width, facts.height);
        return facts;
    }

    QImage ReadPixels(const Facts& facts) {
        png_size_t rowBytes = 0;
        if (!setTransforms(png_, info_, &facts, false, &rowBytes)) fail();
        QImage image(int(facts.width), int(facts.height),
                     facts.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
        if (image.isNull()) throw PictureError("Out of memory");
        if (rowBytes != png_size_t(facts.width) * 4)
            throw PictureError("PNG rows do not match the picture's width");
        std::vector<png_bytep> rows(facts.height);
        for (int y = 0; y < image.height(); ++y)
            rows[std::size_t(y)] = image.scanLine(y);
        if (!readRows(png_, rows.data())) fail();
        return image;
    }

    // A 16-bit picture not interlaced, converted by wide row by row into 8-bit RGBA.
    QImage ReadWide(const Facts& facts, const colour::Transform& wide) {
        png_size_t rowBytes = 0;
        if (!setWideTransforms(png_, info_, &facts, &rowBytes)) fail();
        if (rowBytes != png_size_t(facts.width) * 8)
            throw PictureError("PNG rows do not match the picture's width");
        QImage image(int(facts.width), int(facts.height),
                     facts.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
        if (image.isNull()) throw PictureError("Out of memory");
        std::vector<quint16> row(std::size_t(facts.width) * 4);
        for (int y = 0; y < image.height(); ++y) {
            if (!readRow(png_, reinterpret_cast<png_bytep>(row.data()))) fail();
            wide.Apply(row.data(), image.scanLine(y), image.width());
        }
        if (!readEnd(png_)) fail();
        return image;
    }

    // A picture not interlaced, shrunk to target as its rows arrive.
    QImage ReadShrunk(const Facts& facts, QSize target) {
        png_size_t rowBytes = 0;
        if (!setTransforms(png_, info_, &facts, true, &rowBytes)) fail();
        if (rowBytes != png_size_t(facts.width) * 4)
            throw PictureError("PNG rows do not match the picture's width");
        std::vector<QRgb> row(facts.width);
        AreaShrinker shrinker(QSize(int(facts.width), int(facts.height)), target, facts.alpha);
        for (int y = 0; y < int(facts.height); ++y) {
            if (!readRow(png_, reinterpret_cast<png_bytep>(row.data()))) fail();
            if (facts.alpha) {
                for (QRgb& p : row)
                    p = qPremultiply(p);
            }
            shrinker.addRow(y, row.data());
        }
        if (!readEnd(png_)) fail();
        QImage out = shrinker.take();
        if (out.isNull()) throw PictureError("Out of memory");
        return out;
    }

private:
    [[noreturn]] void fail() const { throw PictureError(source_.error); }

    Source source_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

DecodedFrames decode(const QByteArray& data, const DecodeRequest& request) {
    Reader reader(data);
    const Facts facts = reader.ReadInfo();
    const QSize full(int(facts.width), int(facts.height));
    const int turn = facts.orientation;
    QSize target = request.target.isEmpty()
                       ? full
                       : orientation::UprightSize(request.target, orientation::Inverse(turn));
    target = target.boundedTo(full);
    DecodedFrames result;
    result.colour = facts.colour;
    QImage pixels;
    if (target == full && facts.bitDepth == 16 && !facts.interlaced && request.convertColour) {
        std::string why;
        const auto wide =
            colour::Between(facts.colour, request.colourTarget, colour::Pixels::Rgba64, &why);
        if (!why.empty()) result.colour = colour::PictureColour::Ignored(why);
        if (wide) {
            pixels = reader.ReadWide(facts, *wide);
            result.converted = true;
        }
    }
    if (pixels.isNull())
        pixels = target == full || facts.interlaced ? reader.ReadPixels(facts)
                                                    : reader.ReadShrunk(facts, target);
    // Turned once shrunk, so a fitted picture is never held whole.
    if (turn != orientation::kUpright) pixels = orientation::UprightImage(pixels, turn);
    result.frames.push_back(std::move(pixels));
    return result;
}

} // namespace

PngGraphic::PngGraphic() : BackgroundGraphic(FittedDecoder(decode), {}) {}

PictureHeader PngGraphic::ReadHeader(const QByteArray& data) {
    Reader reader(data);
    const Facts facts = reader.ReadInfo();
    PictureHeader header;
    header.orientation = facts.orientation;
    header.size =
        orientation::UprightSize(QSize(int(facts.width), int(facts.height)), facts.orientation);
    int channels = 1; // grey, or palette indices
    if (facts.colourType == PNG_COLOR_TYPE_RGB) channels = 3;
    if (facts.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
    if (facts.colourType == PNG_COLOR_TYPE_RGB_ALPHA) channels = 4;
    header.bitsPerPixel = facts.bitDepth * channels;
    header.colour = facts.colour;
    return header;
}

} // namespace orbelin
