#pragma once
// File names as Linux has them: bytes, not always UTF-8. Every path the viewer handles is a
// QString that carries its bytes without loss: valid UTF-8 decodes as usual, and each byte of
// an invalid sequence becomes the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF), which no
// valid text holds. Qt's own file classes would turn such a byte into U+FFFD and lose the file,
// so these paths reach the file system through the functions below.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QFile;
class QUrl;

namespace orbelin {

// The path for a file name's bytes. For valid UTF-8 this is the text QString::fromUtf8 gives,
// a leading byte-order mark included.
QString filePathFromBytes(QByteArrayView bytes);
// The bytes again: the exact inverse of filePathFromBytes. A lone surrogate that carries no
// byte is encoded as QFile::encodeName encodes it.
QByteArray filePathBytes(const QString& path);
// The path as it can be shown: each carried byte as U+FFFD.
QString displayFilePath(const QString& path);

// The local path of a file:// address, taken from its percent-encoded bytes; empty for any
// other address.
QString localFilePath(const QUrl& url);

// True when the path leads, through links, to a regular file.
bool isRegularFile(const QString& path);
// True when the path leads, through links, to a folder that may be entered.
bool isEnterableFolder(const QString& path);

// What the file system says of a path, through links.
struct FileFacts {
    bool exists = false;
    bool readable = false; // by this process
    qint64 size = -1;      // -1 when it is not there
};
FileFacts fileFacts(const QString& path);

// Opens a regular file for reading by its bytes; the file owns the descriptor. Folders,
// devices and pipes are refused, as reading them could block or never end.
bool openForReading(QFile& file, const QString& path);

} // namespace orbelin
