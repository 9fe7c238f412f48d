// The key event of the component tree, as key matching reads it.
#pragma once

#include <cstdint>

namespace nuvo::imagecompo {

class Component;

struct KeyEvent {
    Component* source = nullptr;
    int32_t kind = 0; // 0 key down, 1 key up, 2 character
    int32_t code = 0; // key code or character code
    int32_t repeat = 0;
    int32_t modifiers = 0; // bit 0 Shift, bit 1 Alt, bit 2 Ctrl
};

} // namespace nuvo::imagecompo
