#pragma once
// Small files of the formats libraries read for us, made by the encoders of those libraries
// (Qt's writers, libheif, libjxl, libavif's avifenc), and a frame timer that steps animations
// by hand.

#include "graphics/background_graphic.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <libheif/heif.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace orbelin::testing {

// Four quadrants of plain colours: red, green / blue, white; distinct after lossy coding.
inline QImage quadrants(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            img.setPixelColor(x, y,
                              bottom ? (right ? QColor(Qt::white) : QColor(Qt::blue))
                                     : (right ? QColor(Qt::green) : QColor(Qt::red)));
        }
    return img;
}

// Through Qt's writer of the format ("png", "webp", "tiff", "tga"); webp at quality 100 is
// lossless. A transformation is stored as the file's orientation.
inline QByteArray qtEncoded(const QImage& image, const char* format,
                            QImageIOHandler::Transformations transformation = {}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    if (transformation) writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << format << ": " << qPrintable(writer.errorString());
    return bytes;
}

// An uncompressed true-colour TGA (Qt reads TGA but does not write it): an 18-byte header
// (no id, no colour map, type 2, the size, 24 bits, origin at the top left), BGR rows, and
// the version 2 footer Qt's reader insists on.
inline QByteArray tgaEncoded(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray f(18, '\0');
    f[2] = 2;
    f[12] = char(rgb.width() & 0xFF);
    f[13] = char(rgb.width() >> 8);
    f[14] = char(rgb.height() & 0xFF);
    f[15] = char(rgb.height() >> 8);
    f[16] = 24;
    f[17] = 0x20;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar* p = rgb.constScanLine(y) + 3 * x;
            f.append(char(p[2])).append(char(p[1])).append(char(p[0]));
        }
    return f + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

// The file libheif writes of ctx.
inline QByteArray heifWritten(heif_context* ctx) {
    QByteArray out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* to) {
        static_cast<QByteArray*>(to)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(ctx, &writer, &out);
    return out;
}

// The file libjxl's encoder makes of the input closed in enc; the encoder is destroyed.
inline QByteArray jxlWritten(JxlEncoder* enc) {
    QByteArray out(4096, '\0');
    std::size_t used = 0;
    for (;;) {
        uint8_t* next = reinterpret_cast<uint8_t*>(out.data()) + used;
        std::size_t avail = std::size_t(out.size()) - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
        used = std::size_t(next - reinterpret_cast<uint8_t*>(out.data()));
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            EXPECT_EQ(status, JXL_ENC_SUCCESS);
            break;
        }
        out.resize(out.size() * 2);
    }
    JxlEncoderDestroy(enc);
    out.resize(qsizetype(used));
    return out;
}

// AVIF (AV1) or HEIC (HEVC) by libheif's encoders, at high quality.
inline QByteArray heifEncoded(const QImage& picture, heif_compression_format compression) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray out;
    if (heif_context_get_encoder_for_format(ctx, compression, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 95);
        heif_image* image = nullptr;
        heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + y * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
        heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
        heif_image_release(image);
        heif_encoder_release(encoder);
        out = heifWritten(ctx);
    }
    heif_context_free(ctx);
    EXPECT_FALSE(out.isEmpty()) << "libheif has no encoder for " << int(compression);
    return out;
}

// AVIF by libavif's avifenc (scripts/deps.sh installs it) from the frames, written as PNG:
// one frame makes a still, several an image sequence, each frame durations[i] of the
// sequence's timescale (set in options with --timescale) when given.
inline QByteArray avifencEncoded(const std::vector<QImage>& frames, QStringList options = {},
                                 const std::vector<int>& durations = {}) {
    QTemporaryDir dir;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QString name = dir.filePath(QString("frame%1.png").arg(i));
        EXPECT_TRUE(frames[i].save(name, "PNG"));
        if (i < durations.size()) options << "--duration" << QString::number(durations[i]);
        options << name;
    }
    const QString out = dir.filePath("out.avif");
    QProcess avifenc;
    avifenc.start("avifenc", QStringList{"--speed", "10"} + options + QStringList{out});
    const bool ran = avifenc.waitForFinished(60000) && avifenc.exitCode() == 0;
    EXPECT_TRUE(ran) << "avifenc: " << qPrintable(avifenc.errorString()) << " "
                     << avifenc.readAllStandardError().toStdString();
    QFile file(out);
    return ran && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lossless JPEG XL by libjxl's encoder, storing orientation (1 to 8).
inline QByteArray jxlEncoded(const QImage& picture, int orientation = 1) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < rgb.height(); ++y)
        pixels.insert(pixels.end(), rgb.constScanLine(y),
                      rgb.constScanLine(y) + std::size_t(rgb.width()) * 3);
    JxlEncoder* enc = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(rgb.width());
    info.ysize = uint32_t(rgb.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.uses_original_profile = JXL_TRUE;
    info.orientation = JxlOrientation(orientation);
    JxlEncoderSetBasicInfo(enc, &info);
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    JxlEncoderSetColorEncoding(enc, &colour);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size());
    JxlEncoderCloseInput(enc);
    return jxlWritten(enc);
}

// An animated WebP of the frames (all of one size), each shown delayMs, played `loops` times
// (0: forever). Each frame is a lossless still written by Qt, whose "VP8L" chunk goes into
// an "ANMF" chunk: 24-bit x/2, y/2, width-1, height-1, duration, then a flags byte (0: alpha
// blending, no disposal). "VP8X" says animated; "ANIM" holds background colour and loops.
inline QByteArray animatedWebp(const std::vector<QImage>& frames, int delayMs, int loops) {
    auto le = [](QByteArray& to, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to.append(char((v >> (8 * i)) & 0xFF));
    };
    auto chunk = [&](const char* tag, const QByteArray& body) {
        QByteArray c(tag, 4);
        le(c, quint32(body.size()), 4);
        c += body;
        if (body.size() % 2) c.append('\0');
        return c;
    };
    const int w = frames.front().width(), h = frames.front().height();
    QByteArray vp8x;
    le(vp8x, 0x02, 4); // the animation flag, then three reserved bytes
    le(vp8x, quint32(w - 1), 3);
    le(vp8x, quint32(h - 1), 3);
    QByteArray anim;
    le(anim, 0xFFFFFFFF, 4);
    le(anim, quint32(loops), 2);
    QByteArray body = "WEBP" + chunk("VP8X", vp8x) + chunk("ANIM", anim);
    for (const QImage& frame : frames) {
        const QByteArray still = qtEncoded(frame.convertToFormat(QImage::Format_RGB32), "webp");
        const qsizetype at = still.indexOf("VP8L");
        EXPECT_GE(at, 0) << "Qt wrote no lossless still";
        const quint32 size = quint8(still[at + 4]) | quint8(still[at + 5]) << 8 |
                             quint8(still[at + 6]) << 16 | quint32(quint8(still[at + 7])) << 24;
        QByteArray anmf;
        le(anmf, 0, 3);
        le(anmf, 0, 3);
        le(anmf, quint32(w - 1), 3);
        le(anmf, quint32(h - 1), 3);
        le(anmf, quint32(delayMs), 3);
        anmf.append('\0');
        anmf += chunk("VP8L", still.mid(at + 8, size));
        body += chunk("ANMF", anmf);
    }
    QByteArray file("RIFF");
    le(file, quint32(body.size()), 4);
    return file + body;
}

// Frame timers that only record what they were asked; Fire() runs the pending step.
class ScriptedFrameTimers {
public:
    FrameTimerFactory factory() {
        return [this] { return std::make_unique<Timer>(this); };
    }
    bool pending() const { return bool(pending_); }
    const std::vector<int>& delays() const { return delays_; }
    bool Fire() {
        if (!pending_) return false;
        auto due = std::move(pending_);
        pending_ = nullptr;
        due();
        return true;
    }

private:
    struct Timer : FrameTimer {
        explicit Timer(ScriptedFrameTimers* owner) : owner_(owner) {}
        ~Timer() override { owner_->pending_ = nullptr; }
        void Start(int ms, std::function<void()> due) override {
            owner_->delays_.push_back(ms);
            owner_->pending_ = std::move(due);
        }
        void Stop() override { owner_->pending_ = nullptr; }
        ScriptedFrameTimers* owner_;
    };
    std::function<void()> pending_;
    std::vector<int> delays_;
};

} // namespace orbelin::testing
