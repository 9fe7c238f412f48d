// Anything whose on or off state a door, a generator or a fuse waits for.
#pragma once

namespace ro2 {

class Switch {
public:
    virtual ~Switch() = default;
    virtual bool isOn() = 0;
};

} // namespace ro2
