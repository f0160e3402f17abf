/*
 * Pairs each stored name with one function that reads its text into Settings and one that gives
 * the text to store. fromStored() starts from the initial values and applies the rows whose text
 * is present. Writers walk the same table the other way, where an empty optional means that the
 * row is skipped and its stored text stays.
 */
#include "settings/settings.h"

#include "core/convert.h"

namespace orbelin::settings {
namespace {

const QString kYes = QStringLiteral("ja");
const QString kNo = QStringLiteral("ne");
constexpr int kLanguageCount = 5;
constexpr int kDirectionCount = 3;

// Exactly "ja", letter case counting.
bool isYes(const QString& text) {
    return text == kYes;
}
// Returns an optional, as number() does, so that the table's lambdas deduce the type the text
// pointer needs.
std::optional<QString> yesNo(bool on) {
    return on ? kYes : kNo;
}
std::optional<QString> number(int n) {
    return QString::number(n);
}

// Numbers are read as the settings file has always stored them: decimal or "$" hexadecimal,
// nothing after (core/convert.h); anything else keeps the default.
int numberOr(const QString& text, int fallback) {
    return TryStrToInt(text).value_or(fallback);
}

// The direction item a stored number selects: larger numbers the last item, numbers below
// -1 none.
int directionItem(int stored) {
    // A stored 7 selects item 2 and -4 becomes -1, while -1 passes through unchanged.
    if (stored < -1) return -1;
    return stored >= kDirectionCount ? kDirectionCount - 1 : stored;
}

// Supplies the fallbacks for unreadable numbers, so they agree with missing names: a width of
// "abc" reads as 780, just as no stored width does.
const Settings kMissing{};
const QString kScreen = QStringLiteral("zaslon");

} // namespace

// The result is never empty. A File source without a path gives "zaslon", since an empty text
// would read back as Screen anyway.
QString colourSourceText(ColourSource source, const QString& file) {
    switch (source) {
    case ColourSource::Off:
        return kNo;
    case ColourSource::File:
        if (!file.isEmpty()) return file;
        break;
    case ColourSource::Screen:
        break;
    }
    return kScreen;
}

// The path is cleared first, so it holds something for File alone. For the same reason text must
// not refer to *file itself. Any text that is neither empty nor one of the two keywords is taken
// as a path, without checking that the file exists.
void readColourSource(const QString& text, ColourSource* source, QString* file) {
    file->clear();
    if (text == kNo) {
        *source = ColourSource::Off;
    } else if (text.isEmpty() || text == kScreen) {
        *source = ColourSource::Screen;
    } else {
        *source = ColourSource::File;
        *file = text;
    }
}

// Built on the first call and never changed, so pointers to its rows stay valid, which
// CurrentSettings::save() relies on. The lambdas capture nothing, because StoredValue holds plain
// function pointers.
const std::vector<StoredValue>& storedValues() {
    static const std::vector<StoredValue> table{
        {"prisoten", Group::Marker, nullptr,
         [](Settings& s, const QString& t) { s.firstStartRecorded = isYes(t); },
         [](const Settings&) { return yesNo(true); }},
        {"skrci", Group::Options, "ne", [](Settings& s, const QString& t) { s.fit = isYes(t); },
         [](const Settings& s) { return yesNo(s.fit); }},
        {"jezik", Group::Options, "1",
         [](Settings& s, const QString& t) { s.language = numberOr(t, kMissing.language); },
         [](const Settings& s) -> std::optional<QString> {
             // Reading keeps any number, but language 7 gives no text here, so a save leaves the
             // stored language alone.
             if (s.language < 0 || s.language >= kLanguageCount) return std::nullopt;
             return number(s.language);
         }},
        {"slideshow", Group::Options, "3", [](Settings& s, const QString& t) { s.interval = t; },
         [](const Settings& s) -> std::optional<QString> { return s.interval; }},
        {"smer showa", Group::Options, "0",
         [](Settings& s, const QString& t) {
             // Limits the item on reading: "9" becomes 2, and "x" falls back to 0.
             s.direction = directionItem(numberOr(t, kMissing.direction));
         },
         [](const Settings& s) { return number(s.direction); }},
        {"verzija", Group::Options, nullptr, [](Settings&, const QString&) {},
         [](const Settings&) -> std::optional<QString> {
             // The row's reading function is empty, so a different stored version changes no
             // setting.
             return QString::fromLatin1(kVersionText);
         }},
        {"dir", Group::Options, nullptr, [](Settings& s, const QString& t) { s.startFolder = t; },
         [](const Settings& s) -> std::optional<QString> { return s.startFolder; }},
        {"shrani dir", Group::Options, "ne",
         [](Settings& s, const QString& t) { s.useStartFolder = isYes(t); },
         [](const Settings& s) { return yesNo(s.useStartFolder); }},
        {"barvni profil", Group::Options, "zaslon",
         [](Settings& s, const QString& t) {
             readColourSource(t, &s.colourSource, &s.colourProfileFile);
         },
         [](const Settings& s) -> std::optional<QString> {
             return colourSourceText(s.colourSource, s.colourProfileFile);
         }},
        {"windowstate", Group::Placement, nullptr,
         [](Settings& s, const QString& t) { s.maximised = t == QLatin1String("1"); },
         [](const Settings& s) -> std::optional<QString> {
             // Reading accepts exactly "1" as maximised. Any other text, even an empty one, means
             // a normal window, while a missing name leaves the initial true.
             return s.maximised ? QStringLiteral("1") : QStringLiteral("0");
         }},
        // The bounds of a maximised window are not written: the last normal ones stay.
        {"left", Group::Placement, nullptr,
         [](Settings& s, const QString& t) { s.left = numberOr(t, kMissing.left); },
         [](const Settings& s) { return s.maximised ? std::nullopt : number(s.left); }},
        {"top", Group::Placement, nullptr,
         [](Settings& s, const QString& t) { s.top = numberOr(t, kMissing.top); },
         [](const Settings& s) { return s.maximised ? std::nullopt : number(s.top); }},
        {"height", Group::Placement, nullptr,
         [](Settings& s, const QString& t) { s.height = numberOr(t, kMissing.height); },
         [](const Settings& s) { return s.maximised ? std::nullopt : number(s.height); }},
        {"width", Group::Placement, nullptr,
         [](Settings& s, const QString& t) { s.width = numberOr(t, kMissing.width); },
         [](const Settings& s) { return s.maximised ? std::nullopt : number(s.width); }},
        // Kept maximised too: the panel's width is the user's whatever the window's state.
        {"panelwidth", Group::Placement, nullptr,
         [](Settings& s, const QString& t) { s.panelWidth = numberOr(t, kMissing.panelWidth); },
         [](const Settings& s) { return s.panelWidth > 0 ? number(s.panelWidth) : std::nullopt; }},
    };
    return table;
}

// Calls stored once per row. An empty text still counts as present and is passed to the reader. A
// missing interval stays empty; the "3" in the table appears only once the defaults have been
// written.
Settings fromStored(const std::function<std::optional<QString>(const QString& name)>& stored) {
    Settings settings;
    for (const StoredValue& v : storedValues())
        if (const std::optional<QString> text = stored(QLatin1String(v.name)))
            v.read(settings, *text);
    return settings;
}

} // namespace orbelin::settings
