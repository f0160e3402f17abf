/*
 * Loads a metafile and reports its kind and size as JSON; it is drawn into pixels only when an
 * output prefix asks for a picture.
 */
#include "decode.h"

#include "metafile/metafile.h"

#include <QPainter>

#include <cstdio>

namespace orbelin::decode {

int DecodeMetafile(const Options& options) {
    MetafileGraphic picture;
    try {
        picture.LoadFromFile(options.path);
    } catch (const PictureError& e) {
        return ReportError(e.what());
    }
    if (!options.outPrefix.isEmpty()) {
        QImage image(picture.Width(), picture.Height(), QImage::Format_ARGB32);
        if (image.isNull()) return ReportError("the picture is too large to render");
        // A new QImage's memory is uninitialised, so it needs a fill before drawing.
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before WritePam reads the image.
            QPainter painter(&image);
            picture.Draw(painter, image.rect());
        }
        const QString name = FrameFileName(options.outPrefix, 0, "pam");
        if (!WritePam(name, image)) return ReportError("cannot write " + name.toStdString());
    }
    std::printf("{\"format\": %s, \"width\": %d, \"height\": %d, \"frames\": 1}\n",
                picture.Enhanced() ? "\"emf\"" : "\"wmf\"", picture.Width(), picture.Height());
    return 0;
}

} // namespace orbelin::decode
