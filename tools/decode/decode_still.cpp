// JPEG, BMP and ICO through the picture container, as the picture view loads them.
#include "decode.h"

#include "graphics/graphics.h"
#include "graphics/jpeg_image.h"
#include "graphics/orientation.h"

#include <cstdio>

namespace orbelin::decode {

int DecodeStill(const Options& options) {
    RegisterBuiltinFormats();
    PictureContainer picture;
    std::string format;
    try {
        picture.LoadFromFile(options.path);
        if (auto* jpeg = dynamic_cast<JpegGraphic*>(picture.graphic())) {
            jpeg->DecodeNow();
            format = "jpeg";
        } else {
            QString ext = lowerFileExtension(options.path);
            format = ext.mid(1).toStdString();
        }
    } catch (const std::exception& e) {
        return ReportError(e.what());
    }
    const Graphic* graphic = picture.graphic();
    const QImage* raster = graphic->Raster();
    if (!raster) return ReportError("the picture has no pixels");
    // Graphics hold their pictures upright; the file's own pixels are the default.
    const int turn = graphic->Orientation();
    const QSize size = options.upright
                           ? QSize(graphic->Width(), graphic->Height())
                           : orientation::UprightSize(QSize(graphic->Width(), graphic->Height()),
                                                      orientation::Inverse(turn));

    if (!options.outPrefix.isEmpty()) {
        const QString name = FrameFileName(options.outPrefix, 0, "pam");
        const QImage pixels = options.upright
                                  ? *raster
                                  : orientation::UprightImage(*raster, orientation::Inverse(turn));
        if (!WritePam(name, pixels)) return ReportError("Cannot write " + name.toStdString());
    }

    std::string warnings;
    if (auto* jpeg = dynamic_cast<const JpegGraphic*>(graphic)) {
        for (const std::string& w : jpeg->Warnings())
            warnings += (warnings.empty() ? "" : ", ") + JsonString(w);
    }
    std::printf("{\"format\": %s, \"width\": %d, \"height\": %d, \"frames\": 1, "
                "\"orientation\": %d%s}\n",
                JsonString(format).c_str(), size.width(), size.height(), turn,
                warnings.empty() ? "" : (", \"warnings\": [" + warnings + "]").c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace orbelin::decode
