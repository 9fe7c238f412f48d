// The interface of every object that lives on a field, and the record of one
// event of a step.
#pragma once

#include "field/BlockCell.h"
#include "platform/math/AxisAlignedBoxMinMax.h"
#include "platform/math/Vector.h"
#include "platform/util/Guid.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace lumo {

class DTCompositionObject;
class FieldModel;

// Always created into a shared pointer. The virtual operations keep this
// order: the model and the contact pass call them by these roles.
class FieldObject : public boost::enable_shared_from_this<FieldObject> {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;
    using Box = nuvo::math::AxisAlignedBoxMinMax;

    virtual ~FieldObject() = default;
    virtual const nuvo::util::Guid& getTypeId() const = 0;
    virtual void setInstanceId(const nuvo::util::Guid& id) = 0;
    virtual const nuvo::util::Guid& getInstanceId() const = 0;
    virtual void loadProperties(const boost::shared_ptr<DTCompositionObject>& properties) = 0;
    // A command sent by the scenario, with its integer arguments (null and 0
    // when there are none).
    virtual void receiveScriptCommand(int command, const int* arguments, int count) = 0;
    // The owning model, or null once removed.
    virtual void setFieldModel(FieldModel* model) = 0;
    virtual void initializeInField() = 0;
    virtual void updateBeforeStart() = 0;
    virtual void preUpdate(float dt) = 0;
    virtual void update(float dt) = 0;
    virtual void postUpdate(float dt) = 0;
    virtual void integrate(float dt) = 0;
    virtual void moveTo(const Vector3& target, int blockedAxes) = 0;
    virtual float getMass() const = 0;
    virtual const Box& getLocalBounds() const = 0;
    virtual const Vector3& getPosition() const = 0;
    virtual const Vector3& getVelocity() const = 0;
    virtual const Vector3& getDisplacement() const = 0;
    virtual void setPosition(const Vector3& p) = 0;
    virtual void setVelocity(const Vector3& v) = 0;
    virtual void addForce(const Vector3& f) = 0;
    // Against grid cells.
    virtual float getRestitution() const = 0;
    // Two objects meet with the product of their factors.
    virtual float getRestitutionFactor() const = 0;
    virtual const Vector3& getPreMoveVelocity() const = 0;
    virtual const Vector3& getMoveCorrection() const = 0;
    // The normal points from the cell toward this object.
    virtual void onCellContact(const BlockCell* cell, const Vector3& normal) = 0;
    // The normal points from the other object toward this one.
    virtual void onTokenContact(const boost::shared_ptr<FieldObject>& other, const Vector3& normal) = 0;

    // The local box moved to the position.
    Box getWorldBounds() const { return getLocalBounds().translated(getPosition()); }
};

using FieldObjectPtr = boost::shared_ptr<FieldObject>;

// Kinds 0 (play started) and 1 (play ended) come from the model; the game's
// objects post kinds 16 and above.
struct FieldEvent {
    uint32_t kind = 0;
    FieldObjectPtr subject;
    FieldObjectPtr other;
    uint32_t value = 0;

    FieldEvent() = default;
    FieldEvent(uint32_t k, const FieldObjectPtr& s, const FieldObjectPtr& o, uint32_t v)
        : kind(k), subject(s), other(o), value(v)
    {
    }
};

enum : uint32_t {
    kFieldEventPlayStarted = 0,
    kFieldEventPlayEnded = 1,
};

} // namespace lumo
