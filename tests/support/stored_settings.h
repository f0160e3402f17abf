#pragma once
// Stored settings for tests that start the main window on the real settings file.

#include "services/settings_store.h"

#include <QString>

namespace orbelin::testing {

// What a returning user has stored after the first start, with the given language
// ("0" Slovene, whose texts are the built-in ones): no first-start about dialog follows.
inline void StoreReturningUser(const QString& language = QStringLiteral("0")) {
    const char* const values[][2] = {{"prisoten", "ja"},
                                     {"skrci", "ne"},
                                     {"slideshow", "3"},
                                     {"smer showa", "0"},
                                     {"shrani dir", "ne"}};
    for (const auto& v : values)
        WriteRegistryString(kRegistryKey, v[0], v[1]);
    WriteRegistryString(kRegistryKey, QStringLiteral("jezik"), language);
}

} // namespace orbelin::testing
