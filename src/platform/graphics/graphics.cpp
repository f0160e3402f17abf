#include "platform/graphics/graphics.h"

#include <QFile>
#include <QHash>

namespace orbelin {

void TGraphic::LoadFromFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInvalidGraphic("Cannot open file \"" + fileName.toStdString() + "\"");
    LoadFromData(f.readAll());
}

void TGraphic::Changed() {
    ++generation_;
    if (OnChange) OnChange();
}

void TGraphic::Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& r,
                        const std::string& msg) {
    if (OnProgress)
        OnProgress(this, stage, static_cast<std::uint8_t>(percentDone), redrawNow, r, msg);
}

namespace {
struct Format {
    QString description;
    GraphicFactory factory;
};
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

void TPicture::LoadFromFile(const QString& fileName) {
    QString ext = ExtractFileExt(fileName);
    if (ext.startsWith('.')) ext.remove(0, 1);
    auto it = registry().constFind(ext.toLower());
    if (it == registry().constEnd())
        throw EGraphicError("Unknown picture file extension (." + ext.toStdString() + ")");
    std::unique_ptr<TGraphic> g = it->factory();
    g->OnProgress = OnProgress;
    g->OnChange = OnChange;
    g->LoadFromFile(fileName);
    SetGraphic(std::move(g));
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
    if (graphic) {
        graphic->OnProgress = OnProgress;
        graphic->OnChange = OnChange;
    }
    graphic_ = std::move(graphic);
    if (OnChange) OnChange();
}

QString ExtractFileExt(const QString& path) {
    const qsizetype dot = path.lastIndexOf('.');
    const qsizetype sep = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    if (dot < 0 || dot < sep) return {};
    return path.mid(dot);
}

} // namespace orbelin
