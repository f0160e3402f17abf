#pragma once
// Language files: 8-bit Windows-1250 text, one key=value entry per line.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbelin::localisation {

// Every byte maps to one character; the five bytes the code page leaves undefined map to the
// control characters of the same value, as the platform's own conversion does.
QString decodeWindows1250(const QByteArray& bytes);
// Characters outside the code page become "?". For writing test fixtures and the files.
QByteArray encodeWindows1250(const QString& text);

// CR LF, a lone LF and a lone CR each end a line; a final line break opens no empty line.
QStringList splitLines(const QString& text);

// Larger files are refused before anything is read: no language file comes near it.
inline constexpr qint64 kMaxLanguageFileBytes = 16 * 1024 * 1024;

class LanguageFile {
public:
    LanguageFile() = default;
    explicit LanguageFile(QStringList lines) : lines_(std::move(lines)) {}

    // Empty when the path names no readable file (a folder, a missing file, one too large).
    static std::optional<LanguageFile> load(const QString& path);

    // The value of the first line whose text before its first "=" equals the key, letter
    // case ignored, nothing trimmed; the empty text when no line matches.
    QString value(const QString& key) const;

    const QStringList& lines() const { return lines_; }

private:
    QStringList lines_;
};

} // namespace orbelin::localisation
