#pragma once
// Who the running program is to Qt, the settings store and the desktop: set once, before any
// window is made.

namespace orbelin {

// Application and organisation names (they place the settings file), the version, and the
// desktop entry's id and icon. No display name: Qt's X11 platform would append it to every
// window title, and each title is already what it should be.
void describeApplication();

} // namespace orbelin
