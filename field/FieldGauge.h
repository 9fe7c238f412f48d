// The on-screen hit-point gauges the field view shows, as the game makes
// them: the view only knows this interface and the creator the game registers.
#pragma once

#include "field/FieldObject.h"

#include <functional>
#include <memory>

namespace nuvo::d3d {
class RenderDevice;
}

namespace lumo {

class FieldGauge {
public:
    virtual ~FieldGauge() = default;
    virtual bool loadResources(nuvo::d3d::RenderDevice& device) = 0;
    // Screen position from -1 to 1, x to the right, y up.
    virtual void setPosition(float x, float y) = 0;
    virtual void setDepth(float z) = 0;
    virtual void setHoldTime(float seconds) = 0;
    // Only a different object is taken, with the damage it just took.
    virtual void setTarget(const FieldObjectPtr& object, uint32_t damage) = 0;
    virtual FieldObjectPtr getTarget() const = 0;
    // The target is alive.
    virtual bool hasTarget() const = 0;
    virtual bool isTarget(const FieldObject* object) const = 0;
    virtual void update(float dt) = 0;
    virtual void draw(nuvo::d3d::RenderDevice& device) = 0;
    virtual void drawSmall(nuvo::d3d::RenderDevice& device) = 0;
};

using FieldGaugePtr = std::shared_ptr<FieldGauge>;
using FieldGaugeCreator = std::function<FieldGaugePtr()>;

// The game registers its creator once; without one the view shows no gauges.
void setFieldGaugeCreator(FieldGaugeCreator creator);
// Empty without a creator.
FieldGaugePtr createFieldGauge();

} // namespace lumo
