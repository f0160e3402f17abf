// JPEG, BMP and ICO through the picture container, as the picture view loads them.
#include "decode.h"

#include "graphics/graphics.h"
#include "graphics/jpeg_image.h"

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

    if (!options.outPrefix.isEmpty()) {
        const QString name = FrameFileName(options.outPrefix, 0, "pam");
        if (!WritePam(name, *raster)) return ReportError("Cannot write " + name.toStdString());
    }

    std::string warnings;
    if (auto* jpeg = dynamic_cast<const JpegGraphic*>(graphic)) {
        for (const std::string& w : jpeg->Warnings())
            warnings += (warnings.empty() ? "" : ", ") + JsonString(w);
    }
    std::printf("{\"format\": %s, \"width\": %d, \"height\": %d, \"frames\": 1%s}\n",
                JsonString(format).c_str(), graphic->Width(), graphic->Height(),
                warnings.empty() ? "" : (", \"warnings\": [" + warnings + "]").c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace orbelin::decode
