#pragma once
// Virtual-key codes for Qt key events. Keys are identified by their place on the keyboard
// where the platform tells it (the X11 scan code), so "=+" and "/?" work on any layout.

class QKeyEvent;

namespace orbelin {

enum VirtualKey : int {
    VK_NONE = 0,
    VK_DELETE = 46,
    VK_F5 = 116,
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_OEM_PLUS = 187,
    VK_OEM_2 = 191,
};

// 0 when the key has no code we use.
int VirtualKeyOf(const QKeyEvent& event);

// A shortcut word: the low byte is the virtual key, 0x8000 adds Alt.
constexpr int kShortcutAlt = 0x8000;
int ShortcutOf(const QKeyEvent& event);

} // namespace orbelin
