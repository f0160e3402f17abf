// GIF animations played as the viewer plays them, headless: the painter runs without a
// thread and without waiting, over a backdrop colour, for one pass; the composed picture is
// written after each painted frame, and each frame's display time goes into the JSON line.
#include "decode.h"

#include "gif/gif_display.h"

#include <QFile>

#include <cstdio>
#include <string>

namespace orbelin::decode {

int DecodeGifComposed(const Options& options) {
    if (const std::string why = SetColourTarget(options.colour); !why.empty())
        return ReportError(why);
    QFile file(options.path);
    if (!file.open(QIODevice::ReadOnly))
        return ReportError("Cannot open file " + options.path.toStdString());
    GifGraphic image({.paletteScreen = options.screenBpp > 0 && options.screenBpp <= 8});
    try {
        image.LoadFromData(file.readAll());
    } catch (const GifError& e) {
        return ReportError(e.what());
    }

    std::string frames;
    int written = 0;
    bool writeFailed = false;
    const QRgb backdrop = 0xFF000000u | options.backdrop;
    try {
        PlayComposed(image, backdrop, [&](const QImage& composed, int index, int shownMs) {
            if (!options.outPrefix.isEmpty() &&
                !WritePam(FrameFileName(options.outPrefix, written, "pam"), composed))
                writeFailed = true;
            frames += (written ? ", " : "") + std::string("{\"frame\": ") + std::to_string(index) +
                      ", \"shown_ms\": " + std::to_string(shownMs) + "}";
            ++written;
        });
    } catch (const PictureError& e) {
        return ReportError(e.what());
    }
    if (writeFailed) return ReportError("Cannot write composed frames");

    std::printf("{\"format\": \"gif\", \"width\": %d, \"height\": %d, \"dithered\": %s, "
                "\"profile\": %s, \"composed\": [%s]}\n",
                image.GetWidth(), image.GetHeight(), IsDithering(image) ? "true" : "false",
                JsonString(image.Colour().Describe()).c_str(), frames.c_str());
    return 0;
}

} // namespace orbelin::decode
