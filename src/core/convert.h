#pragma once
// The platform's text-to-integer conversion: leading blanks, an optional sign, decimal digits
// or "$" and hexadecimal digits, nothing after; 32-bit range (hexadecimal up to $FFFFFFFF,
// which wraps into the negative half).

#include <QString>

#include <optional>
#include <stdexcept>

namespace orbelin {

class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::optional<int> TryStrToInt(const QString& text);
// Raises ConversionError("'text' is not a valid integer value").
int StrToInt(const QString& text);

} // namespace orbelin
