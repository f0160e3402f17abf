#pragma once
// The stored values' names and the conversions between stored texts and controls.

#include <QString>

#include <array>

namespace orbelin::settings {

inline const QString kMarker = QStringLiteral("prisoten");
inline const QString kFit = QStringLiteral("skrci");
inline const QString kLanguage = QStringLiteral("jezik");
inline const QString kInterval = QStringLiteral("slideshow");
inline const QString kDirection = QStringLiteral("smer showa");
inline const QString kFolder = QStringLiteral("dir");
inline const QString kUseFolder = QStringLiteral("shrani dir");
inline const QString kVersion = QStringLiteral("verzija");

inline const QString kYes = QStringLiteral("ja");
inline const QString kNo = QStringLiteral("ne");
inline const QString kVersionText = QStringLiteral("2.0");

struct StoredDefault {
    const QString& name;
    const char* text;
};
// What the defaults write, in this order.
const std::array<StoredDefault, 5>& Defaults();

// Exactly "ja", letter case counting.
inline bool IsYes(const QString& text) {
    return text == kYes;
}
inline QString YesNo(bool on) {
    return on ? kYes : kNo;
}

// Numbers are read with the platform's integer conversion (core/convert.h).
// A stored language that is missing or no number counts as the default, English (1); any
// number is kept, so one outside 0 to 4 still changes no mark and names no file.
int LanguageIndex(const QString& stored);
// A stored direction that is missing or no number counts as the default, forward (0).
int DirectionNumber(const QString& stored);
// The item index a stored direction selects among count items: -1 (none) up to count - 1;
// larger numbers select the last item, numbers below -1 none.
int RadioItemIndex(int stored, int count);

} // namespace orbelin::settings
