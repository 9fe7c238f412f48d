// Anything that reacts when the player presses Up next to it.
#pragma once

namespace ro2 {

class PlayerToken;

class Touchable {
public:
    virtual ~Touchable() = default;
    virtual void touch(PlayerToken* player) = 0;
};

} // namespace ro2
