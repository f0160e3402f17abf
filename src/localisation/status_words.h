#pragma once
// The words of the status bar, by their language-file keys. These keys came after the first
// language files, so a key a file lacks, leaves empty or gives without the placeholders the
// text needs keeps its built-in English text, where the older captions would become empty.

#include "localisation/language_file.h"

#include <QString>
#include <QStringList>

#include <array>

namespace orbelin::localisation {

enum class StatusWord {
    Bits,        // "%1-bit"
    GreyBits,    // "%1-bit grey"
    Vector,      // the depth of a picture drawn from shapes
    Frames,      // "%1 frames", an animation's
    DecimalMark, // in file sizes
    Deleted,     // "%1 (deleted)": the file on view is no longer there
    NotFound,    // the reasons a file did not open
    NoPermission,
    EmptyFile,
    WrongFormat,   // "not a valid %1 file"
    Truncated,     // the rows read are not known
    TruncatedRows, // "truncated: %1 of %2 rows"
    UnknownType,   // "unknown file type (%1)", with the extension
    Page,          // "page %1 / %2", of a file that holds several
};
inline constexpr int kStatusWordCount = int(StatusWord::Page) + 1;

class StatusWords {
public:
    // The built-in English words.
    StatusWords();

    QString text(StatusWord word) const { return texts_[std::size_t(word)]; }
    // Every word the file gives fit for use replaces the one in force; the others go back to
    // their built-in text.
    void takeFrom(const LanguageFile& file);

    // The keys, in the order of StatusWord.
    static const QStringList& keys();
    static QString builtIn(StatusWord word);

private:
    std::array<QString, kStatusWordCount> texts_;
};

} // namespace orbelin::localisation
