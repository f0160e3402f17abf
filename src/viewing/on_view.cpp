/*
 * Turns a failed load, or a loaded graphic, into plain values for display. classifyFailure weighs
 * the file's present state against the type of the exception, and the order of its checks decides
 * which reason wins. factsOf copies a graphic's properties. Nothing is kept between calls.
 */
#include "viewing/on_view.h"

#include "core/errors.h"
#include "core/file_name.h"
#include "core/file_path.h"
#include "graphics/graphics.h"

#include <QFileInfo>

#include <algorithm>

namespace orbelin::viewing {
namespace {

// The readers are chosen by extension, so the extension names the format a file failed as.
QString formatName(const QString& path) {
    const QString ext = lowerFileExtension(path);
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return QStringLiteral("JPEG");
    // Drops the leading dot: ".png" gives "PNG".
    return ext.mid(1).toUpper();
}

LoadFailure failure(LoadFailure::Kind kind) {
    LoadFailure f;
    f.kind = kind;
    return f;
}

} // namespace

LoadFailure classifyFailure(const QString& path, const std::exception& error) {
    using Kind = LoadFailure::Kind;
    // The file is looked at now, after the failure, so one deleted meanwhile counts as not found
    // whatever its reader raised.
    const FileFacts file = fileFacts(path);
    if (!file.exists) return failure(Kind::NotFound);
    const auto* picture = dynamic_cast<const PictureError*>(&error);
    // An exception that is no PictureError counts as damaged, which the switch below reports as
    // Other with the exception's text.
    const PictureError::Kind kind = picture ? picture->kind() : PictureError::Kind::Damaged;
    // Tested before permission and size, so an empty file of an unknown type is reported for its
    // type, not its emptiness.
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
        // With any other exception class the row counts stay -1, and failureText then leaves them
        // out.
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
    facts.vector = graphic.IsDrawing();
    facts.grey = graphic.Grayscale();
    facts.bitsPerPixel = graphic.BitsPerPixel();
    facts.frames = graphic.FrameCount();
    facts.page = graphic.Page();
    facts.pages = graphic.PageCount();
    facts.note = graphic.Note();
    const colour::PictureColour colour = graphic.Colour();
    facts.colourSpace = colour.DisplayName();
    // The reason is copied only for an ignored profile, since an empty text means that nothing was
    // ignored.
    if (colour.kind() == colour::PictureColour::Kind::Ignored)
        facts.colourIgnored = QString::fromStdString(colour.Reason());
    return facts;
}

} // namespace orbelin::viewing
