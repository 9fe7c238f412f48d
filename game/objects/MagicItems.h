// The magic items that act without objects of their own: a stream of water
// that pushes along the ground, a flower that puts enemies near it to sleep,
// and the rainbow that lets the player jump higher.
#pragma once

#include "game/objects/ItemBase.h"
#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Vector.h"

#include <cstdint>
#include <vector>

namespace ro2 {

class ItemMagicWater : public ItemBase {
public:
    static constexpr float kSpeed = 15.0f;
    static constexpr float kWidth = 0.75f;
    static constexpr float kFlowTime = 20.0f;
    static constexpr float kRetractDelay = 2.0f;

    // One straight piece of the stream.
    struct StreamSegment {
        nuvo::math::AxisAlignedBoxMinMax box;
        nuvo::math::vecmath::Vector3 direction;
        float strength = 1.0f;

        nuvo::math::vecmath::Vector3 getFlowVelocity() const { return direction * (kSpeed * strength); }
        // The last kWidth of the box along the direction.
        nuvo::math::AxisAlignedBoxMinMax getHeadBox() const;
        void growFront(float x);
        void retractFront(float x);
        void advanceBack(float x);
        bool isFalling() const { return direction.y != 0.0f; }
    };

    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void applyUseEffect(PlayerToken* user) override;
    void updateEffect(float dt) override;
    void preUpdateEffect(float dt) override;

    // From the tail (first) to the head (last).
    const std::vector<StreamSegment>& getSegments() const { return segments_; }
    const Vector3& getUseDirection() const { return useDirection_; }
    const Vector3& getLastHorizontalDirection() const { return lastHorizontal_; }
    bool isHeadBlocked() const { return headBlocked_ != 0; }
    bool isFlowing() const { return flowing_ != 0; }
    int32_t getReversalCount() const { return reversals_; }

private:
    bool hitsSolid(const Box& box) const;
    // Grows the head until it meets a solid cell; true when it did.
    bool advanceHead(float dt);
    void startSegment(const Vector3& direction);
    void flowStep(float dt);
    void blockedStart(float dt);
    void retractTail(float dt);

    std::vector<StreamSegment> segments_;
    Vector3 useDirection_{1.0f, 0.0f, 0.0f};
    Vector3 lastHorizontal_{1.0f, 0.0f, 0.0f};
    uint8_t headBlocked_ = 0;
    uint8_t flowing_ = 1;
    int32_t reversals_ = 0;
};

class ItemMagicFlower : public ItemBase {
public:
    static constexpr float kBloomTime = 60.0f;
    static constexpr float kRadius = 8.0f;

    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void applyUseEffect(PlayerToken*) override {}
    void updateEffect(float dt) override;
};

class ItemMagicRainbow : public ItemBase {
public:
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void applyUseEffect(PlayerToken* user) override;
};

} // namespace ro2
