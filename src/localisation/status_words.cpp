/*
 * Keeps one text for each StatusWord, starting in English and replaced from a language file where
 * its value is usable. The enum, the entry table and the stored texts share one index, so their
 * orders must match.
 */
#include "localisation/status_words.h"

namespace orbelin::localisation {
namespace {

// The count must agree with the English text, since fitForUse() judges translations by it alone.
struct Entry {
    const char* key;
    const char* english;
    int placeholders; // %1 to %n, each of which a translation must keep
};

// In the order of StatusWord.
constexpr std::array<Entry, kStatusWordCount> kEntries{{
    {"status.bits", "%1-bit", 1},
    {"status.greyBits", "%1-bit grey", 1},
    {"status.vector", "vector", 0},
    {"status.frames", "%1 frames", 1},
    {"status.decimalMark", ".", 0},
    {"status.deleted", "%1 (deleted)", 1},
    {"status.notFound", "not found", 0},
    {"status.noPermission", "no permission to read", 0},
    {"status.emptyFile", "file is empty", 0},
    {"status.wrongFormat", "not a valid %1 file", 1},
    {"status.truncated", "truncated", 0},
    {"status.truncatedRows", "truncated: %1 of %2 rows", 2},
    {"status.unknownType", "unknown file type (%1)", 1},
    {"status.page", "page %1 / %2", 2},
}};

// With two placeholders, "%2 / %1" passes, as order is free, but "%1" alone fails.
bool fitForUse(const QString& value, int placeholders) {
    if (value.isEmpty()) return false;
    for (int n = 1; n <= placeholders; ++n)
        if (!value.contains(QLatin1Char('%') + QString::number(n))) return false;
    return true;
}

} // namespace

// Fills each text at once, so text() works before a file is taken.
StatusWords::StatusWords() {
    for (int i = 0; i < kStatusWordCount; ++i)
        texts_[std::size_t(i)] = builtIn(StatusWord(i));
}

QString StatusWords::builtIn(StatusWord word) {
    return QString::fromUtf8(kEntries[std::size_t(word)].english);
}

const QStringList& StatusWords::keys() {
    static const QStringList list = [] {
        QStringList k;
        for (const Entry& e : kEntries)
            k << QString::fromLatin1(e.key);
        return k;
    }();
    return list;
}

// Rewrites each slot, so no word of an earlier language file survives when the next one lacks it.
void StatusWords::takeFrom(const LanguageFile& file) {
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        const QString value = file.value(QString::fromLatin1(kEntries[i].key));
        texts_[i] = fitForUse(value, kEntries[i].placeholders)
                        ? value
                        : QString::fromUtf8(kEntries[i].english);
    }
}

} // namespace orbelin::localisation
