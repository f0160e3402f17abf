#pragma once
// Who the running program is to Qt, the settings store and the desktop: set once, before any
// window is made.

namespace orbelin {

// Application and organisation names (they place the settings file), the version, and the
// desktop entry's id. No display name: Qt's X11 platform would append it to every window
// title, and each title is already what it should be.
void describeApplication();

// The window icon from the icon theme. Looking it up reads the theme's index files, so the
// main window asks for it once its first picture is on screen; windows shown before then
// take it as it comes.
void setApplicationIcon();

} // namespace orbelin
