#pragma once
// Read ahead: the pictures next to the one on view, read and decoded on the worker pool at the
// size they will be drawn at, so stepping to one shows it at the key press. A picture read
// ahead is handed over only while its file, and the size it would be drawn at, are what they
// were when it was read; anything else is dropped and the file opens as it always does.

#include "graphics/graphics.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orbelin {

class ReadAhead {
public:
    // At most this many pictures, holding at most this many bytes of pixels between them.
    struct Budget {
        int pictures = 2;
        std::int64_t bytes = std::int64_t(256) << 20;
    };
    // The size a picture of the given natural size is drawn at when it opens, in device
    // pixels: the window's fit rules.
    using DrawnSize = std::function<QSize(QSize natural)>;

    ReadAhead();
    ~ReadAhead(); // reads still running are dropped when they end
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Reads these files ahead, the first first, and lets go of every other picture held.
    void prepare(const QStringList& paths, DrawnSize drawnSize);
    // The picture read ahead for path, taken out of the store, when its file is unchanged on
    // disk and it would be drawn at the size it was decoded for; otherwise nothing.
    std::unique_ptr<PictureContainer> take(const QString& path);
    // Lets go of everything (another folder, the window closing).
    void clear();

    // Read, handed to its graphic and done decoding.
    bool ready(const QString& path) const;

private:
    struct Entry {
        QString path;
        qint64 fileSize = -1;
        QDateTime modified;
        QSize drawnSize;
        std::int64_t bytes = 0;
        std::unique_ptr<PictureContainer> picture; // null while the file is being read
        // Gone when the entry goes: a read not yet begun for it never begins.
        std::shared_ptr<char> wanted = std::make_shared<char>(0);
    };
    struct Loaded;

    void start(const QString& path);
    void loaded(const std::shared_ptr<Loaded>& result);
    std::vector<Entry>::iterator find(const QString& path);
    void drop(const QString& path);
    std::int64_t bytesHeld() const;

    Budget budget_;
    DrawnSize drawnSize_;
    std::vector<Entry> entries_;
    // Results of reads that end after this store is gone find it gone.
    std::shared_ptr<ReadAhead*> self_;
};

} // namespace orbelin
