// The player's reading speed of message text: a percentage applied to every
// per-character reveal delay (0 shows a page at once, 200 takes twice the
// scenario's time). One value is shared by the engine, the text areas and the
// speed setting.
#pragma once

#include <cstdint>

namespace qel {

class UserMessageSpeed {
public:
    int32_t getValue() const { return speed_; }
    void setValue(int32_t speed) { speed_ = speed; }

private:
    int32_t speed_ = 100;
};

} // namespace qel
