// JPEG XL through libjxl's decoder, which turns the picture upright itself; the pixels
// decode on as many threads as there are cores.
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
};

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
    const int events = JXL_DEC_BASIC_INFO | (pixels ? JXL_DEC_FULL_IMAGE : 0);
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
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo basic;
            if (JxlDecoderGetBasicInfo(dec, &basic) != JXL_DEC_SUCCESS)
                throw PictureError("Invalid JPEG XL header");
            CheckPictureSize(basic.xsize, basic.ysize);
            info = infoOf(basic);
            if (!pixels) return info;
            break;
        }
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
            throw TruncatedPictureError("JPEG XL file ends early");
        default:
            throw PictureError("Invalid JPEG XL file");
        }
    }
}

DecodedFrames decode(const QByteArray& data) {
    DecodedFrames result;
    QImage image;
    run(data, &image);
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
    return header;
}

} // namespace orbelin
