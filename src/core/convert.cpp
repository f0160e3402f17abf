/*
 * Parses the text in one pass from left to right, gathering digits in a 64-bit value. Text that
 * breaks the format or the range gives an empty result, which the throwing variant turns into a
 * ConversionError.
 */
#include "core/convert.h"

#include <cstdint>

namespace orbelin {

std::optional<int> TryStrToInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const bool hex = i < n && text[i] == '$';
    if (hex) ++i;
    // Blanks alone, a lone sign or a lone "$" end here, since at least one digit must follow.
    if (i >= n) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        // Testing after each digit keeps value within 32 bits before the next multiplication, so a
        // text of any length cannot overflow the 64 bits.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (hex) {
        const auto bits = static_cast<std::uint32_t>(value);
        // Unsigned subtraction wraps: "-$1" gives 0xFFFFFFFF, which is -1, just as "$FFFFFFFF"
        // does.
        const auto v = static_cast<std::int32_t>(negative ? 0u - bits : bits);
        return v;
    }
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    if (negative ? value > 2147483648ull : value > 2147483647ull) return std::nullopt;
    return static_cast<int>(negative ? -static_cast<std::int64_t>(value)
                                     : static_cast<std::int64_t>(value));
}

int StrToInt(const QString& text) {
    if (auto v = TryStrToInt(text)) return *v;
    throw ConversionError("'" + text.toStdString() + "' is not a valid integer value");
}

} // namespace orbelin
