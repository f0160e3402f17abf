#pragma once
// Follows the listed folder and the picture on view on disk: files added, removed or renamed in
// the folder, and the picture's file written anew. A burst of changes (a copy of many files, a
// program saving in steps) is told once, a moment after it has settled.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace orbelin {

class FileList;

class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject* parent = nullptr);

    // The folder and the file to follow from now on; either empty for none. Unchanged paths
    // keep their watches.
    void follow(const QString& folder, const QString& file);
    QString folder() const { return folder_; }
    QString file() const { return file_; }

    // How long a burst of changes must have been quiet before it is told.
    static constexpr int kSettleMs = 250;

Q_SIGNALS:
    void folderChanged();
    void fileChanged();

private:
    void watch(QString& current, const QString& path);

    QFileSystemWatcher watcher_;
    QTimer folderSettled_, fileSettled_;
    QString folder_, file_;
};

// Reads the list's folder again, keeping the selected file selected where it now stands; a
// file that has gone leaves its place selected, as a refresh does.
void followFolderChange(FileList& list);

} // namespace orbelin
