#include "viewing/on_view.h"

#include "core/errors.h"
#include "core/file_name.h"
#include "core/file_path.h"
#include "gif/gif_image.h"
#include "graphics/jpeg_image.h"
#include "graphics/library_graphics.h"
#include "graphics/raster_image.h"
#include "metafile/metafile.h"

#include <QFileInfo>

#include <algorithm>

namespace orbelin::viewing {
namespace {

// The readers are chosen by extension, so the extension names the format a file failed as.
QString formatName(const QString& path) {
    const QString ext = lowerFileExtension(path);
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return QStringLiteral("JPEG");
    return ext.mid(1).toUpper();
}

LoadFailure failure(LoadFailure::Kind kind) {
    LoadFailure f;
    f.kind = kind;
    return f;
}

// A GIF's depth: its widest colour table, else the colour resolution its screen states.
int gifBitsPerPixel(const GifImage& image) {
    int bits = image.HeaderItem.GlobalColors.IndexBits();
    for (int i = 0; i < image.FrameList.Count(); ++i)
        bits = std::max(bits, image.FrameList[i]->LocalColors.IndexBits());
    return bits > 0 ? bits : ((image.HeaderItem.PackedFields() >> 4) & 7) + 1;
}

} // namespace

LoadFailure classifyFailure(const QString& path, const std::exception& error) {
    using Kind = LoadFailure::Kind;
    const FileFacts file = fileFacts(path);
    if (!file.exists) return failure(Kind::NotFound);
    const auto* picture = dynamic_cast<const PictureError*>(&error);
    const PictureError::Kind kind = picture ? picture->kind() : PictureError::Kind::Damaged;
    if (kind == PictureError::Kind::UnknownType) {
        LoadFailure f = failure(Kind::UnknownType);
        f.format = displayFilePath(fileExtension(path));
        if (f.format.isEmpty()) f.format = displayFilePath(QFileInfo(path).fileName());
        return f;
    }
    if (!file.readable) return failure(Kind::NoPermission);
    if (file.size == 0) return failure(Kind::EmptyFile);
    switch (kind) {
    case PictureError::Kind::Truncated: {
        LoadFailure f = failure(Kind::Truncated);
        if (const auto* cut = dynamic_cast<const TruncatedPictureError*>(&error)) {
            f.rowsRead = cut->rowsRead();
            f.rows = cut->rows();
        }
        return f;
    }
    case PictureError::Kind::WrongFormat: {
        LoadFailure f = failure(Kind::WrongFormat);
        f.format = formatName(path);
        return f;
    }
    default: {
        LoadFailure f = failure(Kind::Other);
        f.text = QString::fromUtf8(error.what());
        return f;
    }
    }
}

PictureFacts factsOf(const Graphic& graphic) {
    PictureFacts facts;
    facts.size = QSize(graphic.Width(), graphic.Height());
    if (const auto* jpeg = dynamic_cast<const JpegGraphic*>(&graphic)) {
        facts.grey = jpeg->Grayscale();
        facts.bitsPerPixel = facts.grey ? 8 : 24;
    } else if (const auto* gif = dynamic_cast<const GifImage*>(&graphic)) {
        facts.bitsPerPixel = gifBitsPerPixel(*gif);
        facts.frames = std::max(1, gif->FrameList.Count());
    } else if (const auto* raster = dynamic_cast<const RasterGraphic*>(&graphic)) {
        facts.bitsPerPixel = raster->BitsPerPixel();
    } else if (const auto* whole = dynamic_cast<const BackgroundGraphic*>(&graphic)) {
        facts.bitsPerPixel = whole->BitsPerPixel();
        if (whole->FrameCount() > 1) facts.frames = whole->FrameCount();
    } else if (dynamic_cast<const MetafileGraphic*>(&graphic) ||
               dynamic_cast<const SvgGraphic*>(&graphic)) {
        facts.vector = true;
    } else if (const QImage* pixels = graphic.Raster()) {
        facts.bitsPerPixel = pixels->depth();
    }
    return facts;
}

} // namespace orbelin::viewing
