// The freedesktop.org trash. The info file is created first and exclusively, so two programs
// trashing files of one name never take the same entry; the file is then renamed into the
// trash, never copied, so a file that cannot be renamed there stays where it was.
#include "services/trash.h"

#include "core/file_path.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbelin {
namespace freedesktop {
namespace {

constexpr mode_t kPrivateDir = 0700;
constexpr qsizetype kMaxNameBytes = 255;
constexpr int kMaxCandidates = 10000;
const QByteArray kInfoSuffix = QByteArrayLiteral(".trashinfo");

QString systemError(const char* what, const QByteArray& path, int err) {
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(what), displayFilePath(filePathFromBytes(path)),
             QString::fromLocal8Bit(std::strerror(err)));
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray joined(const QByteArray& dir, const QByteArray& name) {
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

// The path with every link and "." or ".." resolved; empty when it does not exist.
QByteArray realPath(const QByteArray& path) {
    char* real = ::realpath(path.constData(), nullptr);
    if (!real) return {};
    QByteArray out(real);
    std::free(real);
    return out;
}

// Creates the folder and its missing parents, each private to the user.
bool makeDirs(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    const QByteArray up = parentOf(path);
    if (up != path && !makeDirs(up)) return false;
    if (::mkdir(path.constData(), kPrivateDir) != 0 && errno != EEXIST) return false;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of the user's own that is not a link, created private when missing: on a shared
// file system anything else could be a trap laid by another user.
bool ownDirectory(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT) return false;
        if (::mkdir(path.constData(), kPrivateDir) != 0 && errno != EEXIST) return false;
        if (::lstat(path.constData(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool withParts(const QByteArray& trash, bool (*make)(const QByteArray&)) {
    return make(trash) && make(joined(trash, "files")) && make(joined(trash, "info"));
}

// The device of the nearest folder of path that exists.
bool deviceOfNearest(QByteArray path, dev_t& device) {
    struct stat st {};
    while (::stat(path.constData(), &st) != 0) {
        if (path == "/") return false;
        path = parentOf(path);
    }
    device = st.st_dev;
    return true;
}

// The mount point above dir: the highest folder on the path still on dir's device.
QByteArray mountPointOf(const QByteArray& dir, dev_t device) {
    QByteArray top = dir;
    while (top != "/") {
        const QByteArray up = parentOf(top);
        struct stat st {};
        if (::stat(up.constData(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top;
}

// The n-th name tried in the trash: the name itself, then "stem.2.ext", "stem.3.ext"...,
// shortened where needed so that its info file's name still fits the file system.
QByteArray candidateName(const QString& name, int n) {
    QString stem = name, ext;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0 && name.size() - dot <= 16) {
        stem = name.left(dot);
        ext = name.mid(dot);
    }
    const QString tag = n > 1 ? QStringLiteral(".%1").arg(n) : QString();
    for (;;) {
        const QByteArray bytes = filePathBytes(stem + tag + ext);
        if (bytes.size() + kInfoSuffix.size() <= kMaxNameBytes || stem.isEmpty()) return bytes;
        // A pair goes whole; a lone surrogate carries one byte of a name that is not UTF-8.
        const qsizetype end = stem.size();
        const bool pair =
            end >= 2 && stem.at(end - 1).isLowSurrogate() && stem.at(end - 2).isHighSurrogate();
        stem.chop(pair ? 2 : 1);
    }
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Renames without ever replacing what is at the target.
bool renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: the target was checked free just before.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

struct Destination {
    QByteArray trash;    // the trash folder, holding files/ and info/
    QByteArray recorded; // the original path as its info file records it
};

} // namespace

QString HomeTrashDirectory() {
    QString dataHome = filePathFromBytes(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        QString home = filePathFromBytes(qgetenv("HOME"));
        if (home.isEmpty()) {
            if (const passwd* pw = ::getpwuid(::getuid())) home = filePathFromBytes(pw->pw_dir);
        }
        dataHome = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

QString TopDirectoryTrash(const QString& topdir) {
    const QByteArray top = filePathBytes(QDir::cleanPath(topdir));
    const QByteArray uid = QByteArray::number(qulonglong(::getuid()));
    const QByteArray shared = joined(top, ".Trash");
    struct stat st {};
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = joined(shared, uid);
        if (withParts(mine, ownDirectory)) return filePathFromBytes(mine);
    }
    const QByteArray own = joined(top, ".Trash-" + uid);
    if (withParts(own, ownDirectory)) return filePathFromBytes(own);
    return {};
}

QByteArray EncodePath(const QString& path) {
    return filePathBytes(path).toPercentEncoding("/");
}

} // namespace freedesktop

using namespace freedesktop;

TrashOutcome moveToTrash(const QString& path, const QDateTime& when) {
    TrashOutcome out;
    const QString shown = displayFilePath(path);
    // By the path's own bytes, so that a name that is not UTF-8 is moved and recorded as it is.
    const QByteArray bytes = filePathBytes(path);
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArray name = bytes.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        out.error = QStringLiteral("No file to move to the trash: \"%1\"").arg(shown);
        return out;
    }
    // The folder's real path, so that the mount point found above it is the true one.
    const QByteArray folder = realPath(slash < 0    ? QByteArrayLiteral(".")
                                       : slash == 0 ? QByteArrayLiteral("/")
                                                    : bytes.left(slash));
    if (folder.isEmpty()) {
        out.error = QStringLiteral("The folder of %1 does not exist").arg(shown);
        return out;
    }
    const QByteArray source = joined(folder, name);
    struct stat entry {};
    if (::lstat(source.constData(), &entry) != 0) {
        out.error = systemError("Cannot find", source, errno);
        return out;
    }

    Destination dest;
    const QByteArray home = filePathBytes(HomeTrashDirectory());
    dev_t homeDevice = 0;
    if (deviceOfNearest(home, homeDevice) && homeDevice == entry.st_dev) {
        if (!withParts(home, makeDirs)) {
            out.error = systemError("Cannot create the trash", home, errno);
            return out;
        }
        dest = {home, source};
    } else {
        const QByteArray top = mountPointOf(parentOf(source), entry.st_dev);
        const QString trash = TopDirectoryTrash(filePathFromBytes(top));
        if (trash.isEmpty()) {
            out.error = QStringLiteral("No trash can be used on the file system of %1 (mounted "
                                       "at %2)")
                            .arg(shown, displayFilePath(filePathFromBytes(top)));
            return out;
        }
        // Paths in a top-directory trash are relative to the top directory.
        dest = {filePathBytes(trash), source.mid(top == "/" ? 1 : top.size() + 1)};
    }

    const QByteArray content =
        QByteArrayLiteral("[Trash Info]\nPath=") + dest.recorded.toPercentEncoding("/") +
        QByteArrayLiteral("\nDeletionDate=") +
        when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
    const QByteArray filesDir = joined(dest.trash, "files");
    const QByteArray infoDir = joined(dest.trash, "info");
    for (int n = 1; n <= kMaxCandidates; ++n) {
        const QByteArray candidate = candidateName(filePathFromBytes(name), n);
        const QByteArray infoPath = joined(infoDir, candidate + kInfoSuffix);
        const QByteArray target = joined(filesDir, candidate);
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            out.error = systemError("Cannot create", infoPath, errno);
            return out;
        }
        struct stat taken {};
        if (::lstat(target.constData(), &taken) == 0) { // a stray entry without its info file
            ::close(fd);
            ::unlink(infoPath.constData());
            continue;
        }
        const bool written = writeAll(fd, content);
        if (::close(fd) != 0 || !written) {
            const int err = errno;
            ::unlink(infoPath.constData());
            out.error = systemError("Cannot write", infoPath, err);
            return out;
        }
        if (!renameNoReplace(source, target)) {
            const int err = errno;
            ::unlink(infoPath.constData());
            if (err == EEXIST) continue;
            out.error = systemError("Cannot move", source, err);
            return out;
        }
        out.ok = true;
        out.trashedFile = filePathFromBytes(target);
        out.infoFile = filePathFromBytes(infoPath);
        return out;
    }
    out.error = QStringLiteral("No free name in the trash for %1").arg(shown);
    return out;
}

} // namespace orbelin
