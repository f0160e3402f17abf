// JPEG, BMP, ICO and the formats libraries read for us (PNG, WebP, TIFF, TGA, SVG, AVIF,
// HEIC, JPEG XL) through the picture container, as the picture view loads them.
#include "decode.h"

#include "gif/gif_display.h"
#include "graphics/background_graphic.h"
#include "graphics/format_sniff.h"
#include "graphics/graphics.h"
#include "graphics/jpeg_image.h"
#include "graphics/orientation.h"
#include "metafile/metafile.h"

#include <QPainter>

#include <cstdio>

namespace orbelin::decode {
namespace {

// The name the JSON line gives a registered format: JPEG's is the format's, not its
// extension's.
std::string FormatName(const QString& registered) {
    const std::string extension = registered.toStdString();
    const std::string_view format = FormatOfExtension(extension); // a view into extension
    return format == "jpg" ? "jpeg" : std::string(format);
}

} // namespace

int DecodeStill(const Options& options) {
    if (const std::string why = SetColourTarget(options.colour); !why.empty())
        return ReportError(why);
    // Every format the viewer registers, so a file opens as what the viewer opens it as.
    RegisterBuiltinFormats();
    RegisterMetafileFormats();
    RegisterGIFFormat();
    PictureContainer picture;
    try {
        picture.LoadFromFile(options.path);
        Graphic* loaded = picture.graphic();
        const QSize natural(loaded->Width(), loaded->Height());
        if (!options.fit.isEmpty())
            loaded->DecodeNow(natural.width() <= options.fit.width() &&
                                      natural.height() <= options.fit.height()
                                  ? natural
                                  : natural.scaled(options.fit, Qt::KeepAspectRatio));
        else
            loaded->DecodeNow();
    } catch (const std::exception& e) {
        return ReportError(e.what());
    }
    Graphic* graphic = picture.graphic();
    const std::string format = FormatName(picture.OpenedAs());
    // A drawing has no pixels of its own: it is drawn at its size.
    QImage drawn;
    if (graphic->IsDrawing() && !graphic->Raster()) {
        drawn = QImage(graphic->Width(), graphic->Height(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        graphic->Draw(painter, drawn.rect());
    }
    std::vector<QImage> frames;
    if (const auto* whole = dynamic_cast<const BackgroundGraphic*>(graphic))
        frames = whole->Frames().frames;
    else if (const QImage* raster = drawn.isNull() ? graphic->Raster() : &drawn)
        frames.push_back(*raster);
    if (frames.empty() || frames.front().isNull()) return ReportError("the picture has no pixels");
    // Graphics hold their pictures upright; the file's own pixels are the default.
    const int turn = graphic->Orientation();
    const QSize size = options.upright
                           ? QSize(graphic->Width(), graphic->Height())
                           : orientation::UprightSize(QSize(graphic->Width(), graphic->Height()),
                                                      orientation::Inverse(turn));

    for (std::size_t i = 0; i < frames.size() && !options.outPrefix.isEmpty(); ++i) {
        const QString name = FrameFileName(options.outPrefix, int(i), "pam");
        const QImage pixels =
            options.upright ? frames[i]
                            : orientation::UprightImage(frames[i], orientation::Inverse(turn));
        if (!WritePam(name, pixels)) return ReportError("Cannot write " + name.toStdString());
    }

    std::string warnings;
    if (auto* jpeg = dynamic_cast<const JpegGraphic*>(graphic)) {
        for (const std::string& w : jpeg->Warnings())
            warnings += (warnings.empty() ? "" : ", ") + JsonString(w);
    }
    if (const QString note = graphic->Note(); !note.isEmpty())
        warnings += (warnings.empty() ? "" : ", ") + JsonString(note.toStdString());
    // An animation's timing as the file gives it (the viewer shows 0 as 100 ms); plays: 0 for
    // ever.
    std::string timing;
    if (const auto* whole = dynamic_cast<const BackgroundGraphic*>(graphic);
        whole && frames.size() > 1 && int(frames.size()) == graphic->FrameCount()) {
        for (int delay : whole->Frames().delaysMs)
            timing += (timing.empty() ? "" : ", ") + std::to_string(delay);
        timing = ", \"delays_ms\": [" + timing +
                 "], \"plays\": " + std::to_string(whole->Frames().loopCount);
    }
    // What a fitted decode gave, upright.
    const std::string decoded = options.fit.isEmpty()
                                    ? std::string()
                                    : ", \"decoded\": [" + std::to_string(frames.front().width()) +
                                          ", " + std::to_string(frames.front().height()) + "]";
    std::printf("{\"format\": %s, \"width\": %d, \"height\": %d, \"frames\": %d, "
                "\"orientation\": %d, \"profile\": %s%s%s%s}\n",
                JsonString(format).c_str(), size.width(), size.height(), graphic->FrameCount(),
                turn, JsonString(graphic->Colour().Describe()).c_str(), decoded.c_str(),
                timing.c_str(),
                warnings.empty() ? "" : (", \"warnings\": [" + warnings + "]").c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace orbelin::decode
