#pragma once
// The five languages, the texts a language file supplies and where each one goes.

#include "localisation/language_file.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

namespace orbelin::localisation {

struct Language {
    const char* item;    // the menu item's name
    const char* caption; // the item's caption, never translated
    const char* file;    // the file beside the program
};

// Indexed by the stored "jezik" value, 0 to 4.
const std::array<Language, 5>& Languages();
// The file name of a language index; empty outside 0 to 4.
QString LanguageFileName(int index);

// The folder of the program file with its trailing "/". Tests point it elsewhere;
// an empty text goes back to the program's own folder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// Shown when the chosen language file cannot be read; never translated.
inline const QString kLanguageNotFound =
    QStringLiteral("      Jezika ne najdem! / Language files not found!      ");

// The message texts a language file replaces, in the order they are taken.
const QStringList& MessageKeys();

// The captions a language file sets, named after the control that shows them.
enum class Caption {
    // popup menu of the main window
    meni1,
    meni2,
    meni3,
    meni4,
    meni5,
    Oprogramu1,
    Izhod1,
    Jezik,
    Tiskaj,
    Osvezi1,
    // the about dialog
    AboutButton1,
    // the settings dialog
    Label3,
    RadioGroup1,
    RadioItem0,
    RadioItem1,
    RadioItem2,
    Label1,
    Label2,
    CheckBox1,
    CheckBox2,
    SettingsDialog,
    SettingsButton1,
    Button2,
    Button3,
};

struct CaptionRule {
    const char* key;
    Caption target;
};

// In the order they are applied: the popup menu, the about dialog, the settings dialog.
const std::vector<CaptionRule>& CaptionRules();

// The file-type list's filter built from values "20" to "26"; the masks are fixed.
QString BuildFilter(const LanguageFile& file);

// Everything a loaded file sets, looked up once.
struct LanguageTexts {
    std::vector<std::pair<QString, QString>> messages; // key, text; in MessageKeys order
    QString filter;
    std::vector<std::pair<Caption, QString>> captions; // in CaptionRules order
};
LanguageTexts TextsOf(const LanguageFile& file);

} // namespace orbelin::localisation
