/*
 * Translates Qt key events into the program's Key values, compares them with key combinations and
 * writes those combinations as text. keyOf() does the translation and matches() builds on it,
 * adding the modifier test that keyOf() leaves out. label() works from the combination alone,
 * without an event. No state is kept between calls.
 */
#include "app/key_bindings.h"

#include <QKeyEvent>

namespace orbelin {
namespace {

// evdev scan codes + 8, as X11 reports them: the keys right of "0" and right of ".".
constexpr quint32 kX11ScanEqualsPlus = 21;
constexpr quint32 kX11ScanSlashQuestion = 61;

} // namespace

// Tries the keypad first, then the place on the keyboard, then the character. The order matters:
// where a layout has "-" right of ".", that key gives SlashQuestion, not Minus, because the scan
// code returns before the last switch is reached.
Key keyOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // Keypad presses skip the scan codes. Those other than plus and minus go on to the last
    // switch, so a keypad 1 typed as a digit gives Digit1 like the one in the main row.
    if (keypad) {
        if (key == Qt::Key_Plus) return Key::KeypadPlus;
        if (key == Qt::Key_Minus) return Key::KeypadMinus;
    } else {
        switch (event.nativeScanCode()) {
        case kX11ScanEqualsPlus:
            return Key::EqualsPlus;
        case kX11ScanSlashQuestion:
            return Key::SlashQuestion;
        case 0:
            // No scan code (offscreen, synthetic events): the US layout's characters.
            if (key == Qt::Key_Equal || key == Qt::Key_Plus) return Key::EqualsPlus;
            if (key == Qt::Key_Slash || key == Qt::Key_Question) return Key::SlashQuestion;
            break;
        // Any other scan code says nothing here; the key is decided by its character below.
        default:
            break;
        }
    }
    // Qt gives the same key code for a small and a capital letter, so Shift does not alter the
    // result here; matches() looks at it separately.
    switch (key) {
    case Qt::Key_A:
        return Key::A;
    case Qt::Key_C:
        return Key::C;
    case Qt::Key_Minus:
        return Key::Minus;
    case Qt::Key_F:
        return Key::F;
    case Qt::Key_O:
        return Key::O;
    case Qt::Key_P:
        return Key::P;
    case Qt::Key_R:
        return Key::R;
    case Qt::Key_S:
        return Key::S;
    case Qt::Key_X:
        return Key::X;
    case Qt::Key_F5:
        return Key::F5;
    case Qt::Key_Delete:
        return Key::Delete;
    case Qt::Key_F11:
        return Key::F11;
    case Qt::Key_Escape:
        return Key::Escape;
    case Qt::Key_0:
        return Key::Digit0;
    case Qt::Key_1:
        return Key::Digit1;
    case Qt::Key_Left:
        return Key::Left;
    case Qt::Key_Right:
        return Key::Right;
    case Qt::Key_Space:
        return Key::Space;
    case Qt::Key_Backspace:
        return Key::Backspace;
    case Qt::Key_Home:
        return Key::Home;
    case Qt::Key_End:
        return Key::End;
    case Qt::Key_PageUp:
        return Key::PageUp;
    case Qt::Key_PageDown:
        return Key::PageDown;
    default:
        return Key::None;
    }
}

bool KeyCombination::matches(const QKeyEvent& event) const {
    // Without the None test, a default-made combination would match any press that keyOf() does
    // not know, since both sides would be None.
    if (key == Key::None || keyOf(event) != key) return false;
    // Only these three modifiers count. Masking drops the keypad flag, which would otherwise keep
    // KeypadPlus from ever equalling the wanted set.
    const Qt::KeyboardModifiers held =
        event.modifiers() & (Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier);
    Qt::KeyboardModifiers wanted;
    if (alt) wanted |= Qt::AltModifier;
    if (ctrl) wanted |= Qt::ControlModifier;
    if (shift) wanted |= Qt::ShiftModifier;
    // Equality, not inclusion: for Alt+F, a press of Alt+Shift+F holds two modifiers against one
    // wanted and does not match.
    return held == wanted;
}

QString KeyCombination::label() const {
    QString name;
    switch (key) {
    case Key::A:
        name = QStringLiteral("A");
        break;
    case Key::C:
        name = QStringLiteral("C");
        break;
    case Key::Minus:
        name = QStringLiteral("-");
        break;
    case Key::F:
        name = QStringLiteral("F");
        break;
    case Key::O:
        name = QStringLiteral("O");
        break;
    case Key::P:
        name = QStringLiteral("P");
        break;
    case Key::R:
        name = QStringLiteral("R");
        break;
    case Key::S:
        name = QStringLiteral("S");
        break;
    case Key::X:
        name = QStringLiteral("X");
        break;
    case Key::F5:
        name = QStringLiteral("F5");
        break;
    case Key::Delete:
        name = QStringLiteral("Del");
        break;
    // Keys known by their place are named by their US character, whatever the user's layout prints
    // on them.
    case Key::EqualsPlus:
        name = QStringLiteral("=");
        break;
    case Key::SlashQuestion:
        name = QStringLiteral("/");
        break;
    case Key::KeypadPlus:
        name = QStringLiteral("Num+");
        break;
    case Key::KeypadMinus:
        name = QStringLiteral("Num-");
        break;
    case Key::F11:
        name = QStringLiteral("F11");
        break;
    case Key::Escape:
        name = QStringLiteral("Esc");
        break;
    case Key::Digit0:
        name = QStringLiteral("0");
        break;
    case Key::Digit1:
        name = QStringLiteral("1");
        break;
    case Key::Left:
        name = QStringLiteral("Left");
        break;
    case Key::Right:
        name = QStringLiteral("Right");
        break;
    case Key::Space:
        name = QStringLiteral("Space");
        break;
    case Key::Backspace:
        name = QStringLiteral("Backspace");
        break;
    case Key::Home:
        name = QStringLiteral("Home");
        break;
    case Key::End:
        name = QStringLiteral("End");
        break;
    case Key::PageUp:
        name = QStringLiteral("PgUp");
        break;
    case Key::PageDown:
        name = QStringLiteral("PgDown");
        break;
    // The name stays empty, though modifiers that are set still add their prefixes below.
    case Key::None:
        break;
    }
    // Each prefix goes in front of the last, so the order here is the reverse of the one shown: F5
    // with all three becomes "Shift+F5", "Ctrl+Shift+F5", then "Alt+Ctrl+Shift+F5".
    if (shift) name = QStringLiteral("Shift+") + name;
    if (ctrl) name = QStringLiteral("Ctrl+") + name;
    return alt ? QStringLiteral("Alt+") + name : name;
}

} // namespace orbelin
