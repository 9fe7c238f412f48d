// The bar that shows the hit points of one field object over the 3D field:
// green for the hit points, a red trailing part that falls behind after
// damage at 200 hit points a second, and dark red up to the maximum. It
// follows its target through a weak reference and may drop it after a hold
// time. Only the player token and enemies have hit points; any other object
// shows nothing. The field view makes its gauges through the creator that
// registerHitPointGauges installs.
#pragma once

#include "field/FieldGauge.h"

#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <limits>

namespace lumo {

class HitPointGauge : public FieldGauge {
public:
    static constexpr uint32_t kHitPointColor = 0xcc23d411u;
    static constexpr uint32_t kTrailingColor = 0xccf00000u;
    static constexpr uint32_t kMissingColor = 0xcc550000u;
    static constexpr uint32_t kShadowColor = 0x80000000u;
    static constexpr float kTrailingFall = 200.0f;

    bool loadResources(nuvo::d3d::RenderDevice&) override { return true; }
    void setPosition(float x, float y) override
    {
        x_ = x;
        y_ = y;
    }
    void setDepth(float z) override { depth_ = z; }
    void setHoldTime(float seconds) override { holdTime_ = seconds; }
    // A new target starts its trailing part damage above its hit points (at
    // most at its maximum); the current target changes nothing; none clears.
    void setTarget(const FieldObjectPtr& object, uint32_t damage) override;
    FieldObjectPtr getTarget() const override { return target_.lock(); }
    bool hasTarget() const override { return !target_.expired(); }
    bool isTarget(const FieldObject* object) const override;
    void update(float dt) override;
    // The large gauge, with its shadow.
    void draw(nuvo::d3d::RenderDevice& device) override;
    // The small gauge centred on its position, hidden behind nearer geometry.
    void drawSmall(nuvo::d3d::RenderDevice& device) override;

    float getTargetHitPoints() const;
    float getTargetMaxHitPoints() const;
    float getHitPoints() const { return hitPoints_; }
    float getMaxHitPoints() const { return maxHitPoints_; }
    float getTrailingValue() const { return trailing_; }
    float getHoldTime() const { return holdTime_; }

    // One quad whose left corners are the colour at 2/3 brightness.
    static void drawBar(nuvo::d3d::RenderDevice& device, float x0, float y0, float x1, float y1, uint32_t color,
                        float depth);
    // Corners in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1).
    static void drawQuad(nuvo::d3d::RenderDevice& device, float x0, float y0, float x1, float y1,
                         const uint32_t (&colors)[4], float depth);
    // A soft shadow 5 pixels wide along the right and bottom sides.
    static void drawShadow(nuvo::d3d::RenderDevice& device, float x0, float y0, float x1, float y1, uint32_t color,
                           float depth);

private:
    void readTarget();
    void drawBars(nuvo::d3d::RenderDevice& device, float left, float top, float bottom, float perPoint) const;

    float x_ = 0.0f;
    float y_ = 0.0f;
    float depth_ = 0.0f;
    boost::weak_ptr<FieldObject> target_;
    float hitPoints_ = 0.0f;
    float maxHitPoints_ = 0.0f;
    float trailing_ = 0.0f;
    float holdTime_ = std::numeric_limits<float>::infinity();
};

} // namespace lumo

namespace ro2 {

// Makes the field view's gauges hit-point gauges (the game manager does, for
// its lifetime), and leaves the field view without gauges again.
void registerHitPointGauges();
void unregisterHitPointGauges();

} // namespace ro2
