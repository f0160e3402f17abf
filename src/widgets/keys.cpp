/*
 * Turns a Qt key event into a virtual-key number, then into a shortcut word that adds modifier
 * bits. The order of tests matters: keypad signs first, then physical position, then the key Qt
 * reports.
 */
#include "widgets/keys.h"

#include <QKeyEvent>

namespace orbelin {
namespace {
// evdev scan codes + 8, as X11 reports them: the keys right of "0" and right of ".".
constexpr quint32 kX11ScanEqualsPlus = 21;
constexpr quint32 kX11ScanSlash = 61;
} // namespace

int VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // Plus and minus on the keypad get codes of their own, so they stay distinct from the main
    // block's keys.
    if (keypad) {
        if (key == Qt::Key_Plus) return VK_ADD;
        if (key == Qt::Key_Minus) return VK_SUBTRACT;
    }
    if (!keypad) {
        switch (event.nativeScanCode()) {
        case kX11ScanEqualsPlus: return VK_OEM_PLUS;
        case kX11ScanSlash: return VK_OEM_2;
        default: break;
        }
        // No scan code (offscreen, synthetic events): the US layout's characters.
        if (event.nativeScanCode() == 0) {
            // Shift changes the key Qt reports, so both characters of each key are accepted.
            if (key == Qt::Key_Equal || key == Qt::Key_Plus) return VK_OEM_PLUS;
            if (key == Qt::Key_Slash || key == Qt::Key_Question) return VK_OEM_2;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    // Keypad digits fail this test and end as VK_NONE.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !keypad) return '0' + (key - Qt::Key_0);
    // F5 gives 112 + 4 = 116, matching VK_F5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    default: return VK_NONE;
    }
}

int ShortcutOf(const QKeyEvent& event) {
    const int vk = VirtualKeyOf(event);
    // An unmapped key yields 0 even with modifiers held, so no word consists of modifier bits
    // alone.
    if (vk == VK_NONE) return 0;
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    // Every code returned is below 256, so the flags cannot overlap it: Ctrl+Shift+A is 0x41 |
    // 0x2000 | 0x4000 = 0x6041.
    int word = vk;
    if (mods & Qt::AltModifier) word |= kShortcutAlt;
    if (mods & Qt::ShiftModifier) word |= 0x2000;
    if (mods & Qt::ControlModifier) word |= 0x4000;
    return word;
}

} // namespace orbelin
