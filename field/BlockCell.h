// The value of one grid cell and what its bits mean to the physics.
#pragma once

#include "platform/math/Vector.h"

#include <cstdint>

namespace lumo {

// Bit 0 solid; the whole value 5 is ice, 3 an invisible wall; bit 3 a
// conveyor whose direction is in bits 4-5. The other bits choose a block's
// look and mean nothing here.
struct BlockCell {
    uint32_t value = 0;

    constexpr BlockCell() = default;
    constexpr explicit BlockCell(uint32_t v) : value(v) {}

    static constexpr bool isSolid(uint32_t v) { return (v & 1u) != 0; }
    static constexpr bool isSlippery(uint32_t v) { return v == 5u; }
    static constexpr bool isConveyor(uint32_t v) { return (v & 8u) != 0; }
    static constexpr bool isInvisible(uint32_t v) { return v == 3u; }
    // Unit direction a conveyor carries along; zero for any other cell.
    static nuvo::math::vecmath::Vector3 getConveyorDirection(uint32_t v)
    {
        if (!isConveyor(v))
            return {};
        switch (v & 0x30u) {
        case 0x00u:
            return {1.0f, 0.0f, 0.0f};
        case 0x10u:
            return {0.0f, 0.0f, 1.0f};
        case 0x20u:
            return {-1.0f, 0.0f, 0.0f};
        default:
            return {0.0f, 0.0f, -1.0f};
        }
    }

    constexpr bool isSolid() const { return isSolid(value); }
    constexpr bool isSlippery() const { return isSlippery(value); }
    constexpr bool isConveyor() const { return isConveyor(value); }
    constexpr bool isInvisible() const { return isInvisible(value); }
    nuvo::math::vecmath::Vector3 getConveyorDirection() const { return getConveyorDirection(value); }
};

} // namespace lumo
