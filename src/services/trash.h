#pragma once
// Sending a file to the desktop's trash, so that the file manager can restore it. On Linux
// this is the freedesktop.org trash: the home trash under $XDG_DATA_HOME/Trash for files on
// its file system, the top-directory trash of the file's own file system otherwise; on
// Windows the recycle bin. Nothing is ever deleted for good: when the file cannot be moved
// into a trash it stays where it is.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace orbelin {

struct TrashOutcome {
    bool ok = false;
    QString error;       // why it failed, in English; empty on success
    QString trashedFile; // where the file lies now (freedesktop trash only)
    QString infoFile;    // its .trashinfo (freedesktop trash only)
};

// Paths are carried as core/file_path.h carries them: a name that is not UTF-8 is moved by its
// bytes, and its .trashinfo records those bytes, so the file manager restores it as it was.
//
// Moves the file itself (a symbolic link is moved, not its target) into the trash, with
// `when` as its deletion date in local time. On failure the file is untouched and no entry
// is left in any trash.
TrashOutcome moveToTrash(const QString& path, const QDateTime& when = QDateTime::currentDateTime());

// The parts of the freedesktop.org trash, for Linux builds only.
namespace freedesktop {

// The home trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that variable
// is unset or not absolute. It may not exist yet.
QString HomeTrashDirectory();

// The trash folder for files under the mount point topdir: topdir/.Trash/$uid when
// topdir/.Trash is a real folder (not a link) with the sticky bit, else topdir/.Trash-$uid.
// Creates what is missing, files/ and info/ included; empty when neither can be used.
QString TopDirectoryTrash(const QString& topdir);

// A path's bytes percent-encoded as a .trashinfo "Path=" value holds them; "/" stays.
QByteArray EncodePath(const QString& path);

} // namespace freedesktop
} // namespace orbelin
