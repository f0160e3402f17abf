#include "widgets/file_panel.h"

#include "core/file_path.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <chrono>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#endif

namespace orbelin {

// ---- reading a folder ----

namespace {

// The list's order: natural ("pic2" before "pic10"), case-insensitive, by the user's locale;
// names the locale finds equal go by their characters, so the order is total.
const QCollator& listCollator() {
    static const QCollator collator = [] {
        // The C locale collates by code points alone, with no natural order: a user who set
        // no language gets English's.
        QLocale locale;
        if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
        QCollator c(locale);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

bool listedBefore(const QString& a, const QString& b) {
    const int c = listCollator().compare(a, b);
    return c != 0 ? c < 0 : a < b;
}

// Sorting by the collator's keys, each made once, costs a fraction of comparing the names
// themselves at every step of the sort.
void sortAsListed(QStringList& names) {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        keys.push_back(listCollator().sortKey(name));
    std::vector<int> order(std::size_t(names.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = keys[std::size_t(a)].compare(keys[std::size_t(b)]);
        return c != 0 ? c < 0 : names.at(a) < names.at(b);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (int i : order)
        sorted.append(std::move(names[i]));
    names = std::move(sorted);
}

struct Listing {
    QStringList names; // sorted as listed
    // No entry needed a look at what it leads to (symbolic links, file systems without
    // entry types): only then does the folder's own stamp cover every change of the listing.
    bool plainEntries = true;
};

#ifdef Q_OS_LINUX

// Only names of ASCII bytes take the fast path of the masks below; every other name goes through
// Qt's own wildcard matching, so the entries are those that QDir's name filters give.
bool isAscii(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// One mask, split at ";". "*" followed by plain ASCII (the usual "*.jpg") is compared on the
// name's bytes; other patterns, and names outside ASCII, use the wildcard expression. Hidden
// names, those beginning with ".", match only a pattern that begins with "." too, as in a
// shell: "*.*" lists no hidden file, ".*" lists them all. A file's own name used as the mask is
// one literal name, hidden or not: its "[", "*", "?" and ";" are characters.
class MaskMatcher {
public:
    MaskMatcher(const QString& mask, bool literal) {
        if (literal) {
            Pattern p;
            p.exactName = mask;
            p.dotted = true;
            patterns_.push_back(std::move(p));
            return;
        }
        const QStringList parts = mask.split(';', Qt::SkipEmptyParts);
        everything_ = parts.isEmpty(); // no pattern at all: no filtering
        for (const QString& part : parts) {
            const QString m = part.trimmed();
            // "*.*" means every file, also those without a dot.
            if (m == QLatin1String("*.*") || m == QLatin1String("*")) {
                everything_ = true;
                continue;
            }
            Pattern p;
            p.dotted = m.startsWith('.');
            // A name carried with bytes that are not UTF-8 (the mask a file named alone
            // becomes) is compared whole: no expression can hold those bytes.
            const QString shown = displayFilePath(m);
            if (shown != m && !hasWildcard(m)) {
                p.exactName = m;
                patterns_.push_back(std::move(p));
                continue;
            }
            p.wildcard = QRegularExpression::fromWildcard(shown, Qt::CaseInsensitive);
            if (m.startsWith('*') && isPlain(QStringView(m).mid(1))) {
                p.plainSuffix = true;
                for (const QChar c : QStringView(m).mid(1))
                    p.suffix += lowerAscii(char(c.unicode()));
            }
            patterns_.push_back(std::move(p));
        }
    }

    // `name` is the name as carried, decoded here when a pattern needs it.
    bool matches(const char* bytes, std::size_t length, bool ascii, QString& name) const {
        const bool hidden = bytes[0] == '.';
        if (everything_ && !hidden) return true;
        QString shown; // the name as matched against expressions, which need valid text
        for (const Pattern& p : patterns_) {
            if (hidden && !p.dotted) continue;
            if (p.plainSuffix && ascii) {
                if (endsWith(bytes, length, p.suffix)) return true;
                continue;
            }
            if (name.isNull()) name = filePathFromBytes(QByteArrayView(bytes, qsizetype(length)));
            if (!p.exactName.isNull()) {
                if (name.compare(p.exactName, Qt::CaseInsensitive) == 0) return true;
                continue;
            }
            if (shown.isNull()) shown = displayFilePath(name);
            if (p.wildcard.match(shown).hasMatch()) return true;
        }
        return false;
    }

private:
    struct Pattern {
        QRegularExpression wildcard;
        QString exactName;   // instead of the expression
        bool dotted = false; // begins with ".", so it may match hidden names
        bool plainSuffix = false;
        std::string suffix; // lower case
    };

    static bool hasWildcard(QStringView text) {
        for (const QChar c : text)
            if (c == u'*' || c == u'?' || c == u'[') return true;
        return false;
    }

    static bool isPlain(QStringView text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x80 || u == '*' || u == '?' || u == '[' || u == ']' || u == '\\')
                return false;
        }
        return true;
    }
    static bool endsWith(const char* bytes, std::size_t length, const std::string& suffix) {
        if (length < suffix.size()) return false;
        const char* tail = bytes + (length - suffix.size());
        for (std::size_t i = 0; i < suffix.size(); ++i)
            if (lowerAscii(tail[i]) != suffix[i]) return false;
        return true;
    }

    bool everything_ = false;
    std::vector<Pattern> patterns_;
};

// Every file matching the mask: regular files, special files and links that do not lead to a
// folder; hidden ones only when the mask names them. Names are carried with their bytes, so a
// name that is not UTF-8 is listed and leads back to its file.
Listing readListing(const QString& folder, const QString& mask, bool literalMask) {
    Listing out;
    DIR* dir = opendir(filePathBytes(folder).constData());
    if (!dir) {
        out.plainEntries = false;
        return out;
    }
    const int fd = dirfd(dir);
    const MaskMatcher matcher(mask, literalMask);
    QStringList names;
    while (const dirent* e = readdir(dir)) {
        const char* bytes = e->d_name;
        switch (e->d_type) {
        case DT_DIR:
            continue;
        case DT_REG:
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
            break;
        default: { // a link or an unknown type: what it leads to decides; a broken link is listed
            out.plainEntries = false;
            struct stat target;
            if (fstatat(fd, bytes, &target, 0) == 0 && S_ISDIR(target.st_mode)) continue;
        }
        }
        const std::size_t length = std::strlen(bytes);
        const bool ascii = isAscii(bytes, length);
        QString name;
        if (!matcher.matches(bytes, length, ascii, name)) continue;
        if (name.isNull()) name = filePathFromBytes(QByteArrayView(bytes, qsizetype(length)));
        names.append(std::move(name));
    }
    closedir(dir);
    sortAsListed(names);
    out.names = std::move(names);
    return out;
}

// The folder's sub-folders, links to folders included, hidden ones left out; in the order of
// QDir's Name | IgnoreCase, which compares lower-cased names.
QStringList readSubfolders(const QString& folder) {
    std::vector<std::pair<QString, QString>> found; // lower-cased, as named
    if (DIR* dir = opendir(filePathBytes(folder).constData())) {
        const int fd = dirfd(dir);
        while (const dirent* e = readdir(dir)) {
            const char* bytes = e->d_name;
            if (bytes[0] == '.') continue; // hidden, and the folder itself and its parent
            if (e->d_type != DT_DIR) {
                if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
                struct stat target;
                if (fstatat(fd, bytes, &target, 0) != 0 || !S_ISDIR(target.st_mode)) continue;
            }
            QString name = filePathFromBytes(bytes);
            found.emplace_back(name.toLower(), std::move(name));
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    QStringList names;
    names.reserve(qsizetype(found.size()));
    for (auto& f : found)
        names.append(std::move(f.second));
    return names;
}

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

#else

// Elsewhere the folder is read through QDir, and its stamp is never relied on.
Listing readListing(const QString& folder, const QString& mask, bool literalMask) {
    QStringList filters;
    if (!literalMask) {
        for (const QString& m : mask.split(';', Qt::SkipEmptyParts))
            filters << (m.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : m.trimmed());
    }
    QDir dir(folder);
    dir.setNameFilters(filters);
    Listing out;
    out.names = dir.entryList(
        QDir::Files | QDir::System | (literalMask ? QDir::Hidden : QDir::Filters()), QDir::NoSort);
    if (literalMask) {
        out.names.removeIf(
            [&](const QString& name) { return name.compare(mask, Qt::CaseInsensitive) != 0; });
    }
    sortAsListed(out.names);
    out.plainEntries = false;
    return out;
}

QStringList readSubfolders(const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

#endif

std::int64_t wallClock() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A stamp is relied on only when it is older than this: a change made within the file system's
// timestamp granularity after a reading could otherwise leave the stamp as it was. Two seconds
// covers the coarsest local granularity (one second) with room.
constexpr std::int64_t kSettleTime = 2'000'000'000;

// Beyond this many entries added or removed, refilling the list costs less than moving rows.
constexpr int kMostRowChanges = 256;

// An entry's name as carried, kept only where the text shown differs from it.
constexpr int kNameRole = Qt::UserRole;

QString entryName(const QListWidgetItem* item) {
    const QVariant name = item->data(kNameRole);
    return name.isValid() ? name.toString() : item->text();
}

} // namespace

bool folderStampsAreReliable(const QString& folder) {
#ifdef Q_OS_LINUX
    struct statfs fs;
    if (statfs(filePathBytes(folder).constData(), &fs) != 0) return false;
    // Local file systems whose folder times move with every change of the folder's entries
    // (to the second at worst, on old ext3). Network and FUSE file systems may cache
    // attributes or take their times from another clock: folders there are always read.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
#else
    Q_UNUSED(folder);
    return false;
#endif
}

// ---- file list ----

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    mask_ = QStringLiteral("*.*");
    directory_ = QDir::cleanPath(QDir::currentPath());
}

bool FileList::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QListWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QListWidgetItem* item = itemAt(help->pos());
    const QRect shown = item ? visualItemRect(item) : QRect();
    // Measured from the text: the items all take the first one's size.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    if (item &&
        (shown.left() < 0 || shown.left() + fontMetrics().horizontalAdvance(item->text()) + margin >
                                 viewport()->width()))
        QToolTip::showText(help->globalPos(), item->text(), viewport(), shown);
    else
        QToolTip::hideText();
    return true;
}

void FileList::setDirectory(const QString& directory) {
    directory_ = QDir::cleanPath(QDir(directory).absolutePath());
    reread();
}

void FileList::setNameMask(const QString& mask) {
    mask_ = mask;
    maskIsName_ = false;
    reread();
}

bool FileList::readStamp(const QString& folder, Stamp& stamp) {
#ifdef Q_OS_LINUX
    struct stat st;
    if (stat(filePathBytes(folder).constData(), &st) != 0) return false;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = nanoseconds(st.st_mtim);
    stamp.changed = nanoseconds(st.st_ctim);
    return true;
#else
    Q_UNUSED(folder);
    Q_UNUSED(stamp);
    return false;
#endif
}

void FileList::reread() {
    // The clock is read before the folder, so that any change after the stamp was taken carries
    // a later time than a settled stamp.
    const std::int64_t now = clock_ ? clock_() : wallClock();
    Stamp stamp;
    const bool stamped = readStamp(directory_, stamp);
    const bool sameList =
        listedDirectory_ == directory_ && listedMask_ == mask_ && listedMaskIsName_ == maskIsName_;
    reused_ = stamped && stampTrusted_ && sameList && stamp == stamp_ && count() == names_.size();
    if (!reused_) {
        const Listing listing = readListing(directory_, mask_, maskIsName_);
        const bool settled =
            stamp.modified < now - kSettleTime && stamp.changed < now - kSettleTime;
        stampTrusted_ =
            stamped && settled && listing.plainEntries && folderStampsAreReliable(directory_);
        stamp_ = stamp;
        listedDirectory_ = directory_;
        listedMask_ = mask_;
        listedMaskIsName_ = maskIsName_;
        showEntries(listing.names, sameList);
    }
    setCurrentRow(-1);
}

void FileList::showEntries(const QStringList& names, bool sameList) {
    setUpdatesEnabled(false);
    setCurrentRow(-1);
    if (!sameList || count() != names_.size() || !applyChanges(names)) {
        clear();
        insertEntries(0, names);
    }
    names_ = names;
    setUpdatesEnabled(true);
}

// Moves the list from its entries to `names` by removing and inserting runs of rows; false when
// too many rows would move. Both lists are in the list's order, so one merge finds the runs.
bool FileList::applyChanges(const QStringList& names) {
    struct Change {
        qsizetype at; // first old row of the run
        qsizetype removed;
        qsizetype firstNew;
        qsizetype added;
    };
    std::vector<Change> changes;
    qsizetype changed = 0;
    const qsizetype oldCount = names_.size();
    const qsizetype newCount = names.size();
    qsizetype i = 0;
    qsizetype j = 0;
    auto same = [&] { return i < oldCount && j < newCount && names_.at(i) == names.at(j); };
    while (i < oldCount || j < newCount) {
        if (same()) {
            ++i;
            ++j;
            continue;
        }
        Change c{i, 0, j, 0};
        while ((i < oldCount || j < newCount) && !same()) {
            if (j >= newCount || (i < oldCount && listedBefore(names_.at(i), names.at(j)))) {
                ++i;
                ++c.removed;
            } else {
                ++j;
                ++c.added;
            }
        }
        changed += c.removed + c.added;
        if (changed > kMostRowChanges) return false;
        changes.push_back(c);
    }
    // From the bottom up, so the rows of the runs above keep their numbers.
    for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        if (c->removed > 0) model()->removeRows(int(c->at), int(c->removed));
        if (c->added > 0) insertEntries(int(c->at), names.mid(c->firstNew, c->added));
    }
    return true;
}

// All in one insertion; only names that cannot be shown as they are carry their own.
void FileList::insertEntries(int row, const QStringList& names) {
    QStringList shown;
    shown.reserve(names.size());
    for (const QString& name : names)
        shown.append(displayFilePath(name));
    insertItems(row, shown);
    for (qsizetype i = 0; i < names.size(); ++i)
        if (shown.at(i) != names.at(i)) item(row + int(i))->setData(kNameRole, names.at(i));
}

void FileList::setItemIndex(int index) {
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(index);
}

QString FileList::fileName() const {
    return fileNameAt(itemIndex());
}

QString FileList::fileNameAt(int index) const {
    const QListWidgetItem* entry = item(index);
    return entry ? QDir(directory_).filePath(entryName(entry)) : QString();
}

void FileList::setFileName(const QString& fileName) {
    if (fileName.contains('/')) {
        setDirectory(fileName);
        return;
    }
    auto find = [&] {
        for (qsizetype i = 0; i < names_.size(); ++i)
            if (names_.at(i).compare(fileName, Qt::CaseInsensitive) == 0) return int(i);
        return -1;
    };
    int index = find();
    if (index < 0) {
        mask_ = fileName;
        maskIsName_ = true;
        reread();
        index = find();
    }
    setItemIndex(index);
}

void FileList::keyPressEvent(QKeyEvent* event) {
    Q_EMIT keyPressed(event);
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0) Q_EMIT chosen();
}

void FileList::keyReleaseEvent(QKeyEvent* event) {
    Q_EMIT keyReleased(event);
    QListWidget::keyReleaseEvent(event);
}

void FileList::mousePressEvent(QMouseEvent* event) {
    Q_EMIT mousePressed(event->button());
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint())) Q_EMIT chosen();
}

// ---- folder list ----

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    directory_ = QDir::cleanPath(QDir::currentPath());
    connect(this, &QListWidget::itemActivated, this, &FolderList::openItem);
    fill();
}

void FolderList::setDirectory(const QString& directory) {
    if (!isEnterableFolder(directory))
        throw std::runtime_error("Cannot enter folder " + displayFilePath(directory).toStdString());
    directory_ = QDir::cleanPath(QDir(directory).absolutePath());
    fill();
    if (fileList_) fileList_->setDirectory(directory_);
    Q_EMIT directoryChanged(directory_);
}

void FolderList::fill() {
    clear();
    // The path from the root down to the current folder, then its sub-folders, indented.
    QStringList parts = directory_.split('/', Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    auto add = [this](const QString& name, const QString& target, int depth) {
        auto* it = new QListWidgetItem(QString(depth * 2, ' ') + displayFilePath(name), this);
        it->setData(Qt::UserRole, target);
    };
    add(QStringLiteral("/"), path, 0);
    int depth = 1;
    for (const QString& part : parts) {
        path = QDir(path).filePath(part);
        add(part, path, depth++);
    }
    setCurrentRow(count() - 1);
    const QDir here(directory_);
    for (const QString& sub : readSubfolders(directory_))
        add(sub, here.filePath(sub), depth);
}

void FolderList::openItem(QListWidgetItem* item) {
    if (!item) return;
    try {
        setDirectory(item->data(Qt::UserRole).toString());
    } catch (const std::exception&) {
        // An unreadable folder: stay where we are.
    }
}

// ---- drive selector ----

DriveSelector::DriveSelector(QWidget* parent) : QComboBox(parent) {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        roots << volume.rootPath();
    }
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    for (const QString& root : roots)
        addItem(root, root);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!dirList_ || following_) return;
        try {
            dirList_->setDirectory(itemData(index).toString());
        } catch (const std::exception&) {
            followDirectory(dirList_->directory());
        }
    });
}

void DriveSelector::setFolderList(FolderList* dirList) {
    dirList_ = dirList;
    connect(dirList, &FolderList::directoryChanged, this, &DriveSelector::followDirectory);
    followDirectory(dirList->directory());
}

void DriveSelector::followDirectory(const QString& directory) {
    // Qt cannot look up a folder whose path is not UTF-8; its nearest parent that can be
    // named lies on the same volume, unless it is a mount point itself.
    QString named = directory;
    while (displayFilePath(named) != named) {
        const qsizetype slash = named.lastIndexOf('/');
        named = slash > 0 ? named.left(slash) : QStringLiteral("/");
    }
    const QString root = QStorageInfo(named).rootPath();
    int index = findData(root);
    if (index < 0 && !root.isEmpty()) {
        addItem(root, root);
        index = count() - 1;
    }
    following_ = true;
    setCurrentIndex(index);
    following_ = false;
}

// ---- filter selector ----

TypeFilter::TypeFilter(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int) {
        if (fileList_) fileList_->setNameMask(nameMask());
    });
}

void TypeFilter::setFilter(const QString& filter) {
    filter_ = filter;
    const int keep = std::max(currentIndex(), 0);
    clear();
    const QStringList parts = filter.split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2)
        addItem(parts.at(i), parts.at(i + 1));
    setCurrentIndex(std::min(keep, count() - 1));
}

} // namespace orbelin
