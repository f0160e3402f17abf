#pragma once
// The user's settings as one value, and the one table of how each is stored: its name in the
// settings file (the names and texts are the program's stored data and never change), what
// "load defaults" writes, and how a stored text reads.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orbelin::settings {

// Where the screen's colours come from: its own profile (sRGB without one), nowhere (colour
// management off: pixels as stored), or a profile file used instead of the screen's.
enum class ColourSource { Screen, Off, File };

// Every member's initial value is what a missing stored value reads as.
struct Settings {
    bool firstStartRecorded = false; // the first start has shown the about dialog
    bool fit = false;                // fit pictures into the window
    // The language menu's index. Any stored number is kept, so one outside 0 to 4 still
    // marks no item and names no file.
    int language = 1;
    // The slideshow's seconds as typed; checked only when the timer takes them.
    QString interval;
    int direction = 0; // the direction item: 0 to 2, or -1 for none
    QString startFolder;
    bool useStartFolder = false;
    // The window's outer bounds when it was last closed unmaximised.
    bool maximised = true;
    int left = 20;
    int top = 100;
    int height = 500;
    int width = 780;
    // The file panel's width as the user dragged it; 0: never dragged, the designed width.
    int panelWidth = 0;
    ColourSource colourSource = ColourSource::Screen;
    QString colourProfileFile; // with ColourSource::File

    bool operator==(const Settings&) const = default;
};

// When a value is written: the marker at the first start, the options by the settings
// dialog's Save, the placement when the window closes.
enum class Group { Marker, Options, Placement };

struct StoredValue {
    const char* name;
    Group group;
    const char* defaultText; // what "load defaults" writes; nullptr: not one of the defaults
    // Reads a stored text into the value. Texts that are no number (for numbers) or not
    // exactly "ja" (for options) read as the initial value or as off.
    void (*read)(Settings& settings, const QString& text);
    // The text to store; nothing when the value is not written (a language that names no
    // menu item, the bounds of a maximised window).
    std::optional<QString> (*text)(const Settings& settings);
};

// In the order they are written.
const std::vector<StoredValue>& storedValues();

// The value that stored texts read as; stored gives nothing for a missing name.
Settings fromStored(const std::function<std::optional<QString>(const QString& name)>& stored);

// The stored text of a colour source: "zaslon" (the screen's), "ne" (off), or the profile
// file's path; and how a stored text reads (empty: the screen's).
QString colourSourceText(ColourSource source, const QString& file);
void readColourSource(const QString& text, ColourSource* source, QString* file);

// The settings file's version value, written with the options.
inline constexpr const char* kVersionText = "2.0";

} // namespace orbelin::settings
