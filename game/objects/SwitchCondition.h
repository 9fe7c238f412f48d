// The condition that doors, timer switches, moving blocks, batteries, bombs
// and rockets wait for: a small boolean tree over the switches of the field,
// named in the field file by their instance ids under "*DoorCondition".
#pragma once

#include "platform/util/Guid.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <vector>

namespace lumo {
class DTCompositionObject;
class FieldModel;
class FieldObject;
} // namespace lumo

namespace ro2 {

class Switch;

class SwitchCondition {
public:
    // The ids read from the file; emptied by bind.
    const std::vector<nuvo::util::Guid>& getSwitchIds() const { return switchIds_; }
    int getBoundSwitchCount() const { return static_cast<int>(switches_.size()); }
    const std::vector<boost::shared_ptr<SwitchCondition>>& getSubConditions() const { return subConditions_; }
    bool isNot() const { return not_ != 0; }
    bool isOr() const { return or_ != 0; }
    bool isXor() const { return xor_ != 0; }

    // Flags "Not", "Or", "Xor"; the Guids of "Switches"; every nested object
    // of "SubConds", parsed the same way. The file reader bounds the nesting.
    static boost::shared_ptr<SwitchCondition> parseCondition(const lumo::DTCompositionObject& object);

    // Looks the ids up in the model (active objects, then waiting ones) and
    // keeps the switches among them; ids that find no switch are dropped.
    // Then binds the sub-conditions, also when this node had no ids.
    void bind(const lumo::FieldModel& model);
    // Xor gives the parity of the values, or whether any is true, and
    // whether none is false; not inverts. A switch that is gone counts as on.
    bool evaluate() const;
    // Binds the whole tree first when it was never bound (so the ids of
    // nested conditions are found even when this node names none), then
    // evaluates.
    bool evaluateWithBinding(const lumo::FieldModel* model);
    bool isBound() const { return bound_ != 0; }

private:
    std::vector<nuvo::util::Guid> switchIds_;
    // The object keeps the switch alive in the pointer's control block; the
    // switch itself is reached through the cast kept beside it.
    struct Bound {
        boost::weak_ptr<lumo::FieldObject> object;
        Switch* role = nullptr;
    };
    std::vector<Bound> switches_;
    std::vector<boost::shared_ptr<SwitchCondition>> subConditions_;
    uint8_t not_ = 0;
    uint8_t or_ = 0;
    uint8_t xor_ = 0;
    uint8_t bound_ = 0;
};

using SwitchConditionPtr = boost::shared_ptr<SwitchCondition>;

// The nested object "*DoorCondition" of a placement parsed; empty when the
// properties or the member are missing.
SwitchConditionPtr readDoorCondition(const boost::shared_ptr<lumo::DTCompositionObject>& properties);

// True without a condition; else the condition's value, bound on first use.
bool isConditionMet(const SwitchConditionPtr& condition, const lumo::FieldModel* model);

} // namespace ro2
