// HEIC and other HEIF files through libheif (HEVC by libde265, AV1 by dav1d or aom), which
// applies the file's rotation, mirroring and cropping itself. The tiles of a grid picture
// (as phones store them) decode on as many threads as there are cores, and the decoded
// pixels are shown where libheif put them, never copied.
#include "graphics/format_sniff.h"
#include "graphics/heif_items.h"
#include "graphics/library_graphics.h"

#include <libheif/heif.h>

#include <QThread>

#include <memory>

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

DecodedFrames decode(const QByteArray& data) {
    const Primary p = openPrimary(data);
    const int width = heif_image_handle_get_width(p.handle.get());
    const int height = heif_image_handle_get_height(p.handle.get());
    CheckPictureSize(width, height);
    checkComposedSize(p, data);
    const bool alpha = heif_image_handle_has_alpha_channel(p.handle.get()) != 0;
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    check(heif_decode_image(p.handle.get(), &decoded, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get()));
    std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || w != width || h != height || stride % 4 != 0)
        throw PictureError("HEIF output does not match its header");
    // The picture owns libheif's pixels from here on.
    QImage out(
        plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
        [](void* pixels) { heif_image_release(static_cast<heif_image*>(pixels)); }, image.get());
    if (out.isNull()) throw PictureError("Out of memory");
    image.release();
    DecodedFrames result;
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

HeifGraphic::HeifGraphic() : BackgroundGraphic(decode, {}) {}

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
        return header;
    } catch (const PictureError& e) {
        RaiseIsoMediaHeaderError(e, data);
    }
}

} // namespace orbelin
