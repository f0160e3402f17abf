#include "localisation/languages.h"

#include <QCoreApplication>
#include <QDir>

namespace orbelin::localisation {
namespace {
QString& programFolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

const std::array<Language, 5>& Languages() {
    static const std::array<Language, 5> table{{
        {"SLO", "Slovenski", "slovene.jez"},
        {"UK", "English", "english.jez"},
        {"D", "Deutsch", "deutsch.jez"},
        {"SK", "Slovaški", "slovaski.jez"},
        {"SK0", "No tak... Slovenski", "slovak.jez"},
    }};
    return table;
}

QString LanguageFileName(int index) {
    if (index < 0 || index >= int(Languages().size())) return {};
    return QString::fromLatin1(Languages()[std::size_t(index)].file);
}

QString ProgramFolder() {
    QString folder = programFolderOverride();
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

void SetProgramFolder(const QString& folder) {
    programFolderOverride() = folder;
}

const QStringList& MessageKeys() {
    static const QStringList keys{"10", "11", "30", "31", "32", "33", "34"};
    return keys;
}

const std::vector<CaptionRule>& CaptionRules() {
    static const std::vector<CaptionRule> rules{
        {"meni1", Caption::meni1},          {"meni2", Caption::meni2},
        {"meni3", Caption::meni3},          {"meni4", Caption::meni4},
        {"meni5", Caption::meni5},          {"Oprogramu1", Caption::Oprogramu1},
        {"Izhod1", Caption::Izhod1},        {"Jezik", Caption::Jezik},
        {"Tiskaj", Caption::Tiskaj},        {"Osvezi1", Caption::Osvezi1},
        {"Vredu", Caption::AboutButton1},   {"meni2", Caption::Label3},
        {"radio0", Caption::RadioGroup1},   {"radio1", Caption::RadioItem0},
        {"radio2", Caption::RadioItem1},    {"radio3", Caption::RadioItem2},
        {"nast1", Caption::Label1},         {"nast2", Caption::Label2},
        {"meni1", Caption::CheckBox1},      {"dir1", Caption::CheckBox2},
        {"meni3", Caption::SettingsDialog}, {"vredu", Caption::SettingsButton1},
        {"nast3", Caption::Button2},        {"nast4", Caption::Button3},
    };
    return rules;
}

QString BuildFilter(const LanguageFile& file) {
    return file.Value("20") + "|*.jpg;*.bmp;*.ico;*.pcx;*.gif|" + file.Value("21") +
           " (*.jpg)|*.jpg|" + file.Value("22") + " (*.bmp)|*.bmp|" + file.Value("23") +
           " (*.gif)|*.gif|" + file.Value("24") + " (*.ico)|*.ico|" + file.Value("25") +
           " (*.pcx)|*.pcx|" + file.Value("26") + " (*.*)|*.*";
}

LanguageTexts TextsOf(const LanguageFile& file) {
    LanguageTexts texts;
    for (const QString& key : MessageKeys())
        texts.messages.emplace_back(key, file.Value(key));
    texts.filter = BuildFilter(file);
    for (const CaptionRule& rule : CaptionRules())
        texts.captions.emplace_back(rule.target, file.Value(QLatin1String(rule.key)));
    return texts;
}

} // namespace orbelin::localisation
