/*
 * Keeps a small store of pictures for the paths the caller names. prepare trims the store and
 * queues a pool task for each new path; the task loads the file and posts the result to the main
 * thread, where loaded checks it against the byte budget and prepares it at its drawn size; take
 * hands it out once. The entries have no lock, so the store belongs to the main thread, while
 * workers hold only copies and weak pointers.
 */
#include "viewing/read_ahead.h"

#include "core/main_thread.h"
#include "core/screen.h"
#include "core/work_pool.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace orbelin {

namespace {

struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
};

FileStamp stampOf(const QString& path) {
    const QFileInfo info(path);
    // The default size of -1 marks a missing file, which the worker then does not try to load.
    if (!info.isFile()) return {};
    return {info.size(), info.lastModified()};
}

} // namespace

// What one read brings back to the main thread. picture stays null when the file was missing, over
// the limit or failed to load, and loaded then drops the entry.
struct ReadAhead::Loaded {
    QString path;
    FileStamp stamp;
    std::unique_ptr<PictureContainer> picture;
};

// Workers hold this pointer weakly, so a running read neither keeps the store alive nor reaches it
// once it is destroyed.
ReadAhead::ReadAhead() : self_(std::make_shared<ReadAhead*>(this)) {}

ReadAhead::~ReadAhead() {
    *self_ = nullptr;
}

std::vector<ReadAhead::Entry>::iterator ReadAhead::find(const QString& path) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& e) { return e.path == path; });
}

void ReadAhead::drop(const QString& path) {
    if (const auto it = find(path); it != entries_.end()) entries_.erase(it);
}

std::int64_t ReadAhead::bytesHeld() const {
    std::int64_t sum = 0;
    for (const Entry& e : entries_)
        sum += e.bytes;
    return sum;
}

bool ReadAhead::ready(const QString& path) const {
    // Asks more than take does, which may hand over a picture that is still decoding.
    for (const Entry& e : entries_)
        if (e.path == path)
            return e.picture && e.picture->graphic() && !e.picture->graphic()->Decoding();
    return false;
}

void ReadAhead::clear() {
    entries_.clear();
}

void ReadAhead::prepare(const QStringList& paths, DrawnSize drawnSize) {
    drawnSize_ = std::move(drawnSize);
    const QStringList wanted = paths.mid(0, std::max(0, budget_.pictures));
    // Erasing an entry also releases its wanted token, which cancels a read still in the queue.
    // Entries that stay are not read again.
    std::erase_if(entries_, [&](const Entry& e) { return !wanted.contains(e.path); });
    // A graphic reads the screen's facts as it loads; asked here first, they are settled on
    // this thread before any worker asks.
    screen::BitsPerPixel();
    screen::PixelsPerInch();
    for (const QString& path : wanted)
        if (find(path) == entries_.end()) start(path);
}

void ReadAhead::start(const QString& path) {
    entries_.emplace_back();
    entries_.back().path = path;
    const std::weak_ptr<ReadAhead*> self = self_;
    // The task gets the token and a copy of the path, not a reference to the entry, because
    // entries_ may move its elements as it grows.
    const std::weak_ptr<char> wanted = entries_.back().wanted;
    const std::int64_t fileLimit = budget_.bytes;
    workpool::Run(
        [self, wanted, path, fileLimit] {
            // Nobody wants it any more: not even the file is read.
            if (wanted.expired()) return;
            auto result = std::make_shared<Loaded>();
            result->path = path;
            // Stamped before the read, so a file changed during it no longer matches when take
            // compares.
            result->stamp = stampOf(path);
            if (result->stamp.size >= 0 && result->stamp.size <= fileLimit) {
                auto picture = std::make_unique<PictureContainer>();
                try {
                    picture->LoadFromFile(path);
                    result->picture = std::move(picture);
                } catch (const std::exception&) {
                    // It fails again when opened, and says why then.
                }
            }
            mainthread::Post([self, result] {
                if (const auto alive = self.lock(); alive && *alive) (*alive)->loaded(result);
            });
        },
        workpool::Priority::ReadAhead);
}

void ReadAhead::loaded(const std::shared_ptr<Loaded>& result) {
    const auto entry = find(result->path);
    // If a path was dropped and wanted again, two reads may report for it; the first to arrive
    // fills the entry and the later one is ignored.
    if (entry == entries_.end() || entry->picture) return; // let go of while it was read
    Graphic* graphic = result->picture ? result->picture->graphic() : nullptr;
    if (!graphic || graphic->Empty() || !drawnSize_) {
        drop(result->path);
        return;
    }
    const QSize natural(graphic->Width(), graphic->Height());
    const QSize drawn = drawnSize_(natural);
    // What the decoded pixels will take: a photo decoded reduced may be up to twice the drawn
    // size on a side, never more than the picture.
    const std::int64_t pixels = std::min(std::int64_t(natural.width()) * natural.height(),
                                         std::int64_t(4) * drawn.width() * drawn.height());
    // Counted at 4 bytes a pixel: 6000 x 4000 drawn at 1500 x 1000 counts as 6 million pixels, so
    // 24 million bytes.
    const std::int64_t bytes = 4 * pixels;
    // This entry's own bytes are still 0 here, so they are not counted twice.
    if (drawn.isEmpty() || bytesHeld() + bytes > budget_.bytes) {
        drop(result->path);
        return;
    }
    entry->fileSize = result->stamp.size;
    entry->modified = result->stamp.modified;
    entry->drawnSize = drawn;
    entry->bytes = bytes;
    entry->picture = std::move(result->picture);
    graphic->PrepareToDraw(drawn);
}

std::unique_ptr<PictureContainer> ReadAhead::take(const QString& path) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.path == path; });
    if (it == entries_.end()) return nullptr;
    Entry entry = std::move(*it);
    // The entry leaves the store before the checks, so a picture refused below is freed rather
    // than kept, and a read still under way finds no entry to fill.
    entries_.erase(it);
    if (!entry.picture) return nullptr;
    const FileStamp now = stampOf(path);
    if (now.size != entry.fileSize || now.modified != entry.modified) return nullptr;
    const Graphic* graphic = entry.picture->graphic();
    // Asks for the size afresh, since what the function answers may have changed since the picture
    // was prepared.
    if (!drawnSize_ || drawnSize_(QSize(graphic->Width(), graphic->Height())) != entry.drawnSize)
        return nullptr;
    return std::move(entry.picture);
}

} // namespace orbelin
