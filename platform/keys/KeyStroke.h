// Key codes 0..335 (virtual keys, mouse buttons, wheel directions and two
// controllers), their names, and key strokes with their text form.
#pragma once

#include <string>

namespace nuvo::wui {

inline constexpr int kKeyCodeCount = 336;

// The name of a code; empty when it has none or is out of range.
const std::string& getKeyName(int code);

// The code whose name equals the text exactly; -1 when none (never the empty name).
int findKeyCode(const std::string& name);

struct KeyStroke {
    enum Modifier { Shift = 1, Alt = 2, Ctrl = 4 };

    int code = -1;
    int modifiers = 0;
    bool press = true;

    KeyStroke() = default;
    KeyStroke(int code, int modifiers, bool press) : code(code), modifiers(modifiers), press(press) {}

    bool isValid() const { return code != -1; }
    std::string toString() const;
    static KeyStroke parse(const std::string& text);

    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

} // namespace nuvo::wui
