/*
 * Parses stored texts into numbers with fixed fallbacks, limits an item index to its group, and
 * lists the default texts.
 */
#include "settings/conversions.h"

#include "core/convert.h"

namespace orbelin::settings {

const std::array<StoredDefault, 5>& Defaults() {
    static const std::array<StoredDefault, 5> defaults{{
        {kFit, "ne"},
        {kLanguage, "1"},
        {kInterval, "3"},
        {kDirection, "0"},
        {kUseFolder, "ne"},
    }};
    return defaults;
}

int LanguageIndex(const QString& stored) {
    return TryStrToInt(stored).value_or(1);
}

int DirectionNumber(const QString& stored) {
    return TryStrToInt(stored).value_or(0);
}

// With count 3, a stored 7 gives 2 and -5 gives -1.
int RadioItemIndex(int stored, int count) {
    if (stored < -1) return -1;
    return stored >= count ? count - 1 : stored;
}

} // namespace orbelin::settings
