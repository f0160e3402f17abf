#pragma once
// Stored settings for tests that start the main window on the real settings file.

#include "services/settings_store.h"

#include <QSettings>
#include <QString>

namespace orbelin::testing {

// The real settings file in the test's private config home.
inline QSettings storeFile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Kelvaro", "Orbelin");
}
inline void clearStore() {
    storeFile().clear();
}
inline QString stored(const QString& name) {
    return SettingsStore().read(name).value_or(QStringLiteral("<missing>"));
}
inline void store(const QString& name, const QString& text) {
    SettingsStore().write(name, text);
}

// What a returning user has stored after the first start, with the given language
// ("0" Slovene, whose texts are the built-in ones): no first-start about dialog follows.
inline void storeReturningUser(const QString& language = QStringLiteral("0")) {
    const char* const values[][2] = {{"prisoten", "ja"},
                                     {"skrci", "ne"},
                                     {"slideshow", "3"},
                                     {"smer showa", "0"},
                                     {"shrani dir", "ne"}};
    for (const auto& v : values)
        store(QLatin1String(v[0]), QLatin1String(v[1]));
    store(QStringLiteral("jezik"), language);
}

} // namespace orbelin::testing
