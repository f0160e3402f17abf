// GIF files through the viewer's own GIF reader: structure as JSON, frames as PAM or PGM.
#include "decode.h"

#include "gif/gif_image.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orbelin::decode {
namespace {

// The frame in its effective colour table; the transparent index gets alpha 0. Indices the
// table does not hold come out opaque black, as does a frame without any table.
QImage FrameImage(GifFrame& frame) {
    QImage image(frame.FrameWidth(), frame.FrameHeight(), QImage::Format_RGBA8888);
    if (image.isNull()) return image;
    const GifColorMap& colors = frame.EffectiveColors();
    // RGBA8888 keeps red, green, blue, alpha in this byte order.
    std::uint8_t lut[256][4];
    for (int i = 0; i < 256; ++i) {
        const GifColor c = i < colors.EntryCount ? colors.ColorEntries[i] : GifColor{0, 0, 0};
        lut[i][0] = c.Red;
        lut[i][1] = c.Green;
        lut[i][2] = c.Blue;
        lut[i][3] = 255;
    }
    const GifGraphicControlExtension* gce = frame.ControlExtension;
    if (gce && gce->HasTransparentColor()) lut[gce->TransparentIndex()][3] = 0;
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.scanLine(y);
        const std::uint8_t* src = frame.PixelData.get() + std::size_t(y) * image.width();
        for (int x = 0; x < image.width(); ++x)
            std::memcpy(row + 4 * x, lut[src[x]], 4);
    }
    return image;
}

std::string FrameJson(const GifFrame& frame) {
    const GifGraphicControlExtension* gce = frame.ControlExtension;
    std::string transparent = "null";
    if (gce && gce->HasTransparentColor()) transparent = std::to_string(gce->TransparentIndex());
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"left\": %d, \"top\": %d, \"width\": %d, \"height\": %d, \"interlaced\": %s, "
                  "\"delay\": %d, \"disposal\": %d, \"transparent\": %s}",
                  frame.FrameLeft(), frame.FrameTop(), frame.FrameWidth(), frame.FrameHeight(),
                  frame.IsInterlaced() ? "true" : "false", gce ? gce->DelayHundredths() : 0,
                  gce ? gce->DisposalMethod() : 0, transparent.c_str());
    return buf;
}

} // namespace

int DecodeGif(const Options& options) {
    QFile file(options.path);
    if (!file.open(QIODevice::ReadOnly))
        return ReportError("Cannot open file " + options.path.toStdString());
    const QByteArray data = file.readAll();

    std::vector<std::string> warnings;
    GifImage image;
    image.WarningHandler = [&](const void*, int, const std::string& message) {
        warnings.push_back(message);
    };
    try {
        image.LoadFromData(reinterpret_cast<const std::uint8_t*>(data.constData()),
                           static_cast<std::size_t>(data.size()));
    } catch (const GifError& e) {
        return ReportError(e.what());
    }

    const int count = image.FrameList.Count();
    for (int i = 0; i < count && !options.outPrefix.isEmpty(); ++i) {
        GifFrame& frame = *image.FrameList[i];
        const bool ok =
            options.indices
                ? WritePgm(FrameFileName(options.outPrefix, i, "pgm"), frame.FrameWidth(),
                           frame.FrameHeight(), frame.PixelData.get())
                : WritePam(FrameFileName(options.outPrefix, i, "pam"), FrameImage(frame));
        if (!ok) return ReportError("Cannot write frame " + std::to_string(i));
    }

    const GifNetscapeLoopExtension* loop = image.LoopExtension();
    std::string json = "{\"format\": \"gif\", \"width\": " + std::to_string(image.GetWidth()) +
                       ", \"height\": " + std::to_string(image.GetHeight()) +
                       ", \"frames\": " + std::to_string(count) + ", \"loop_count\": " +
                       (loop ? std::to_string(loop->LoopCount) : std::string("null")) +
                       ", \"frame_info\": [";
    for (int i = 0; i < count; ++i)
        json += (i ? ", " : "") + FrameJson(*image.FrameList[i]);
    json += "], \"warnings\": [";
    for (std::size_t i = 0; i < warnings.size(); ++i)
        json += (i ? ", " : "") + JsonString(warnings[i]);
    json += "]}";
    std::printf("%s\n", json.c_str());
    return 0;
}

} // namespace orbelin::decode
