// WebP through libwebp. A still drawn smaller is decoded at that size by libwebp's own
// scaling, which averages the pixels each output pixel covers, so the full picture is never
// held. An animation's frames are decoded by libwebp one at a time and composed on the canvas
// here, as the format says (blending, disposal to transparent), walking the file's chunks in
// place: libwebpdemux finds each frame from the start of its list, so stepping through N
// frames with it costs N²/2, and it holds a record for every frame.
//
// Choices of our own:
// - The canvas and the frame count are read before any frame is decoded, the canvas checked
//   against our pixel limit and its frames against kMaxAnimationBytes as
//   background_graphic.h says: a small animation is decoded whole, a long one as it plays,
//   one too large shows its first frame.
// - A frame that fails after the first ends the animation there.
// - An ICCP chunk is the picture's profile; its frames are converted after the decode.
#include "graphics/format_sniff.h"
#include "graphics/library_graphics.h"

#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace orbelin {
namespace {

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

std::uint32_t le24(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
}

std::uint32_t le32(const unsigned char* p) {
    return le24(p) | std::uint32_t(p[3]) << 24;
}

constexpr qsizetype kRiffHeaderBytes = 12;
constexpr qsizetype kChunkHeaderBytes = 8;
constexpr qsizetype kFrameHeaderBytes = 16; // an ANMF chunk's, before the frame's own chunks

// The chunks of a RIFF file, walked in place.
class Chunks {
public:
    explicit Chunks(const QByteArray& data)
        : bytes_(bytesOf(data)),
          end_(data.size() < kRiffHeaderBytes
                   ? 0
                   : std::min<qint64>(data.size(), qint64(le32(bytes_ + 4)) + kChunkHeaderBytes)),
          at_(kRiffHeaderBytes) {}

    struct Chunk {
        const unsigned char* kind = nullptr;
        const unsigned char* payload = nullptr;
        qsizetype size = 0;
        bool is(const char* k) const { return std::memcmp(kind, k, 4) == 0; }
    };

    // The next chunk; false at the end, or at a chunk the data cut short (truncated()).
    bool Next(Chunk* chunk) {
        if (at_ + kChunkHeaderBytes > end_) {
            truncated_ = at_ < end_;
            return false;
        }
        const qint64 size = le32(bytes_ + at_ + 4);
        if (size > end_ - at_ - kChunkHeaderBytes) {
            truncated_ = true;
            return false;
        }
        chunk->kind = bytes_ + at_;
        chunk->payload = bytes_ + at_ + kChunkHeaderBytes;
        chunk->size = qsizetype(size);
        at_ += kChunkHeaderBytes + size + (size & 1);
        return true;
    }
    bool truncated() const { return truncated_; }
    void Rewind() {
        at_ = kRiffHeaderBytes;
        truncated_ = false;
    }

private:
    const unsigned char* bytes_;
    qint64 end_;
    qint64 at_;
    bool truncated_ = false;
};

// What an animated file says before any frame is decoded.
struct Animation {
    QSize canvas;
    int loopCount = 0;
    int frameCount = 0;
};

Animation animationOf(const QByteArray& data) {
    Animation animation;
    Chunks chunks(data);
    Chunks::Chunk chunk;
    if (!chunks.Next(&chunk) || !chunk.is("VP8X") || chunk.size < 10)
        throw PictureError("Invalid WebP animation");
    animation.canvas = QSize(int(le24(chunk.payload + 4)) + 1, int(le24(chunk.payload + 7)) + 1);
    CheckPictureSize(animation.canvas.width(), animation.canvas.height());
    while (chunks.Next(&chunk)) {
        if (chunk.is("ANIM") && chunk.size >= 6)
            animation.loopCount = chunk.payload[4] | chunk.payload[5] << 8;
        if (chunk.is("ANMF") && animation.frameCount < INT_MAX) ++animation.frameCount;
    }
    if (animation.frameCount == 0 && chunks.truncated())
        throw TruncatedPictureError("WebP file ends early");
    if (animation.frameCount == 0) throw PictureError("WebP animation has no frames");
    return animation;
}

// Composes the frames of an animation on its canvas, one at a time.
class WebpFrames : public FrameSource {
public:
    WebpFrames(QByteArray data, const Animation& animation)
        : data_(std::move(data)), canvas_(animation.canvas), chunks_(data_) {}

    bool Next(QImage* frame, int* delayMs) override {
        Chunks::Chunk chunk;
        do {
            if (!chunks_.Next(&chunk)) return false;
        } while (!chunk.is("ANMF"));
        if (chunk.size < kFrameHeaderBytes)
            throw PictureError("Invalid WebP animation: a frame's header is short");
        const unsigned char* h = chunk.payload;
        const QRect rect(int(le24(h)) * 2, int(le24(h + 3)) * 2, int(le24(h + 6)) + 1,
                         int(le24(h + 9)) + 1);
        if (!QRect(QPoint(0, 0), canvas_).contains(rect))
            throw PictureError("Invalid WebP animation: a frame lies outside its canvas");
        const bool dispose = (h[15] & 1) != 0;
        const bool blend = (h[15] & 2) == 0;
        QImage pixels = DecodeFrame(h + kFrameHeaderBytes,
                                    std::size_t(chunk.size - kFrameHeaderBytes), rect.size());
        if (composed_.isNull() && rect.size() == canvas_) {
            composed_ = std::move(pixels); // on a transparent canvas, blending is copying
        } else {
            if (composed_.isNull()) {
                composed_ = QImage(canvas_, QImage::Format_ARGB32_Premultiplied);
                if (composed_.isNull()) throw PictureError("Out of memory");
                composed_.fill(Qt::transparent);
            }
            if (!disposed_.isEmpty()) Clear(disposed_);
            Compose(pixels, rect.topLeft(), blend);
        }
        disposed_ = dispose ? rect : QRect();
        *frame = composed_; // shared: composing the next frame copies it first
        *delayMs = int(le24(h + 12));
        return true;
    }

    void Rewind() override {
        chunks_.Rewind();
        composed_ = QImage();
        disposed_ = QRect();
    }

private:
    static QImage DecodeFrame(const unsigned char* bytes, std::size_t size, QSize expected) {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) throw PictureError("WebP decoder could not start");
        const VP8StatusCode features = WebPGetFeatures(bytes, size, &config.input);
        if (features != VP8_STATUS_OK) fail(features);
        if (config.input.has_animation ||
            QSize(config.input.width, config.input.height) != expected)
            throw PictureError("Invalid WebP animation: a frame is not the size it says");
        QImage out(expected, QImage::Format_ARGB32_Premultiplied);
        if (out.isNull()) throw PictureError("Out of memory");
        config.output.colorspace = kPremultiplied;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = out.bits();
        config.output.u.RGBA.stride = int(out.bytesPerLine());
        config.output.u.RGBA.size = std::size_t(out.sizeInBytes());
        const VP8StatusCode status = WebPDecode(bytes, size, &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) fail(status);
        return out;
    }

    void Clear(const QRect& rect) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            std::memset(composed_.scanLine(y) + std::size_t(rect.left()) * 4, 0,
                        std::size_t(rect.width()) * 4);
    }

    // Premultiplied source over the canvas, or in its place.
    void Compose(const QImage& pixels, QPoint at, bool blend) {
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(composed_.scanLine(at.y() + y)) + at.x();
            if (!blend) {
                std::memcpy(dst, src, std::size_t(pixels.width()) * 4);
                continue;
            }
            for (int x = 0; x < pixels.width(); ++x) {
                const QRgb s = src[x];
                const uint keep = 255 - qAlpha(s);
                if (keep == 0) {
                    dst[x] = s;
                } else if (keep < 255) {
                    const QRgb d = dst[x];
                    const auto mix = [keep](uint sc, uint dc) {
                        return sc + (dc * keep + 127) / 255;
                    };
                    dst[x] = qRgba(int(mix(uint(qRed(s)), uint(qRed(d)))),
                                   int(mix(uint(qGreen(s)), uint(qGreen(d)))),
                                   int(mix(uint(qBlue(s)), uint(qBlue(d)))),
                                   int(mix(uint(qAlpha(s)), uint(qAlpha(d)))));
                }
            }
        }
    }

    QByteArray data_;
    QSize canvas_;
    Chunks chunks_;
    QImage composed_;
    QRect disposed_; // cleared before the next frame is composed
};

DecodedFrames decodeAnimation(const QByteArray& data) {
    const Animation animation = animationOf(data);
    auto frames = std::make_shared<WebpFrames>(data, animation);
    DecodedFrames result;
    result.loopCount = animation.loopCount;
    QImage frame;
    int delayMs = 0;
    if (!frames->Next(&frame, &delayMs)) throw PictureError("WebP animation has no frames");
    result.frames.push_back(std::move(frame));
    result.delaysMs.push_back(delayMs);
    const qint64 frameBytes = qint64(animation.canvas.width()) * animation.canvas.height() * 4;
    if (animation.frameCount <= kMaxHeldFrames &&
        frameBytes * animation.frameCount <= kMaxAnimationBytes) {
        try {
            while (frames->Next(&frame, &delayMs)) {
                result.frames.push_back(std::move(frame));
                result.delaysMs.push_back(delayMs);
            }
        } catch (const PictureError&) {
            // the animation ends at the frame before
        }
        return result;
    }
    result.frameCount = animation.frameCount;
    if (frameBytes * kFramesHeldPlaying <= kMaxAnimationBytes)
        result.more = std::move(frames);
    else
        result.note = kAnimationTooLarge;
    return result;
}

colour::PictureColour colourOf(const QByteArray& data) {
    // The ICCP chunk comes before the picture's own chunks: the walk stops at the first of
    // those, so a long animation's frames are never walked for it.
    Chunks chunks(data);
    Chunks::Chunk chunk;
    while (chunks.Next(&chunk)) {
        if (chunk.is("ICCP"))
            return colour::PictureColour::FromIcc(
                QByteArray(reinterpret_cast<const char*>(chunk.payload), chunk.size));
        if (chunk.is("ANIM") || chunk.is("ANMF") || chunk.is("ALPH") || chunk.is("VP8 ") ||
            chunk.is("VP8L"))
            break;
    }
    return colour::PictureColour::Srgb();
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
