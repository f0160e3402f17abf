// HEIC and other HEIF files through libheif (HEVC by libde265, AV1 by dav1d or aom), which
// applies the file's rotation, mirroring and cropping itself. The tiles of a grid picture
// (as phones store them) decode on as many threads as there are cores, and the decoded
// pixels are shown where libheif put them, never copied. The colours are what the 'colr'
// box says as libheif reads it: an ICC profile, or code points (nclx); an HDR picture of
// more than 8 bits is decoded at 16 bits when converted, so its tone map sees every bit.
//
// Choices of our own:
// - A picture with both an ICC profile and code points is shown by its profile, as libheif
//   reports it first.
// - Code points only in the coded picture (no 'colr' box) are not read: libheif 1.15 does
//   not give them; such a picture shows as sRGB.
// - A grey profile is taken to describe the picture's grey (libheif does not say whether the
//   picture is monochrome before decoding it).
// - The peak of PQ content is its maximum content light level, else its mastering display's
//   peak; without either, the tone map's assumed peak.
#include "colour/picture_colour.h"
#include "graphics/format_sniff.h"
#include "graphics/heif_items.h"
#include "graphics/library_graphics.h"

#include <libheif/heif.h>

#include <QThread>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace orbelin {
namespace {

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

void check(const heif_error& error) {
    if (error.code != heif_error_Ok)
        throw PictureError(error.message && *error.message ? error.message : "Invalid HEIF file");
}

// The primary picture's handle; the context must outlive it and data both.
struct Primary {
    std::unique_ptr<heif_context, ContextDeleter> context;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle;
};

Primary openPrimary(const QByteArray& data) {
    Primary p;
    p.context.reset(heif_context_alloc());
    if (!p.context) throw PictureError("Out of memory");
    heif_context_set_max_decoding_threads(p.context.get(), QThread::idealThreadCount());
    check(heif_context_read_from_memory_without_copy(p.context.get(), data.constData(),
                                                     std::size_t(data.size()), nullptr));
    heif_image_handle* handle = nullptr;
    check(heif_context_get_primary_image_handle(p.context.get(), &handle));
    p.handle.reset(handle);
    return p;
}

// libheif allocates a grid or an overlay at the size its own data give, whatever the picture's
// 'ispe' says.
void checkComposedSize(const Primary& p, const QByteArray& data) {
    CheckComposedSize(data, heif_image_handle_get_ispe_width(p.handle.get()),
                      heif_image_handle_get_ispe_height(p.handle.get()));
}

struct NclxDeleter {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

// Code points libheif read, freed here.
colour::PictureColour fromNclx(heif_color_profile_nclx* read) {
    if (!read) return colour::PictureColour::Srgb();
    const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(read);
    colour::Cicp cicp;
    cicp.primaries = int(nclx->color_primaries);
    cicp.transfer = int(nclx->transfer_characteristics);
    cicp.matrix = int(nclx->matrix_coefficients);
    cicp.fullRange = nclx->full_range_flag != 0;
    return colour::PictureColour::FromCicp(cicp);
}

// What the primary picture's 'colr' box says.
colour::PictureColour colourOf(const heif_image_handle* handle) {
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size > colour::kMaxProfileBytes)
            return colour::PictureColour::Ignored("profile too large");
        QByteArray icc(qsizetype(size), '\0');
        if (size == 0 ||
            heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return colour::PictureColour::Ignored("unreadable profile");
        // A monochrome picture comes as equal R, G and B, so either profile describes it.
        const bool greyProfile = icc.mid(16, 4) == "GRAY";
        return colour::PictureColour::FromIcc(icc, greyProfile ? colour::Space::Grey
                                                               : colour::Space::Rgb);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* read = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &read).code != heif_error_Ok)
            return colour::PictureColour::Srgb();
        return fromNclx(read);
    }
    default:
        return colour::PictureColour::Srgb();
    }
}

// PQ code points with the peak the decoded picture's metadata give.
colour::PictureColour withPeak(const colour::PictureColour& colour, const heif_image* image) {
    if (colour.kind() != colour::PictureColour::Kind::Cicp || colour.CodePoints().transfer != 16)
        return colour;
    double peak = 0;
    if (heif_image_has_content_light_level(image)) {
        heif_content_light_level level{};
        heif_image_get_content_light_level(image, &level);
        peak = level.max_content_light_level;
    }
    if (peak <= 0 && heif_image_has_mastering_display_colour_volume(image)) {
        heif_mastering_display_colour_volume volume{};
        heif_decoded_mastering_display_colour_volume decoded{};
        heif_image_get_mastering_display_colour_volume(image, &volume);
        if (heif_mastering_display_colour_volume_decode(&volume, &decoded).code == heif_error_Ok)
            peak = decoded.max_display_mastering_luminance;
    }
    if (!(peak > 0)) return colour;
    colour::Cicp cicp = colour.CodePoints();
    cicp.peak = peak;
    return colour::PictureColour::FromCicp(cicp);
}

// libheif's 16-bit little-endian samples of `bits` significant bits (RRGGBB or RRGGBBAA) as a
// 16-bit picture, scaled to the full 16 bits.
QImage widened(const heif_image* image, int width, int height, bool alpha) {
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    const int channels = alpha ? 4 : 3;
    if (!plane || bits < 9 || bits > 16 || stride < width * channels * 2)
        throw PictureError("HEIF output does not match its header");
    QImage out(width, height, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (out.isNull()) throw PictureError("Out of memory");
    // Every sample value's 16-bit one, looked up: a division per sample costs more than the
    // decode's colour conversion.
    const std::uint32_t top = (1u << bits) - 1;
    std::vector<quint16> scaled(std::size_t(top) + 1);
    for (std::uint32_t v = 0; v <= top; ++v)
        scaled[v] = quint16((v * 65535 + top / 2) / top);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = plane + std::ptrdiff_t(y) * stride;
        auto* to = reinterpret_cast<quint16*>(out.scanLine(y));
        for (int x = 0; x < width; ++x, to += 4, from += channels * 2) {
            for (int c = 0; c < channels; ++c)
                to[c] = scaled[std::min<std::uint32_t>(
                    std::uint32_t(from[2 * c]) | std::uint32_t(from[2 * c + 1]) << 8, top)];
            if (!alpha) to[3] = 65535;
        }
    }
    return out;
}

DecodedFrames decode(const QByteArray& data, const DecodeRequest& request) {
    const Primary p = openPrimary(data);
    const int width = heif_image_handle_get_width(p.handle.get());
    const int height = heif_image_handle_get_height(p.handle.get());
    CheckPictureSize(width, height);
    checkComposedSize(p, data);
    const bool alpha = heif_image_handle_has_alpha_channel(p.handle.get()) != 0;
    DecodedFrames result;
    result.colour = colourOf(p.handle.get());
    const bool wide = heif_image_handle_get_luma_bits_per_pixel(p.handle.get()) > 8 &&
                      WantsWidePixels(result.colour, request, QSize(width, height));
    const heif_chroma chroma =
        wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    check(heif_decode_image(p.handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get()));
    std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    result.colour = withPeak(result.colour, image.get());
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (w != width || h != height) throw PictureError("HEIF output does not match its header");
    if (wide) {
        result.frames.push_back(widened(image.get(), w, h, alpha));
        return result;
    }
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (!plane || stride % 4 != 0) throw PictureError("HEIF output does not match its header");
    // The picture owns libheif's pixels from here on.
    QImage out(
        plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
        [](void* pixels) { heif_image_release(static_cast<heif_image*>(pixels)); }, image.get());
    if (out.isNull()) throw PictureError("Out of memory");
    image.release();
    result.frames.push_back(std::move(out));
    return result;
}

} // namespace

void RaiseIsoMediaHeaderError(const PictureError& error, const QByteArray& data) {
    const auto sniffed = SniffPictureFormat(
        reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
    if (sniffed != "avif" && sniffed != "heic") throw WrongFormatError(error.what());
    // libheif reports a cut file by the box it then cannot find ("No 'meta' box").
    if (BoxesEndEarly(data))
        throw TruncatedPictureError(sniffed == "avif" ? "AVIF file ends early"
                                                      : "HEIF file ends early");
    throw; // the error being handled, as it was raised
}

HeifGraphic::HeifGraphic() : BackgroundGraphic(FittedDecoder(decode), {}) {}

PictureHeader HeifGraphic::ReadHeader(const QByteArray& data) {
    try {
        const Primary p = openPrimary(data);
        PictureHeader header;
        header.size = QSize(heif_image_handle_get_width(p.handle.get()),
                            heif_image_handle_get_height(p.handle.get()));
        CheckPictureSize(header.size.width(), header.size.height());
        checkComposedSize(p, data);
        const int bits = heif_image_handle_get_luma_bits_per_pixel(p.handle.get());
        header.bitsPerPixel =
            (bits > 0 ? bits : 8) * (heif_image_handle_has_alpha_channel(p.handle.get()) ? 4 : 3);
        header.colour = colourOf(p.handle.get());
        return header;
    } catch (const PictureError& e) {
        RaiseIsoMediaHeaderError(e, data);
    }
}

} // namespace orbelin
