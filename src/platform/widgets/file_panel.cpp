/*
 * Four linked selectors for picking a file: drive, folder, file and filter. A choice in the drive
 * box calls SetDirectory on the folder list, which refills itself, points the file list at the new
 * folder and then emits DirectoryChanged; the drive box listens to that signal to show the
 * matching volume. The filter box hands its mask to the file list. The file list is read again
 * from disk whenever its folder or mask is set.
 */
#include "platform/widgets/file_panel.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStorageInfo>

#include <algorithm>
#include <stdexcept>

namespace orbelin {

// ---- file list ----

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    mask_ = QStringLiteral("*.*");
    directory_ = QDir::currentPath();
}

void TFileListBox::SetDirectory(const QString& directory) {
    directory_ = QDir::cleanPath(QDir(directory).absolutePath());
    Update();
}

void TFileListBox::SetMask(const QString& mask) {
    mask_ = mask;
    Update();
}

// Rebuilds the list from disk and leaves nothing selected. The mask may hold several patterns:
// "*.bmp; *.ico" becomes the two filters "*.bmp" and "*.ico", trimmed of blanks.
void TFileListBox::Update() {
    QStringList filters;
    for (const QString& m : mask_.split(';', Qt::SkipEmptyParts)) {
        // "*.*" means every file, also those without a dot.
        filters << (m.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : m.trimmed());
    }
    QDir dir(directory_);
    dir.setNameFilters(filters);
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case fall back to an exact comparison, so their order doesn't
        // depend on how the disk lists them.
        return c != 0 ? c < 0 : a < b;
    });
    setUpdatesEnabled(false);
    clear();
    addItems(names);
    setCurrentRow(-1);
    setUpdatesEnabled(true);
}

void TFileListBox::SetItemIndex(int index) {
    if (index < 0 || index >= count()) {
        setCurrentRow(-1);
        clearSelection();
        return;
    }
    setCurrentRow(index);
}

QString TFileListBox::FileName() const {
    const QListWidgetItem* item = currentItem();
    // An item can be current without being selected; only a selected one counts as the chosen
    // file.
    if (!item || !item->isSelected()) return {};
    return QDir(directory_).filePath(item->text());
}

// Text with a slash is taken as a folder. Other text is looked up as a name, ignoring case; if it
// isn't listed it becomes the mask, so "*.ico" narrows the list to icons. The second search then
// selects a file of that very name, if one appeared.
void TFileListBox::SetFileName(const QString& fileName) {
    if (fileName.contains('/')) {
        SetDirectory(fileName);
        return;
    }
    auto find = [&] {
        for (int i = 0; i < count(); ++i)
            if (item(i)->text().compare(fileName, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    int index = find();
    if (index < 0) {
        mask_ = fileName;
        Update();
        index = find();
    }
    SetItemIndex(index);
}

void TFileListBox::keyPressEvent(QKeyEvent* event) {
    Q_EMIT KeyDown(event);
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    // Keys count as a click only when they moved the current row to a real item.
    if (currentRow() != before && currentRow() >= 0) Q_EMIT Click();
}

void TFileListBox::keyReleaseEvent(QKeyEvent* event) {
    Q_EMIT KeyUp(event);
    QListWidget::keyReleaseEvent(event);
}

void TFileListBox::mousePressEvent(QMouseEvent* event) {
    Q_EMIT MouseDown(event->button());
    // The base class handles the press first, so a Click receiver that asks for FileName() gets
    // the item just pressed.
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        Q_EMIT Click();
}

// ---- folder list ----

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    directory_ = QDir::cleanPath(QDir::currentPath());
    connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::openItem);
    fill();
}

// The folder is checked before anything changes, so a throw leaves the lists as they were.
// Entering a folder needs its execute permission, hence isExecutable().
void TDirectoryListBox::SetDirectory(const QString& directory) {
    const QFileInfo info(directory);
    if (directory.isEmpty() || !info.isDir() || !info.isExecutable())
        throw std::runtime_error("Cannot enter folder " + directory.toStdString());
    directory_ = QDir::cleanPath(info.absoluteFilePath());
    fill();
    if (fileList_) fileList_->SetDirectory(directory_);
    Q_EMIT DirectoryChanged(directory_);
}

void TDirectoryListBox::fill() {
    // For "/usr/share" the rows are "/", "usr" indented by 2 and "share" by 4, then the
    // sub-folders by 6. Each item keeps its full path in UserRole, because its text is only an
    // indented name.
    clear();
    // The path from the root down to the current folder, then its sub-folders, indented.
    QStringList parts = directory_.split('/', Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    auto add = [this](const QString& text, const QString& target, int depth) {
        auto* it = new QListWidgetItem(QString(depth * 2, ' ') + text, this);
        it->setData(Qt::UserRole, target);
    };
    add(QStringLiteral("/"), path, 0);
    int depth = 1;
    for (const QString& part : parts) {
        path = QDir(path).filePath(part);
        add(part, path, depth++);
    }
    // Must run before the sub-folders are added: the last row is still the current folder.
    setCurrentRow(count() - 1);
    const QStringList subs =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& sub : subs) add(sub, QDir(directory_).filePath(sub), depth);
}

void TDirectoryListBox::openItem(QListWidgetItem* item) {
    if (!item) return;
    try {
        // The path is copied out first, since SetDirectory refills the list and thereby deletes
        // item.
        SetDirectory(item->data(Qt::UserRole).toString());
    } catch (const std::exception&) {
        // An unreadable folder: stay where we are.
    }
}

// ---- drive selector ----

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        roots << volume.rootPath();
    }
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    for (const QString& root : roots) addItem(root, root);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!dirList_ || following_) return;
        try {
            dirList_->SetDirectory(itemData(index).toString());
        } catch (const std::exception&) {
            // The folder list didn't move, so the box returns to the volume of the folder still
            // open.
            FollowDirectory(dirList_->Directory());
        }
    });
}

// dirList must not be null. The direct call at the end syncs the box at once, without waiting for
// the first DirectoryChanged.
void TDriveComboBox::SetDirList(TDirectoryListBox* dirList) {
    dirList_ = dirList;
    connect(dirList, &TDirectoryListBox::DirectoryChanged, this, &TDriveComboBox::FollowDirectory);
    FollowDirectory(dirList->Directory());
}

void TDriveComboBox::FollowDirectory(const QString& directory) {
    const QString root = QStorageInfo(directory).rootPath();
    int index = findData(root);
    // A volume mounted after the box was filled is appended on first visit.
    if (index < 0 && !root.isEmpty()) {
        addItem(root, root);
        index = count() - 1;
    }
    // While following_ is set, the activated handler ignores the index change, so following a
    // folder can't send the folder list to the volume's root.
    following_ = true;
    setCurrentIndex(index);
    following_ = false;
}

// ---- filter selector ----

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int) {
        if (fileList_) fileList_->SetMask(Mask());
    });
}

void TFilterComboBox::SetFilter(const QString& filter) {
    filter_ = filter;
    const int keep = std::max(currentIndex(), 0);
    clear();
    const QStringList parts = filter.split('|');
    // Parts come in pairs, label then mask: "Icons|*.ico|Bitmaps|*.bmp" makes two entries, and an
    // unpaired last part is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) addItem(parts.at(i), parts.at(i + 1));
    // The former position is kept where possible: 3 becomes 1 when two entries remain, and -1 when
    // there are none.
    setCurrentIndex(std::min(keep, count() - 1));
}

} // namespace orbelin
