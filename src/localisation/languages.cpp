/*
 * Holds the fixed tables of languages, keys and file types, and combines them with a loaded
 * LanguageFile into the file-type filter and the message texts. The tables are built on first use
 * and handed out by const reference. A key the file lacks is treated in two ways: the later filter
 * entries fall back to English, while the older filter names and the messages become empty.
 */
#include "localisation/languages.h"

namespace orbelin::localisation {

const std::array<Language, 5>& languages() {
    // Position is the language number, so reordering rows would make a stored number open another
    // file.
    static const std::array<Language, 5> table{{
        {"sloveneAction", "Slovenski", "slovene.jez"},
        {"englishAction", "English", "english.jez"},
        {"germanAction", "Deutsch", "deutsch.jez"},
        {"slovakAction", "Slovaški", "slovaski.jez"},
        {"sloveneDialectAction", "No tak... Slovenski", "slovak.jez"},
    }};
    return table;
}

// The range check comes first because the table is indexed unchecked; a stored number may be
// anything, negative included.
QString languageFileName(int index) {
    if (index < 0 || index >= int(languages().size())) return {};
    return QString::fromLatin1(languages()[std::size_t(index)].file);
}

const QStringList& messageKeys() {
    static const QStringList keys{"10", "11", "30", "31", "32", "33", "34"};
    return keys;
}

const QStringList& captionKeys() {
    // "Vredu" and "vredu" differ only in case, which LanguageFile::value ignores, so both take the
    // same line of a file.
    static const QStringList keys{// the popup menu
                                  "meni1", "meni2", "meni3", "meni4", "meni5", "Oprogramu1",
                                  "Izhod1", "Jezik", "Tiskaj", "Osvezi1",
                                  // the about dialog
                                  "Vredu",
                                  // the settings dialog
                                  "meni2", "radio0", "radio1", "radio2", "radio3", "nast1", "nast2",
                                  "meni1", "dir1", "meni3", "vredu", "nast3", "nast4"};
    return keys;
}

QString allPicturesMask() {
    return QStringLiteral("*.jpg;*.bmp;*.ico;*.pcx;*.gif;*.png;*.webp;*.tif;*.tiff;*.tga;*.svg;"
                          "*.svgz;*.avif;*.heic;*.heif;*.jxl");
}

const std::vector<FilterEntry>& laterFilterEntries() {
    static const std::vector<FilterEntry> entries{
        {"filter.png", "PNG files", "*.png"},           {"filter.webp", "WebP files", "*.webp"},
        {"filter.tiff", "TIFF files", "*.tif;*.tiff"},  {"filter.tga", "TGA files", "*.tga"},
        {"filter.svg", "SVG drawings", "*.svg;*.svgz"}, {"filter.avif", "AVIF files", "*.avif"},
        {"filter.heic", "HEIC files", "*.heic;*.heif"}, {"filter.jxl", "JPEG XL files", "*.jxl"},
    };
    return entries;
}

// Each entry brings its own leading "|", so the result can follow a filter that ends without one:
// "|PNG files (*.png)|*.png". A null file gives the English names, as does an empty value.
QString laterFilter(const LanguageFile* file) {
    QString filter;
    for (const FilterEntry& e : laterFilterEntries()) {
        QString name = file ? file->value(QString::fromLatin1(e.key)) : QString();
        if (name.isEmpty()) name = QString::fromUtf8(e.english);
        filter += '|' + name + " (" + e.mask + ")|" + e.mask;
    }
    return filter;
}

// Names and masks alternate between "|" signs, so one separator too many or too few would shift
// every later pair. The "*.pcx" mask has none after it because laterFilter() begins with one.
QString buildFilter(const LanguageFile& file) {
    return file.value("20") + "|" + allPicturesMask() + "|" + file.value("21") + " (*.jpg)|*.jpg|" +
           file.value("22") + " (*.bmp)|*.bmp|" + file.value("23") + " (*.gif)|*.gif|" +
           file.value("24") + " (*.ico)|*.ico|" + file.value("25") + " (*.pcx)|*.pcx" +
           laterFilter(&file) + "|" + file.value("26") + " (*.*)|*.*";
}

MessageTexts MessageTexts::builtIn() {
    MessageTexts m;
    m.texts_ = {
        {"10", QStringLiteral("Tega formata pa ne poznam!!")},
        {"11", QStringLiteral("Izhod iz programa?")},
        {"30", QStringLiteral("Si prepričan, da želiš izbrisati datoteko ")},
        {"31", QStringLiteral("Brisanje")},
        {"32", QStringLiteral("Direktorij")},
        {"33", QStringLiteral("ne obstaja!")},
        {"34", QStringLiteral("Prislo je do napake pri brisanju!")},
    };
    return m;
}

// Overwrites without a fallback: after a file lacking "31", that text is empty and the built-in
// one is gone until builtIn() is called again.
void MessageTexts::takeFrom(const LanguageFile& file) {
    for (const QString& key : messageKeys())
        texts_[key] = file.value(key);
}

} // namespace orbelin::localisation
