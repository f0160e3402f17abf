// AVIF through libavif (AV1 by dav1d): stills, image sequences, alpha stored premultiplied
// or not, and layered pictures, of which libavif decodes the best layer of the operating
// point the file chooses. libavif leaves the file's crop, turn and mirror to its caller;
// they are applied here in the order MIAF gives: crop, then turn, then mirror.
//
// libheif reads AVIF too, but shows 10- and 12-bit monochrome pictures as full range when
// they say limited, plays no sequence and shows premultiplied colours as if they were
// not; it stays for HEIC.
//
// A still drawn smaller than it is (and not cropped) is turned into colours a band of rows at
// a time, straight into the area shrinker, so its full-size colours are never held.
//
// The colours are what the file's 'colr' says as libavif reads it: an ICC profile, else code
// points (nclx). An HDR still of more than 8 bits is turned into 16-bit colours when
// converted, so its tone map sees every bit; libavif 0.11 reads no content light level, so
// PQ content is tone-mapped for the assumed peak.
//
// Choices of our own:
// - A clean aperture that is not whole pixels inside the picture is ignored: the whole
//   picture shows.
// - A sequence plays forever (libavif gives no loop count); a frame's delay is its duration
//   in the track.
// - A sequence is counted before any frame decodes: a short one is decoded whole, a long or
//   large one plays as it decodes and one too large shows its first frame, as
//   background_graphic.h says; a frame that fails after the first ends the animation there.
#include "colour/picture_colour.h"
#include "graphics/area_shrink.h"
#include "graphics/heif_items.h"
#include "graphics/library_graphics.h"
#include "graphics/orientation.h"

#include <QThread>

#include <avif/avif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace orbelin {
namespace {

struct DecoderDeleter {
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
using DecoderPtr = std::unique_ptr<avifDecoder, DecoderDeleter>;

void check(avifResult result, const avifDecoder& decoder) {
    if (result == AVIF_RESULT_OK) return;
    const char* detail = decoder.diag.error;
    throw PictureError(detail && *detail ? std::string(avifResultToString(result)) + ": " + detail
                                         : std::string(avifResultToString(result)));
}

// A decoder that has parsed data's boxes; data must outlive it.
DecoderPtr parse(const QByteArray& data) {
    DecoderPtr decoder(avifDecoderCreate());
    if (!decoder) throw PictureError("Out of memory");
    // Files that bend the container's rules (no pixi, an odd crop) still show, as browsers
    // show them; the pixel limit is lowered to ours, never raised.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    decoder->imageSizeLimit = std::min<uint32_t>(decoder->imageSizeLimit, kMaxPicturePixels);
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    decoder->maxThreads = QThread::idealThreadCount();
    check(avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t*>(data.constData()),
                                 std::size_t(data.size())),
          *decoder);
    check(avifDecoderParse(decoder.get()), *decoder);
    // A grid is composed at the size its own data give, whatever its 'ispe' says.
    CheckComposedSize(data, decoder->image->width, decoder->image->height);
    return decoder;
}

// The clean aperture as a rectangle of whole pixels of a width x height picture; the whole
// picture when there is none or it is not one (ISO/IEC 14496-12: its centre lies
// horizOff, vertOff from the picture's).
QRect cropOf(const avifImage& image) {
    const QRect whole(0, 0, int(image.width), int(image.height));
    if (!(image.transformFlags & AVIF_TRANSFORM_CLAP)) return whole;
    const avifCleanApertureBox& c = image.clap;
    if (c.widthD == 0 || c.heightD == 0 || c.horizOffD == 0 || c.vertOffD == 0) return whole;
    if (c.widthN % c.widthD != 0 || c.heightN % c.heightD != 0) return whole;
    const std::int64_t width = c.widthN / c.widthD, height = c.heightN / c.heightD;
    if (width < 1 || height < 1 || width > whole.width() || height > whole.height()) return whole;
    // left = (W - width) / 2 + horizOffN / horizOffD, in units of 1 / (2 horizOffD).
    const std::int64_t leftTwice = (whole.width() - width) * std::int64_t(c.horizOffD) +
                                   2 * std::int64_t(std::int32_t(c.horizOffN));
    const std::int64_t topTwice = (whole.height() - height) * std::int64_t(c.vertOffD) +
                                  2 * std::int64_t(std::int32_t(c.vertOffN));
    const std::int64_t leftUnit = 2 * std::int64_t(c.horizOffD);
    const std::int64_t topUnit = 2 * std::int64_t(c.vertOffD);
    if (leftTwice % leftUnit != 0 || topTwice % topUnit != 0) return whole;
    const std::int64_t left = leftTwice / leftUnit, top = topTwice / topUnit;
    if (left < 0 || top < 0 || left + width > whole.width() || top + height > whole.height())
        return whole;
    return QRect(int(left), int(top), int(width), int(height));
}

// The EXIF orientation of turning by irot (quarter turns anticlockwise), then mirroring by
// imir (mode 0: top and bottom exchanged; 1: left and right).
int orientationOf(const avifImage& image) {
    const int quarters = (image.transformFlags & AVIF_TRANSFORM_IROT) ? image.irot.angle & 3 : 0;
    if (!(image.transformFlags & AVIF_TRANSFORM_IMIR)) {
        static constexpr int turned[4] = {1, 8, 3, 6};
        return turned[quarters];
    }
    static constexpr int leftRight[4] = {2, 7, 4, 5};
    static constexpr int topBottom[4] = {4, 5, 2, 7};
    return (image.imir.mode & 1) ? leftRight[quarters] : topBottom[quarters];
}

QSize shownSize(const avifImage& image) {
    return orientation::UprightSize(cropOf(image).size(), orientationOf(image));
}

// What the image's 'colr' says: a profile, else code points.
colour::PictureColour colourOf(const avifImage& image) {
    if (image.icc.size > 0) {
        if (image.icc.size > colour::kMaxProfileBytes)
            return colour::PictureColour::Ignored("profile too large");
        const QByteArray icc(reinterpret_cast<const char*>(image.icc.data),
                             qsizetype(image.icc.size));
        // Grey pixels come as equal R, G and B: an RGB profile describes them as well.
        const bool greyProfile = icc.size() >= 20 && icc.mid(16, 4) == "GRAY";
        return colour::PictureColour::FromIcc(
            icc, image.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 && greyProfile ? colour::Space::Grey
                                                                            : colour::Space::Rgb);
    }
    colour::Cicp cicp;
    cicp.primaries = int(image.colorPrimaries);
    cicp.transfer = int(image.transferCharacteristics);
    cicp.matrix = int(image.matrixCoefficients);
    cicp.fullRange = image.yuvRange == AVIF_RANGE_FULL;
    return colour::PictureColour::FromCicp(cicp);
}

// The current image as 8-bit RGBA (RGBX without alpha), or with wide as 16-bit (RGBA64,
// RGBX64), straight alpha: libavif divides a premultiplied picture's colours by their alpha.
// Cropped, turned and mirrored.
QImage toRgb(const avifDecoder& decoder, bool wide = false) {
    const avifImage& yuv = *decoder.image;
    CheckPictureSize(yuv.width, yuv.height);
    const bool alpha = yuv.alphaPlane != nullptr;
    QImage out(int(yuv.width), int(yuv.height),
               wide    ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
               : alpha ? QImage::Format_RGBA8888
                       : QImage::Format_RGBX8888);
    if (out.isNull()) throw PictureError("Out of memory");
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &yuv);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = wide ? 16 : 8;
    rgb.alphaPremultiplied = AVIF_FALSE;
    rgb.pixels = out.bits();
    rgb.rowBytes = uint32_t(out.bytesPerLine());
    // libyuv is fast for 8-bit colour, but its 8-bit monochrome path ignores a limited range
    // and its deeper paths round coarsely (by 3) and upsample 12-bit 4:2:0 chroma by nearest
    // neighbour; libavif's own conversion does all of these as the standards say.
    rgb.avoidLibYUV =
        yuv.depth > 8 || yuv.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? AVIF_TRUE : AVIF_FALSE;
    const avifResult result = avifImageYUVToRGB(&yuv, &rgb);
    if (result != AVIF_RESULT_OK) throw PictureError(avifResultToString(result));
    const QRect crop = cropOf(yuv);
    if (crop != out.rect()) out = out.copy(crop);
    const int turn = orientationOf(yuv);
    if (turn != orientation::kUpright) out = orientation::UprightImage(out, turn);
    if (out.isNull()) throw PictureError("Out of memory");
    return out;
}

int delayMs(const avifDecoder& decoder) {
    const double ms = decoder.imageTiming.duration * 1000.0;
    return std::isfinite(ms) ? int(std::clamp(std::lround(ms), 0L, 65535L * 10)) : 0;
}

struct ImageDeleter {
    void operator()(avifImage* i) const { avifImageDestroy(i); }
};

// The current image shrunk to target (upright), converted a band of rows at a time; its
// crop must be the whole picture. Each band is converted with two rows more on either side,
// so chroma upsampled across its edges comes out as in a conversion of the whole.
QImage shrunkRgb(const avifDecoder& decoder, QSize target) {
    const avifImage& yuv = *decoder.image;
    CheckPictureSize(yuv.width, yuv.height);
    const int turn = orientationOf(yuv);
    const QSize stored(int(yuv.width), int(yuv.height));
    const bool alpha = yuv.alphaPlane != nullptr;
    AreaShrinker shrinker(stored, orientation::UprightSize(target, orientation::Inverse(turn)),
                          alpha);
    constexpr int kBandRows = 64; // even, as subsampled chroma needs
    constexpr int kContext = 2;
    std::vector<QRgb> band(std::size_t(stored.width()) * (kBandRows + 2 * kContext));
    const std::unique_ptr<avifImage, ImageDeleter> view(avifImageCreateEmpty());
    if (!view) throw PictureError("Out of memory");
    for (int y = 0; y < stored.height(); y += kBandRows) {
        const int rows = std::min(kBandRows, stored.height() - y);
        const int top = std::max(0, y - kContext);
        const int bottom = std::min(stored.height(), y + rows + kContext);
        const avifCropRect rect{0, uint32_t(top), uint32_t(stored.width()), uint32_t(bottom - top)};
        avifResult result = avifImageSetViewRect(view.get(), &yuv, &rect);
        if (result != AVIF_RESULT_OK) throw PictureError(avifResultToString(result));
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, view.get());
        // QRgb words, premultiplied as the shrinker averages them.
        rgb.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_ARGB;
        rgb.depth = 8;
        rgb.alphaPremultiplied = AVIF_TRUE;
        rgb.pixels = reinterpret_cast<uint8_t*>(band.data());
        rgb.rowBytes = uint32_t(stored.width()) * 4;
        rgb.avoidLibYUV =
            yuv.depth > 8 || yuv.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? AVIF_TRUE : AVIF_FALSE;
        result = avifImageYUVToRGB(view.get(), &rgb);
        if (result != AVIF_RESULT_OK) throw PictureError(avifResultToString(result));
        for (int i = 0; i < rows; ++i)
            shrinker.addRow(y + i,
                            band.data() + std::size_t(y - top + i) * std::size_t(stored.width()));
    }
    QImage out = shrinker.take();
    if (turn != orientation::kUpright) out = orientation::UprightImage(out, turn);
    if (out.isNull()) throw PictureError("Out of memory");
    return out;
}

// The frames of a sequence, one at a time.
class AvifFrames : public FrameSource {
public:
    explicit AvifFrames(const QByteArray& data) : data_(data), decoder_(parse(data_)) {
        shown_ = shownSize(*decoder_->image);
    }
    bool Next(QImage* frame, int* delay) override {
        const avifResult next = avifDecoderNextImage(decoder_.get());
        if (next == AVIF_RESULT_NO_IMAGES_REMAINING) return false;
        check(next, *decoder_);
        *frame = toRgb(*decoder_);
        if (frame->size() != shown_) throw PictureError("AVIF picture does not match its header");
        *delay = delayMs(*decoder_);
        return true;
    }
    void Rewind() override { check(avifDecoderReset(decoder_.get()), *decoder_); }

private:
    QByteArray data_; // the decoder reads it in place
    DecoderPtr decoder_;
    QSize shown_;
};

DecodedFrames decode(const QByteArray& data, const DecodeRequest& request) {
    const DecoderPtr decoder = parse(data);
    const QSize shown = shownSize(*decoder->image); // what the header said
    DecodedFrames result;
    result.colour = colourOf(*decoder->image);
    // An HDR still whole at 16 bits; the shrink keeps them.
    if (decoder->imageCount == 1 && decoder->image->depth > 8 &&
        WantsWidePixels(result.colour, request, shown)) {
        check(avifDecoderNextImage(decoder.get()), *decoder);
        QImage frame = toRgb(*decoder, true);
        if (frame.size() != shown) throw PictureError("AVIF picture does not match its header");
        result.frames.push_back(std::move(frame));
        return result;
    }
    const QSize target = request.target.isEmpty() ? shown : request.target.boundedTo(shown);
    if (decoder->imageCount == 1 && target != shown &&
        cropOf(*decoder->image).size() ==
            QSize(int(decoder->image->width), int(decoder->image->height))) {
        check(avifDecoderNextImage(decoder.get()), *decoder);
        if (shownSize(*decoder->image) != shown)
            throw PictureError("AVIF picture does not match its header");
        result.frames.push_back(shrunkRgb(*decoder, target));
        return result;
    }
    // A long sequence, or a large one, is counted before any frame is decoded.
    const qint64 frameBytes = qint64(shown.width()) * shown.height() * 4;
    const int count = decoder->imageCount;
    if (count > kMaxHeldFrames || (count > 1 && frameBytes * count > kMaxAnimationBytes)) {
        auto frames = std::make_shared<AvifFrames>(data);
        QImage frame;
        int delay = 0;
        if (!frames->Next(&frame, &delay)) throw PictureError("AVIF sequence has no frames");
        result.frames.push_back(std::move(frame));
        result.delaysMs.push_back(delay);
        result.frameCount = count;
        if (frameBytes * kFramesHeldPlaying <= kMaxAnimationBytes)
            result.more = std::move(frames);
        else
            result.note = kAnimationTooLarge;
        return result;
    }
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const avifResult next = avifDecoderNextImage(decoder.get());
        if (next != AVIF_RESULT_OK && i > 0) break; // a damaged later frame ends the animation
        check(next, *decoder);
        QImage frame = toRgb(*decoder);
        if (frame.size() != shown) {
            if (i == 0) throw PictureError("AVIF picture does not match its header");
            break;
        }
        bytes += frame.sizeInBytes();
        if (bytes > kMaxAnimationBytes) {
            result.frames.resize(1);
            result.delaysMs.resize(1);
            break;
        }
        result.delaysMs.push_back(delayMs(*decoder));
        result.frames.push_back(std::move(frame));
    }
    return result;
}

} // namespace

AvifGraphic::AvifGraphic(FrameTimerFactory timers)
    : BackgroundGraphic(FittedDecoder(decode), std::move(timers)) {}

PictureHeader AvifGraphic::ReadHeader(const QByteArray& data) {
    try {
        const DecoderPtr decoder = parse(data);
        const avifImage& image = *decoder->image;
        CheckPictureSize(image.width, image.height);
        PictureHeader header;
        header.size = shownSize(image);
        const int channels = image.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3;
        header.bitsPerPixel = int(image.depth) * (channels + (decoder->alphaPresent ? 1 : 0));
        header.colour = colourOf(image);
        return header;
    } catch (const PictureError& e) {
        RaiseIsoMediaHeaderError(e, data);
    }
}

} // namespace orbelin
