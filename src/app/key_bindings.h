#pragma once
// The keys the program acts on. Letters and function keys are Qt's keys; the "=+" key right
// of "0" and the "/?" key right of "." are known by their place on the keyboard (the X11
// scan code), so that zooming works on any layout.

#include <QString>

class QKeyEvent;

namespace orbelin {

enum class Key {
    None, // any key the program does not act on
    A,
    C,
    F,
    O,
    P,
    R,
    S,
    X,
    F5,
    Delete,
    EqualsPlus,    // the key right of "0", by its place
    SlashQuestion, // the key right of ".", by its place
    KeypadPlus,
    KeypadMinus,
    Minus, // "-" on the main block, where the layout has it (not at the "/" place)
    // Keys of the view, outside the menu: full screen and the two zoom levels.
    F11,
    Escape,
    Digit0,
    Digit1,
    // Stepping through the list in full screen.
    Left,
    Right,
    Space,
    Backspace,
    Home,
    End,
    // Pages of a file that holds several.
    PageUp,
    PageDown,
};

Key keyOf(const QKeyEvent& event);

// A key with or without Alt, Ctrl or Shift. It matches a press with exactly that: another
// modifier held as well makes another combination.
struct KeyCombination {
    Key key = Key::None;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;

    bool matches(const QKeyEvent& event) const;
    // As the menu shows it after the caption: "Alt+F", "F5", "=", "Ctrl+0".
    QString label() const;
};

} // namespace orbelin
