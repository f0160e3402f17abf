// JPEG XL through libjxl's decoder, which turns the picture upright itself; the pixels
// decode on as many threads as there are cores. The colours are those libjxl says its output
// pixels have (its colour encoding for the pixel data): code points when it names them, else
// an ICC profile, converted to the screen as every library picture is.
//
// Choices of our own:
// - A picture libjxl keeps in XYB is asked for in its original colour encoding when the
//   file names one (linear light given sRGB's curve, as 8 bits in linear light band), and in
//   Display P3 with sRGB's curve when the original is an ICC profile: libjxl's own choice
//   there, linear sRGB, bands at 8 bits and clips wider colours, and P3 holds what most
//   pictures' profiles hold.
// - PQ content's peak is the file's intensity target.
#include "colour/picture_colour.h"
#include "graphics/format_sniff.h"
#include "graphics/library_graphics.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <QThread>

#include <string>

namespace orbelin {
namespace {

constexpr JxlPixelFormat kRgba = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

struct Info {
    QSize size; // upright
    int orientation = 1;
    int bitsPerPixel = 24;
    colour::PictureColour colour;
};

// An XYB picture's output: its original encoding when the file names one, else Display P3.
void preferOutput(JxlDecoder* dec, bool grey) {
    JxlColorEncoding wanted{};
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                           &wanted) == JXL_DEC_SUCCESS) {
        if (wanted.transfer_function == JXL_TRANSFER_FUNCTION_LINEAR)
            wanted.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    } else {
        wanted.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
        wanted.white_point = JXL_WHITE_POINT_D65;
        wanted.primaries = grey ? JXL_PRIMARIES_SRGB : JXL_PRIMARIES_P3;
        wanted.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
        wanted.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    }
    // A preference libjxl refuses leaves its own choice, which the colours then follow.
    JxlDecoderSetPreferredColorProfile(dec, &wanted);
}

// The H.273 code points of an encoding libjxl names, if they are ones we show.
bool codePointsOf(const JxlColorEncoding& e, double peak, colour::Cicp* cicp) {
    if (e.color_space != JXL_COLOR_SPACE_RGB && e.color_space != JXL_COLOR_SPACE_GRAY) return false;
    if (e.white_point != JXL_WHITE_POINT_D65) return false;
    int primaries = 1; // grey is expanded to equal R, G and B: any primaries say the same
    if (e.color_space == JXL_COLOR_SPACE_RGB) {
        switch (e.primaries) {
        case JXL_PRIMARIES_SRGB:
            break;
        case JXL_PRIMARIES_2100:
            primaries = 9;
            break;
        case JXL_PRIMARIES_P3:
            primaries = 12; // with D65: Display P3
            break;
        default:
            return false;
        }
    }
    switch (e.transfer_function) {
    case JXL_TRANSFER_FUNCTION_709:
    case JXL_TRANSFER_FUNCTION_LINEAR:
    case JXL_TRANSFER_FUNCTION_SRGB:
    case JXL_TRANSFER_FUNCTION_PQ:
    case JXL_TRANSFER_FUNCTION_HLG:
        break;
    default:
        return false;
    }
    cicp->primaries = primaries;
    cicp->transfer = int(e.transfer_function);
    cicp->matrix = 0;
    cicp->fullRange = true;
    cicp->peak = cicp->transfer == 16 ? peak : 0;
    return true;
}

// What the pixels libjxl gives mean.
colour::PictureColour colourOfOutput(JxlDecoder* dec, const JxlBasicInfo& basic) {
    const bool grey = basic.num_color_channels == 1;
    JxlColorEncoding encoding{};
    colour::Cicp cicp;
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        codePointsOf(encoding, basic.intensity_target, &cicp))
        return colour::PictureColour::FromCicp(cicp);
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0)
        return colour::PictureColour::Ignored("no colour profile for the decoded pixels");
    if (size > colour::kMaxProfileBytes) return colour::PictureColour::Ignored("profile too large");
    QByteArray icc(qsizetype(size), '\0');
    if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t*>(icc.data()),
                                       size) != JXL_DEC_SUCCESS)
        return colour::PictureColour::Ignored("unreadable profile");
    return colour::PictureColour::FromIcc(icc, grey ? colour::Space::Grey : colour::Space::Rgb);
}

Info infoOf(const JxlBasicInfo& basic) {
    Info info;
    info.orientation = int(basic.orientation);
    if (info.orientation < 1 || info.orientation > 8) info.orientation = 1;
    const QSize stored(int(std::min<uint32_t>(basic.xsize, 1u << 30)),
                       int(std::min<uint32_t>(basic.ysize, 1u << 30)));
    info.size = info.orientation >= 5 ? stored.transposed() : stored;
    info.bitsPerPixel =
        int(basic.bits_per_sample) * (basic.num_color_channels + (basic.alpha_bits ? 1 : 0));
    return info;
}

// Reads until the basic information, or with `pixels` until the first frame is in it.
Info run(const QByteArray& data, QImage* pixels) {
    // The pixels decode on every core; the header needs no threads.
    JxlThreadParallelRunnerPtr runner;
    if (pixels) {
        runner = JxlThreadParallelRunnerMake(nullptr, std::size_t(QThread::idealThreadCount()));
        if (!runner) throw PictureError("Out of memory");
    }
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder) throw PictureError("Out of memory");
    JxlDecoder* dec = decoder.get();
    const int events =
        JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | (pixels ? JXL_DEC_FULL_IMAGE : 0);
    if (JxlDecoderSubscribeEvents(dec, events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t*>(data.constData()),
                           std::size_t(data.size())) != JXL_DEC_SUCCESS)
        throw PictureError("JPEG XL decoder could not start");
    // The input is left open, so data that end early ask for more rather than fail.
    if (runner &&
        JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
        throw PictureError("JPEG XL decoder could not start");
    // The header is read as stored, to learn the orientation; the pixels come upright.
    JxlDecoderSetKeepOrientation(dec, pixels ? JXL_FALSE : JXL_TRUE);
    Info info;
    JxlBasicInfo basic{};
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(dec, &basic) != JXL_DEC_SUCCESS)
                throw PictureError("Invalid JPEG XL header");
            CheckPictureSize(basic.xsize, basic.ysize);
            info = infoOf(basic);
            break;
        }
        case JXL_DEC_COLOR_ENCODING:
            if (!basic.uses_original_profile) preferOutput(dec, basic.num_color_channels == 1);
            info.colour = colourOfOutput(dec, basic);
            if (!pixels) return info;
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t size = 0;
            if (JxlDecoderImageOutBufferSize(dec, &kRgba, &size) != JXL_DEC_SUCCESS)
                throw PictureError("Invalid JPEG XL picture");
            // What libjxl will write, checked against the budget before anything is held.
            if (size / 4 > std::size_t(kMaxPicturePixels))
                throw PictureError("Picture too large (" + std::to_string(info.size.width()) +
                                   " x " + std::to_string(info.size.height()) + " pixels)");
            *pixels = QImage(info.size, QImage::Format_RGBA8888);
            if (pixels->isNull()) throw PictureError("Out of memory");
            if (std::size_t(pixels->sizeInBytes()) < size ||
                pixels->bytesPerLine() != qsizetype(info.size.width()) * 4 ||
                JxlDecoderSetImageOutBuffer(dec, &kRgba, pixels->bits(), size) != JXL_DEC_SUCCESS)
                throw PictureError("JPEG XL output does not match its header");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            return info; // the first frame is all we show
        case JXL_DEC_SUCCESS:
            throw PictureError("JPEG XL file has no picture");
        case JXL_DEC_NEED_MORE_INPUT:
            // A header cut after its basic information still tells the size; the decode
            // then says the file ends early.
            if (!pixels && basic.xsize != 0) return info;
            throw TruncatedPictureError("JPEG XL file ends early");
        default:
            throw PictureError("Invalid JPEG XL file");
        }
    }
}

DecodedFrames decode(const QByteArray& data) {
    DecodedFrames result;
    QImage image;
    result.colour = run(data, &image).colour;
    result.frames.push_back(std::move(image));
    return result;
}

} // namespace

JxlGraphic::JxlGraphic() : BackgroundGraphic(decode, {}) {}

PictureHeader JxlGraphic::ReadHeader(const QByteArray& data) {
    const auto sniffed = SniffPictureFormat(
        reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
    if (sniffed != "jxl") throw WrongFormatError("Not a JPEG XL file");
    const Info info = run(data, nullptr);
    PictureHeader header;
    header.size = info.size;
    header.orientation = info.orientation;
    header.bitsPerPixel = info.bitsPerPixel;
    header.colour = info.colour;
    return header;
}

} // namespace orbelin
