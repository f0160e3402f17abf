/*
 * Converts between a file name's bytes and a QString that can carry invalid bytes as lone
 * surrogates, and uses the result to query and open files. Decoding and encoding both have a fast
 * path through Qt for ordinary names and a slow one that walks the text unit by unit. On Unix the
 * file functions turn the path back into bytes and call the system directly; elsewhere they hand
 * the path to Qt's classes.
 */
#include "core/file_path.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orbelin {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + byte, for bytes 0x80 to 0xFF

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at s[0], or 0 when it is not one: no overlong
// forms, no surrogates, nothing above U+10FFFF.
int sequenceLength(const unsigned char* s, qsizetype left, char32_t& code) {
    const unsigned char b = s[0];
    int length;
    // Most lead bytes accept any continuation byte second; four of them narrow the range. E0 9F
    // would spell U+07FF, which fits in two bytes, so E0 starts at A0. ED stops at 9F, before
    // U+D800; F0 starts at 90, which is U+10000; F4 stops at 8F, the end of U+10FFFF.
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // C0 and C1 are left out because they could only spell codes below 0x80, which take one byte.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so no byte past the end is read. After a return of 0, code may
    // hold a partial value and must not be used.
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(s[i])) return 0;
        code = (code << 6) | (s[i] & 0x3F);
    }
    return length;
}

bool isEscape(char16_t c) {
    // U+DC00 to U+DC7F do not count: bytes below 0x80 are never escaped.
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

// True when the path holds a surrogate that is not half of a pair.
bool hasLoneSurrogate(const QString& path) {
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = path.at(i);
        if (!c.isSurrogate()) continue;
        if (c.isHighSurrogate() && i + 1 < n && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

} // namespace

QString filePathFromBytes(QByteArrayView bytes) {
    // Nearly every name is valid UTF-8: Qt's own decoder is the fast one. It drops a leading
    // byte-order mark, which a name must keep.
    if (bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString path;
    path.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            path.append(QChar(b));
            ++i;
            continue;
        }
        char32_t code = 0;
        const int length = sequenceLength(s + i, n - i, code);
        // Only one byte is consumed, so a sequence starting right after it is still found: E2 82
        // 41 becomes U+DCE2, U+DC82 and "A".
        if (length == 0) {
            path.append(QChar(char16_t(kEscapeBase + b)));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // A code this high needs two UTF-16 units, which fromUcs4 writes as a proper surrogate
            // pair.
            const char32_t ucs[] = {code};
            path.append(QString::fromUcs4(ucs, 1));
        } else {
            path.append(QChar(char16_t(code)));
        }
        i += length;
    }
    return path;
}

QByteArray filePathBytes(const QString& path) {
    if (!hasLoneSurrogate(path)) return QFile::encodeName(path);
    QByteArray bytes;
    // UTF-8 needs at most three bytes for one UTF-16 unit; a pair takes four for two units.
    bytes.reserve(path.size() * 3);
    qsizetype run = 0; // start of the text not yet encoded
    // Encodes the text before end and moves run past the unit at end, which the caller writes
    // itself as a raw byte.
    auto flush = [&](qsizetype end) {
        bytes += QFile::encodeName(path.mid(run, end - run));
        run = end + 1;
    };
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = path.at(i).unicode();
        // Pairs are stepped over whole, because their low half can look like an escape: U+10080 is
        // D800 DC80, and its DC80 carries no byte.
        if (QChar::isHighSurrogate(c) && i + 1 < n && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Any other lone surrogate stays in the run and goes through encodeName with the text
        // around it.
        if (isEscape(c)) {
            flush(i);
            bytes += char(c - kEscapeBase);
        }
    }
    bytes += QFile::encodeName(path.mid(run));
    return bytes;
}

QString displayFilePath(const QString& path) {
    if (!hasLoneSurrogate(path)) return path;
    QString shown = path;
    const qsizetype n = shown.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = shown.at(i);
        if (!c.isSurrogate()) continue;
        if (c.isHighSurrogate() && i + 1 < n && shown.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // One unit replaces one unit, so the length n and the index stay valid.
        shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QString localFilePath(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    // A host makes it a network path, which Qt spells out itself.
    if (!url.host().isEmpty()) return url.toLocalFile();
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing. "%FF" then becomes the
    // byte 0xFF and, as invalid UTF-8, U+DCFF; decoding through text would have lost it.
    return filePathFromBytes(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

#ifdef Q_OS_UNIX

bool isRegularFile(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(filePathBytes(path).constData(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool isEnterableFolder(const QString& path) {
    const QByteArray bytes = filePathBytes(path);
    struct stat st {};
    // For a folder, X_OK asks for the right to search it, not to run it.
    return !path.isEmpty() && ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(bytes.constData(), X_OK) == 0;
}

FileFacts fileFacts(const QString& path) {
    FileFacts facts;
    const QByteArray bytes = filePathBytes(path);
    struct stat st {};
    // An empty path or a failed stat returns the defaults: not there, not readable, size -1.
    if (path.isEmpty() || ::stat(bytes.constData(), &st) != 0) return facts;
    facts.exists = true;
    facts.readable = ::access(bytes.constData(), R_OK) == 0;
    facts.size = qint64(st.st_size);
    return facts;
}

bool openForReading(QFile& file, const QString& path) {
    if (path.isEmpty()) return false;
    // Not blocking: opening a pipe with no writer would otherwise wait for one.
    const int fd =
        ::open(filePathBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // The check is made on the open descriptor, not on the name, so the file tested is the one
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

#else

bool isRegularFile(const QString& path) {
    return QFileInfo(path).isFile();
}

bool isEnterableFolder(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && info.isExecutable();
}

FileFacts fileFacts(const QString& path) {
    const QFileInfo info(path);
    FileFacts facts;
    // Leaves the same defaults as the Unix version, so callers need not tell the platforms apart.
    if (path.isEmpty() || !info.exists()) return facts;
    facts.exists = true;
    facts.readable = info.isReadable();
    facts.size = info.size();
    return facts;
}

bool openForReading(QFile& file, const QString& path) {
    // Tested before the file is opened, so a folder is refused without touching file.
    if (!QFileInfo(path).isFile()) return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

#endif

} // namespace orbelin
