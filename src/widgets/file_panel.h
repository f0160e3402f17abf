#pragma once
// The linked file panel: drive selector -> folder list -> file list, and the filter selector
// that sets the file list's mask. Folders are local paths with "/" separators. Names that are
// not UTF-8 are carried with their bytes (core/file_path.h) and shown with U+FFFD; hidden
// files are listed only under a mask that names them.

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>

namespace orbelin {

// True when the file system holding the folder stamps every change of a folder's entries with
// fine-grained times, so that an unchanged stamp means an unchanged folder.
bool folderStampsAreReliable(const QString& folder);

class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    QString directory() const { return directory_; }
    void setDirectory(const QString& directory);
    QString nameMask() const { return mask_; }
    void setNameMask(const QString& mask); // "*.jpg;*.bmp"; matched case-insensitively
    // Brings the entries up to date with the folder; the selection is lost. The folder is not
    // read again when its stamp is that of the last reading and could be relied on then: the
    // stamp was two seconds old, the file system is a reliable one, and no entry was a link.
    void reread();
    // True when the last reread() kept the entries without reading the folder.
    bool reusedListing() const { return reused_; }
    // Wall-clock time in nanoseconds since 1970; tests script it.
    using Clock = std::function<std::int64_t()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // -1 unless an entry is selected: focusing the list makes its first entry current
    // without selecting it.
    int itemIndex() const {
        const QListWidgetItem* item = currentItem();
        return item && item->isSelected() ? currentRow() : -1;
    }
    // Selects without raising chosen(); an index outside the list selects nothing.
    void setItemIndex(int index);
    // The selected entry's folder and name joined; empty without a selection.
    QString fileName() const;
    // Entry index's folder and name joined; empty for an index outside the list.
    QString fileNameAt(int index) const;
    // A path with a folder moves to that folder; a bare name selects that entry, and when
    // the mask does not list it the name becomes the mask, matched literally (a "[" or "*"
    // in the name is no wildcard; a hidden name matches itself).
    void setFileName(const QString& fileName);

Q_SIGNALS:
    void chosen();
    void keyPressed(QKeyEvent* event);
    void keyReleased(QKeyEvent* event);
    void mousePressed(Qt::MouseButton button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A name the list shows only in part is shown whole in a tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    // Identifies one state of a folder's entries: creating, removing or renaming an entry
    // moves its modification and change times.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    static bool readStamp(const QString& folder, Stamp& stamp);
    void showEntries(const QStringList& names, bool sameList);
    void insertEntries(int row, const QStringList& names);
    bool applyChanges(const QStringList& names);

    QString directory_;
    QString mask_;
    bool maskIsName_ = false;
    QStringList names_; // the entries' names as carried, for comparing with the next reading
    QString listedDirectory_;
    QString listedMask_;
    bool listedMaskIsName_ = false;
    Stamp stamp_;
    bool stampTrusted_ = false;
    bool reused_ = false;
    Clock clock_;
};

class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);
    void setFileList(FileList* fileList) { fileList_ = fileList; }

    QString directory() const { return directory_; }
    // Raises FolderReadError-like std::runtime_error when the folder cannot be entered.
    void setDirectory(const QString& directory);

Q_SIGNALS:
    void directoryChanged(const QString& directory);

private:
    void fill();
    void openItem(QListWidgetItem* item);

    FileList* fileList_ = nullptr;
    QString directory_;
};

class DriveSelector : public QComboBox {
    Q_OBJECT
public:
    explicit DriveSelector(QWidget* parent = nullptr);
    void setFolderList(FolderList* dirList);
    // Selects the mounted volume holding the folder.
    void followDirectory(const QString& directory);
    QString drive() const { return currentData().toString(); }

private:
    FolderList* dirList_ = nullptr;
    bool following_ = false;
};

class TypeFilter : public QComboBox {
    Q_OBJECT
public:
    explicit TypeFilter(QWidget* parent = nullptr);
    void setFileList(FileList* fileList) { fileList_ = fileList; }
    // "Name|mask|Name|mask...": keeps the chosen entry's position.
    void setFilter(const QString& filter);
    QString filter() const { return filter_; }
    QString nameMask() const { return currentData().toString(); }

private:
    FileList* fileList_ = nullptr;
    QString filter_;
};

} // namespace orbelin
