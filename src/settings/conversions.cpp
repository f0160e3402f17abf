#include "settings/conversions.h"

#include <cstdint>
#include <limits>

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

std::optional<int> StrToInt(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    }
    if (i == n) return std::nullopt;
    // Hexadecimal digits give the bit pattern, so "$FFFFFFFF" is -1 as on the platform.
    const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : std::int64_t(1) << 31;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        if (d < 0) return std::nullopt;
        value = value * base + d;
        if (value > limit) return std::nullopt;
    }
    if (base == 16) {
        const int v = static_cast<int>(static_cast<std::uint32_t>(value));
        return negative && v != std::numeric_limits<int>::min() ? -v : v;
    }
    if (negative) return static_cast<int>(-value);
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

int LanguageIndex(const QString& stored) { return StrToInt(stored).value_or(1); }

int DirectionNumber(const QString& stored) { return StrToInt(stored).value_or(0); }

int RadioItemIndex(int stored, int count) {
    if (stored < -1) return -1;
    return stored >= count ? count - 1 : stored;
}

} // namespace orbelin::settings
