#include "localisation/languages.h"

namespace orbelin::localisation {

const std::array<Language, 5>& languages() {
    static const std::array<Language, 5> table{{
        {"sloveneAction", "Slovenski", "slovene.jez"},
        {"englishAction", "English", "english.jez"},
        {"germanAction", "Deutsch", "deutsch.jez"},
        {"slovakAction", "Slovaški", "slovaski.jez"},
        {"sloveneDialectAction", "No tak... Slovenski", "slovak.jez"},
    }};
    return table;
}

QString languageFileName(int index) {
    if (index < 0 || index >= int(languages().size())) return {};
    return QString::fromLatin1(languages()[std::size_t(index)].file);
}

const QStringList& messageKeys() {
    static const QStringList keys{"10", "11", "30", "31", "32", "33", "34"};
    return keys;
}

const QStringList& captionKeys() {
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

QString buildFilter(const LanguageFile& file) {
    return file.value("20") + "|*.jpg;*.bmp;*.ico;*.pcx;*.gif|" + file.value("21") +
           " (*.jpg)|*.jpg|" + file.value("22") + " (*.bmp)|*.bmp|" + file.value("23") +
           " (*.gif)|*.gif|" + file.value("24") + " (*.ico)|*.ico|" + file.value("25") +
           " (*.pcx)|*.pcx|" + file.value("26") + " (*.*)|*.*";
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

void MessageTexts::takeFrom(const LanguageFile& file) {
    for (const QString& key : messageKeys())
        texts_[key] = file.value(key);
}

} // namespace orbelin::localisation
