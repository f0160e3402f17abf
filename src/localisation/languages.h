#pragma once
// The five languages, the message texts a language file supplies and the file-type filter
// built from it. Each window sets its own captions from the file (see their retranslate()).

#include "localisation/language_file.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace orbelin::localisation {

struct Language {
    const char* objectName; // the menu item's
    const char* caption;    // the item's caption, never translated
    const char* file;       // the file in the program's folder
};

// Indexed by the stored language number, 0 to 4.
const std::array<Language, 5>& languages();
// The file name of a language index; empty outside 0 to 4.
QString languageFileName(int index);

// Shown when the chosen language file cannot be read; never translated.
inline const QString kLanguageNotFound =
    QStringLiteral("      Jezika ne najdem! / Language files not found!      ");

// The message texts a language file replaces, in the order they are taken.
const QStringList& messageKeys();
// Every caption key the windows look up, in the order they apply them: the popup menu, the
// about dialog, the settings dialog. A key may serve more than one control.
const QStringList& captionKeys();

// Every extension the viewer opens, the file-type list's first entry.
QString allPicturesMask();

// An entry of the file-type list after the formats "21" to "25" name, before all files
// ("26"): its key, the English name when a language file lacks the key, and its mask.
struct FilterEntry {
    const char* key;
    const char* english;
    const char* mask;
};
const std::vector<FilterEntry>& laterFilterEntries();
// Those entries as filter text ("|name (mask)|mask" each), named from file, or in English.
QString laterFilter(const LanguageFile* file);

// The file-type list's filter built from values "20" to "26" and the later entries' keys;
// the masks are fixed.
QString buildFilter(const LanguageFile& file);

// The message texts by their language-file key: "10", "11", "30" to "34".
class MessageTexts {
public:
    // The built-in (Slovene) texts.
    static MessageTexts builtIn();

    // Empty for a key without a text.
    QString text(const QString& key) const { return texts_.value(key); }
    // Every message key takes the file's value; a key the file lacks becomes empty.
    void takeFrom(const LanguageFile& file);

private:
    QMap<QString, QString> texts_;
};

} // namespace orbelin::localisation
