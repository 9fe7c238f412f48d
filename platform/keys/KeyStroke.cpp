/*
 * Maps key codes to names through a table built on first use, looks names up in both directions,
 * and converts key strokes to and from text such as "Ctrl+Shift+/A". Parsing splits the text on
 * '+'; every piece but the last must name Shift, Ctrl or Alt, and the last is the key, with a
 * leading '/' marking a release stroke.
 */
#include "platform/keys/KeyStroke.h"

#include <array>

namespace nuvo::wui {
namespace {

// Codes left unassigned keep the empty name, which findKeyCode never matches. Each controller
// takes 32 codes from 272: four directions, then 16 triggers from base + 16, so Joy2Trig1 is 304 +
// 16 = 320.
std::array<std::string, kKeyCodeCount> buildNames()
{
    std::array<std::string, kKeyCodeCount> n;
    n[1] = "MouseLButton";
    n[2] = "MouseRButton";
    n[4] = "MouseMButton";
    n[8] = "BackSpace";
    n[9] = "Tab";
    n[13] = "Enter";
    n[16] = "Shift";
    n[17] = "Ctrl";
    n[18] = "Alt";
    n[19] = "Pause";
    n[20] = "CapsLock";
    n[21] = "Kana";
    n[27] = "Esc";
    const char* block32[] = {"Space", "PageUp", "PageDown", "End", "Home", "Left", "Up", "Right", "Down"};
    for (int i = 0; i < 9; ++i)
        n[static_cast<size_t>(32 + i)] = block32[i];
    n[45] = "Insert";
    n[46] = "Delete";
    for (int i = 0; i < 10; ++i)
        n[static_cast<size_t>(48 + i)] = std::string(1, static_cast<char>('0' + i));
    for (int i = 0; i < 26; ++i)
        n[static_cast<size_t>(65 + i)] = std::string(1, static_cast<char>('A' + i));
    n[91] = "LWin";
    n[92] = "RWin";
    n[93] = "Apps";
    for (int i = 0; i < 10; ++i)
        n[static_cast<size_t>(96 + i)] = "NumPad" + std::to_string(i);
    const char* block106[] = {"Multiply", "Add", "Separator", "Subtract", "Decimal", "Divide"};
    for (int i = 0; i < 6; ++i)
        n[static_cast<size_t>(106 + i)] = block106[i];
    for (int i = 0; i < 24; ++i) {
        const std::string number = std::to_string(i + 1);
        n[static_cast<size_t>(112 + i)] = "F" + number;
    }
    n[256] = "MouseWheelPositive";
    n[257] = "MouseWheelNegative";
    const char* dirs[] = {"Left", "Up", "Right", "Down"};
    for (int joy = 0; joy < 2; ++joy) {
        int base = 272 + 32 * joy;
        std::string prefix = "Joy" + std::to_string(joy + 1);
        for (int i = 0; i < 4; ++i)
            n[static_cast<size_t>(base + i)] = prefix + dirs[i];
        for (int i = 0; i < 16; ++i)
            n[static_cast<size_t>(base + 16 + i)] = prefix + "Trig" + std::to_string(i + 1);
    }
    return n;
}

const std::array<std::string, kKeyCodeCount>& names()
{
    // Built once, at the first call of any lookup.
    static const std::array<std::string, kKeyCodeCount> table = buildNames();
    return table;
}

} // namespace

const std::string& getKeyName(int code)
{
    static const std::string empty;
    if (code < 0 || code >= kKeyCodeCount)
        return empty;
    return names()[static_cast<size_t>(code)];
}

int findKeyCode(const std::string& name)
{
    if (name.empty())
        return -1;
    const auto& table = names();
    // A linear scan; if two codes ever share a name, the lower code wins.
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (table[static_cast<size_t>(code)] == name)
            return code;
    }
    return -1;
}

std::string KeyStroke::toString() const
{
    // Modifiers are always written in the order Ctrl, Shift, Alt, whatever their bit values. For
    // example, code 65 with Ctrl | Shift and press false gives "Ctrl+Shift+/A".
    std::string s;
    if (modifiers & Ctrl)
        s += "Ctrl+";
    if (modifiers & Shift)
        s += "Shift+";
    if (modifiers & Alt)
        s += "Alt+";
    if (!press)
        s += "/";
    const std::string& name = getKeyName(code);
    // "(unknown keycode)" parses back to a stroke with code -1, which is invalid.
    s += name.empty() ? "(unknown keycode)" : name;
    return s;
}

KeyStroke KeyStroke::parse(const std::string& text)
{
    if (text.empty())
        return KeyStroke();
    size_t pos = 0;
    int modifiers = 0;
    for (;;) {
        size_t plus = text.find('+', pos);
        bool last = plus == std::string::npos;
        size_t end = last ? text.size() : plus;
        std::string piece = text.substr(pos, end - pos);
        bool press = true;
        if (!piece.empty() && piece[0] == '/') {
            press = false;
            piece.erase(0, 1);
        }
        // An unknown last piece still returns a stroke, but with code -1 and the gathered
        // modifiers.
        int code = findKeyCode(piece);
        if (last)
            return KeyStroke(code, modifiers, press);
        // Codes 16, 17 and 18 are the table's Shift, Ctrl and Alt; any other non-last piece makes
        // the whole text invalid.
        switch (code) {
        case 16: modifiers |= Shift; break;
        case 17: modifiers |= Ctrl; break;
        case 18: modifiers |= Alt; break;
        default: return KeyStroke();
        }
        // Runs of '+' are skipped, so "Ctrl++A" reads as "Ctrl+A", while a trailing '+' gives the
        // invalid stroke. For example, "Ctrl+/A": Ctrl sets 4, pos moves to 5, "/A" gives (65, 4,
        // false).
        pos = text.find_first_not_of('+', end);
        if (pos == std::string::npos)
            return KeyStroke();
    }
}

} // namespace nuvo::wui
