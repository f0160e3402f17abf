/*
 * Turns raw file-system signals into folderChanged and fileChanged, each delayed by its own
 * single-shot timer. follow() sets the two paths and may be called repeatedly with the same ones.
 * followFolderChange() uses none of that state: it rereads a list and finds the selection again by
 * name.
 */
#include "app/folder_watch.h"

#include "core/file_path.h"
#include "widgets/file_panel.h"

#include <algorithm>

namespace orbelin {

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {
    for (QTimer* t : {&folderSettled_, &fileSettled_}) {
        t->setSingleShot(true);
        t->setInterval(kSettleMs);
    }
    connect(&folderSettled_, &QTimer::timeout, this, &FolderWatch::folderChanged);
    connect(&fileSettled_, &QTimer::timeout, this, &FolderWatch::fileChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        // start() on a running timer begins its wait anew: signals at 0, 100 and 200 ms give one
        // folderChanged at about 450 ms.
        if (path == folder_) folderSettled_.start();
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
        if (path != file_) return;
        // A program that writes a new file and renames it over the old one ends the watch:
        // the new file is watched again.
        if (!watcher_.files().contains(path) && isRegularFile(path)) watcher_.addPath(path);
        fileSettled_.start();
    });
}

// current is folder_ or file_ itself, so assigning to it changes what the signal handlers compare
// against.
void FolderWatch::watch(QString& current, const QString& path) {
    if (current == path) {
        // Watched again when it came back after going (renamed over, recreated).
        if (!path.isEmpty() && !watcher_.files().contains(path) &&
            !watcher_.directories().contains(path))
            watcher_.addPath(path);
        return;
    }
    if (!current.isEmpty()) watcher_.removePath(current);
    current = path;
    if (!path.isEmpty()) watcher_.addPath(path);
}

void FolderWatch::follow(const QString& folder, const QString& file) {
    watch(folder_, folder);
    watch(file_, file);
}

void followFolderChange(FileList& list) {
    // Name and index are both taken before the reread, which may change what they refer to.
    const QString selected = list.fileName();
    const int index = list.itemIndex();
    list.reread();
    if (!selected.isEmpty()) {
        for (int i = 0; i < list.count(); ++i) {
            if (list.fileNameAt(i) == selected) {
                list.setItemIndex(i);
                return;
            }
        }
    }
    // With the name gone, index 3 in a list now 3 long becomes 2; an empty list gives -1.
    list.setItemIndex(std::min(index, list.count() - 1));
}

} // namespace orbelin
