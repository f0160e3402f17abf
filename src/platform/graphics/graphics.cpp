/*
 * Loads pictures by file extension and passes their events on to the owner's handlers. A
 * process-wide table maps lower-case extensions to factories; TPicture::LoadFromFile picks one,
 * lets the new graphic read the file, and installs it through SetGraphic. Formats must therefore
 * be registered before the first load.
 */
#include "platform/graphics/graphics.h"

#include <QFile>
#include <QHash>
#include <QtGlobal>

namespace orbelin {

void CheckPictureSize(std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1)
        throw EInvalidGraphic("Invalid picture size (" + std::to_string(width) + " x " +
                              std::to_string(height) + ")");
    // Dividing avoids the overflow that width * height could suffer; height is at least 1 here, so
    // the division is defined.
    if (width > kMaxPicturePixels / height)
        throw EInvalidGraphic("Picture too large (" + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels)");
}

void TGraphic::LoadFromFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInvalidGraphic("Cannot open file \"" + fileName.toStdString() + "\"");
    LoadFromData(f.readAll());
}

void TGraphic::Changed() {
    // The count goes up before the handler runs, so a handler comparing generations already sees
    // the new one.
    ++generation_;
    if (OnChange) OnChange();
}

void TGraphic::Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& r,
                        const std::string& msg) {
    if (OnProgress)
        OnProgress(this, stage, static_cast<std::uint8_t>(percentDone), redrawNow, r, msg);
}

void TGraphic::Error(const EInvalidGraphic& error) {
    // A copy: the handler may destroy this graphic.
    if (auto handler = OnError)
        handler(error);
    else
        qWarning("picture error: %s", error.what());
}

namespace {
struct Format {
    QString description;
    GraphicFactory factory;
};
// A function-local static is built on first use, so registration works even during static
// initialization of other units.
QHash<QString, Format>& registry() {
    static QHash<QString, Format> formats;
    return formats;
}
} // namespace

void TPicture::RegisterFileFormat(const QString& extension, const QString& description,
                                  GraphicFactory factory) {
    registry().insert(extension.toLower(), Format{description, std::move(factory)});
}

void TPicture::UnregisterFileFormat(const QString& extension) {
    registry().remove(extension.toLower());
}

bool TPicture::IsRegistered(const QString& extension) {
    return registry().contains(extension.toLower());
}

// "Photo.JPG" gives ".JPG", then "JPG", and is looked up as "jpg". The handlers are attached
// before loading so that events raised during the load reach them. If loading throws, graphic_
// still holds the previous picture.
void TPicture::LoadFromFile(const QString& fileName) {
    QString ext = ExtractFileExt(fileName);
    if (ext.startsWith('.')) ext.remove(0, 1);
    auto it = registry().constFind(ext.toLower());
    if (it == registry().constEnd())
        throw EGraphicError("Unknown picture file extension (." + ext.toStdString() + ")");
    std::unique_ptr<TGraphic> g = it->factory();
    g->OnProgress = OnProgress;
    g->OnChange = OnChange;
    g->OnError = OnError;
    g->LoadFromFile(fileName);
    SetGraphic(std::move(g));
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    if (graphic) {
        graphic->OnProgress = OnProgress;
        graphic->OnChange = OnChange;
        graphic->OnError = OnError;
    }
    graphic_ = std::move(graphic);
    if (OnChange) OnChange();
}

// Returns the extension with its dot. A dot before the last separator belongs to a folder: in
// "a.b/c" the dot is at 1 and the separator at 3, so the result is empty.
QString ExtractFileExt(const QString& path) {
    const qsizetype dot = path.lastIndexOf('.');
    const qsizetype sep = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    if (dot < 0 || dot < sep) return {};
    return path.mid(dot);
}

} // namespace orbelin
