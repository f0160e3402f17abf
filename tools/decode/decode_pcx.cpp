/*
 * Reads a PCX file into a bitmap, writes it as a PAM when a prefix is given, and reports size and
 * resolution as JSON. The JSON comes last, so a failed read or write prints just the error line.
 */
#include "decode.h"

#include "core/errors.h"
#include "core/screen.h"
#include "pcx/pcx_reader.h"

#include <cstdio>

namespace orbelin::decode {

int DecodePcx(const Options& options) {
    PcxPicture picture;
    try {
        picture = ReadPCXBitmap(options.path, screen::PixelsPerInch());
    } catch (const PictureError& e) {
        return ReportError(e.what());
    }
    if (!options.outPrefix.isEmpty()) {
        const QString file = FrameFileName(options.outPrefix, 0, "pam");
        if (!WritePam(file, picture.Bitmap))
            return ReportError("cannot write " + file.toStdString());
    }
    std::printf(
        "{\"format\": \"pcx\", \"width\": %d, \"height\": %d, \"dpi_x\": %d, \"dpi_y\": %d}\n",
        picture.Bitmap.width(), picture.Bitmap.height(), picture.XResolution, picture.YResolution);
    return 0;
}

} // namespace orbelin::decode
