/*
 * Loads pictures through a process-wide registry that maps an extension to a factory, guarded by a
 * read-write lock. PictureContainer::LoadFromFile starts from the file's extension, lets the
 * file's first bytes override it, makes a graphic with the registered factory and has it read the
 * file. The container takes the graphic over only once that load has succeeded. Graphics report
 * back through handlers copied from the container.
 */
#include "graphics/graphics.h"

#include "core/file_path.h"
#include "graphics/format_sniff.h"

#include <QFile>
#include <QHash>
#include <QReadWriteLock>
#include <QtGlobal>

#include <utility>

namespace orbelin {

void CheckPictureSize(std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1)
        throw PictureError("Invalid picture size (" + std::to_string(width) + " x " +
                           std::to_string(height) + ")");
    // Divides instead of multiplying, so huge sides cannot overflow; height is at least 1 here.
    // With height 8192 the quotient is 16384, so a width of 16384 passes and 16385 does not.
    if (width > kMaxPicturePixels / height)
        throw PictureError("Picture too large (" + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels)");
}

void Graphic::LoadFromFile(const QString& fileName) {
    QFile f;
    if (!openForReading(f, fileName))
        throw PictureError("Cannot open file \"" + displayFilePath(fileName).toStdString() + "\"");
    const QByteArray data = f.readAll();
    // Said before any reader's own words for a start it does not know.
    if (data.isEmpty() && f.error() == QFileDevice::NoError) throw PictureError("File is empty");
    LoadFromData(data);
}

int Graphic::BitsPerPixel() const {
    const QImage* pixels = Raster();
    return pixels ? pixels->depth() : 0;
}

void Graphic::Changed() {
    // Counted before the call, so a handler that reads Generation() sees the new value.
    ++generation_;
    if (OnChange) OnChange();
}

void Graphic::Progress(ProgressStage stage, int percentDone, bool redrawNow, const ProgressRect& r,
                       const std::string& msg) {
    if (OnProgress)
        OnProgress(this, stage, static_cast<std::uint8_t>(percentDone), redrawNow, r, msg);
}

void Graphic::Error(const PictureError& error) {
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
// The table has no locking of its own: callers hold registryLock() while they use the reference or
// an iterator into it.
QHash<QString, Format>& registry() {
    static QHash<QString, Format> formats;
    return formats;
}

// Pictures are also loaded on workers (read ahead) while the main thread may register.
QReadWriteLock& registryLock() {
    static QReadWriteLock lock;
    return lock;
}

// The format a file's first bytes show, empty when they show none or cannot be read (the
// graphic then reports that as it does).
QString sniffedFormat(const QString& fileName) {
    QFile f;
    if (!openForReading(f, fileName)) return {};
    const QByteArray head = f.read(qint64(kSniffBytes));
    const std::string_view format = SniffPictureFormat(
        reinterpret_cast<const unsigned char*>(head.constData()), std::size_t(head.size()));
    return QString::fromLatin1(format.data(), qsizetype(format.size()));
}
} // namespace

void PictureContainer::RegisterFileFormat(const QString& extension, const QString& description,
                                          GraphicFactory factory) {
    QWriteLocker lock(&registryLock());
    registry().insert(extension.toLower(), Format{description, std::move(factory)});
}

void PictureContainer::UnregisterFileFormat(const QString& extension) {
    QWriteLocker lock(&registryLock());
    registry().remove(extension.toLower());
}

bool PictureContainer::IsRegistered(const QString& extension) {
    QReadLocker lock(&registryLock());
    return registry().contains(extension.toLower());
}

void PictureContainer::LoadFromFile(const QString& fileName, const QString& readAs) {
    QString ext = fileExtension(fileName);
    if (ext.startsWith('.')) ext.remove(0, 1);
    ext = ext.toLower();
    if (readAs.isEmpty() && !IsRegistered(ext))
        throw PictureFormatError("Unknown picture file extension (." +
                                 displayFilePath(ext).toStdString() + ")");
    // Chosen by its extension, a file whose bytes are plainly another format we read opens
    // as what it is.
    const QString actual = readAs.isEmpty() ? sniffedFormat(fileName) : QString();
    QString format = readAs.isEmpty() ? ext : readAs;
    GraphicFactory factory;
    {
        // Held only for the lookup: the factory is copied out and run after the lock is released,
        // so a slow load does not hold up registration.
        QReadLocker lock(&registryLock());
        // A "photo.jpeg" holding JPEG data sniffs as "jpg", which FormatOfExtension also gives for
        // "jpeg", so it stays "jpeg"; a PNG named ".jpg" becomes "png".
        if (!actual.isEmpty() && actual.toStdString() != FormatOfExtension(ext.toStdString()) &&
            registry().contains(actual))
            format = actual;
        const auto it = registry().constFind(format);
        // The earlier check does not settle this: it skips readAs, and the format may have been
        // unregistered since.
        if (it == registry().constEnd())
            throw PictureFormatError("Unknown picture file extension (." +
                                     displayFilePath(ext).toStdString() + ")");
        factory = it->factory;
    }
    std::unique_ptr<Graphic> g = factory();
    // Installed before the load, so reports made while reading reach the container's handlers.
    g->OnProgress = OnProgress;
    g->OnChange = OnChange;
    g->OnError = OnError;
    g->LoadFromFile(fileName);
    SetGraphic(std::move(g));
    // Set after SetGraphic, which clears it.
    format_ = format;
}

void PictureContainer::TakeFrom(PictureContainer& other) {
    SetGraphic(std::move(other.graphic_));
    format_ = std::exchange(other.format_, QString());
}

void PictureContainer::SetGraphic(std::unique_ptr<Graphic> graphic) {
    // Null empties the container. The handlers are copies, so one assigned to the container later
    // does not reach a graphic already held.
    if (graphic) {
        graphic->OnProgress = OnProgress;
        graphic->OnChange = OnChange;
        graphic->OnError = OnError;
    }
    graphic_ = std::move(graphic);
    format_.clear();
    if (OnChange) OnChange();
}

} // namespace orbelin
