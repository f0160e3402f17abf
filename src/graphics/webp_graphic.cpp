// WebP through libwebp. A still drawn smaller is decoded at that size by libwebp's own
// scaling, which averages the pixels each output pixel covers, so the full picture is never
// held. An animation goes through libwebpdemux's frame decoder, which composes each frame on
// the canvas as the file says (blending, disposal); its frames are kept at full size.
//
// Choices of our own:
// - The canvas is checked against our pixel limit before libwebp allocates it.
// - A frame that fails after the first, or past kMaxSequenceFrames, ends the animation there.
// - An ICCP chunk is the picture's profile; its frames are converted after the decode.
#include "graphics/format_sniff.h"
#include "graphics/library_graphics.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace orbelin {
namespace {

// Tiny frames never reach the byte limit; decoding millions of them would hang the worker.
constexpr int kMaxSequenceFrames = 10000;

constexpr bool kLittleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
// libwebp's byte orders that are QRgb words in memory: premultiplied, and alpha 255 without.
constexpr WEBP_CSP_MODE kPremultiplied = kLittleEndian ? MODE_bgrA : MODE_Argb;
constexpr WEBP_CSP_MODE kOpaque = kLittleEndian ? MODE_BGRA : MODE_ARGB;

const uint8_t* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
}

[[noreturn]] void fail(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        throw PictureError("Out of memory");
    case VP8_STATUS_NOT_ENOUGH_DATA:
        throw TruncatedPictureError("WebP file ends early");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        throw PictureError("Unsupported WebP feature");
    default:
        throw PictureError("Invalid WebP file");
    }
}

// The file's features, its canvas checked against our limit.
WebPBitstreamFeatures featuresOf(const QByteArray& data) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status =
        WebPGetFeatures(bytesOf(data), std::size_t(data.size()), &features);
    if (status != VP8_STATUS_OK) fail(status);
    CheckPictureSize(features.width, features.height);
    return features;
}

QImage decodeStill(const QByteArray& data, QSize target) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw PictureError("WebP decoder could not start");
    const VP8StatusCode features =
        WebPGetFeatures(bytesOf(data), std::size_t(data.size()), &config.input);
    if (features != VP8_STATUS_OK) fail(features);
    const QSize full(config.input.width, config.input.height);
    CheckPictureSize(full.width(), full.height());
    target = target.isEmpty() ? full : target.boundedTo(full);
    const bool alpha = config.input.has_alpha != 0;
    QImage out(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull()) throw PictureError("Out of memory");
    config.output.colorspace = alpha ? kPremultiplied : kOpaque;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.bits();
    config.output.u.RGBA.stride = int(out.bytesPerLine());
    config.output.u.RGBA.size = std::size_t(out.sizeInBytes());
    if (target != full) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    config.options.use_threads = 1;
    const VP8StatusCode status = WebPDecode(bytesOf(data), std::size_t(data.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) fail(status);
    return out;
}

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

DecodedFrames decodeAnimation(const QByteArray& data) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw PictureError("WebP decoder could not start");
    options.color_mode = kPremultiplied;
    options.use_threads = 1;
    const WebPData webp{bytesOf(data), std::size_t(data.size())};
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
        WebPAnimDecoderNew(&webp, &options));
    if (!decoder) throw PictureError("Invalid WebP animation");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) throw PictureError("Invalid WebP animation");
    const QSize canvas(int(info.canvas_width), int(info.canvas_height));
    CheckPictureSize(canvas.width(), canvas.height());
    DecodedFrames result;
    result.loopCount = int(info.loop_count); // plays; 0: forever
    qint64 bytes = 0;
    int shownUntil = 0;
    const int count = std::min(int(info.frame_count), kMaxSequenceFrames);
    for (int i = 0; i < count && WebPAnimDecoderHasMoreFrames(decoder.get()); ++i) {
        uint8_t* pixels = nullptr;
        int timestamp = 0; // when the frame ends, in ms from the start
        if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
            if (i == 0) throw PictureError("Invalid WebP animation");
            break;
        }
        QImage frame(canvas, QImage::Format_ARGB32_Premultiplied);
        if (frame.isNull()) throw PictureError("Out of memory");
        const std::size_t rowBytes = std::size_t(canvas.width()) * 4;
        for (int y = 0; y < canvas.height(); ++y)
            std::memcpy(frame.scanLine(y), pixels + std::size_t(y) * rowBytes, rowBytes);
        bytes += frame.sizeInBytes();
        if (bytes > kMaxAnimationBytes && !result.frames.empty()) {
            result.frames.resize(1);
            result.delaysMs.resize(1);
            break;
        }
        result.delaysMs.push_back(std::max(0, timestamp - shownUntil));
        shownUntil = timestamp;
        result.frames.push_back(std::move(frame));
    }
    if (result.frames.empty()) throw PictureError("WebP animation has no frames");
    return result;
}

colour::PictureColour colourOf(const QByteArray& data) {
    const WebPData whole{bytesOf(data), std::size_t(data.size())};
    WebPDemuxer* demux = WebPDemux(&whole);
    if (!demux) return {};
    colour::PictureColour colour;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) &&
        WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        try {
            colour = colour::PictureColour::FromIcc(QByteArray(
                reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size)));
        } catch (...) {
            colour = colour::PictureColour::Ignored("out of memory");
        }
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return colour;
}

DecodedFrames decode(const QByteArray& data, const DecodeRequest& request) {
    DecodedFrames result;
    if (featuresOf(data).has_animation) {
        result = decodeAnimation(data);
    } else {
        result.frames.push_back(decodeStill(data, request.target));
    }
    result.colour = colourOf(data);
    return result;
}

} // namespace

WebpGraphic::WebpGraphic(FrameTimerFactory timers)
    : BackgroundGraphic(FittedDecoder(decode), std::move(timers)) {}

PictureHeader WebpGraphic::ReadHeader(const QByteArray& data) {
    const auto sniffed = SniffPictureFormat(bytesOf(data), std::size_t(data.size()));
    if (sniffed != "webp") throw WrongFormatError("Not a WebP file");
    const WebPBitstreamFeatures features = featuresOf(data);
    PictureHeader header;
    header.size = QSize(features.width, features.height);
    header.bitsPerPixel = features.has_alpha ? 32 : 24;
    header.colour = colourOf(data);
    return header;
}

} // namespace orbelin
