/*
 * Builds a boolean tree over field switches from field-file data, links its switch ids to live
 * field objects, and evaluates it. parseCondition reads flags, ids and nested objects recursively,
 * giving a tree of shared nodes. bind resolves each node's ids once into weak references plus a
 * Switch pointer, then recurses into the children. evaluate counts true and false values over a
 * node's switches and children and combines them by the node's flags. evaluateWithBinding and
 * isConditionMet bind on first use, so a caller may evaluate without binding first.
 */
#include "game/objects/SwitchCondition.h"

#include "field/DTComposition.h"
#include "field/FieldModel.h"
#include "game/objects/Switch.h"

#include <boost/make_shared.hpp>

namespace ro2 {

SwitchConditionPtr SwitchCondition::parseCondition(const lumo::DTCompositionObject& object)
{
    SwitchConditionPtr c = boost::make_shared<SwitchCondition>();
    // Absent keys read as false, so a node with no flags is an AND over its values.
    c->not_ = object.getBool("Not", 0, false) ? 1 : 0;
    c->or_ = object.getBool("Or", 0, false) ? 1 : 0;
    c->xor_ = object.getBool("Xor", 0, false) ? 1 : 0;
    // Only a Guid-list member is taken; a member of another type fails the cast and the node gets
    // no ids.
    if (const auto ids = boost::dynamic_pointer_cast<lumo::DTGuidMember>(object.findMember("Switches")))
        for (const nuvo::util::Guid& id : ids->getValues())
            c->switchIds_.push_back(id);
    if (const auto subs = object.getObjectList("SubConds"))
        for (const lumo::DTCompositionObjectPtr& sub : subs->getValues())
            if (sub)
                c->subConditions_.push_back(parseCondition(*sub));
    return c;
}

void SwitchCondition::bind(const lumo::FieldModel& model)
{
    // The node is marked and its ids are cleared after lookup, so a second bind adds no duplicate
    // switches.
    bound_ = 1;
    if (!switchIds_.empty()) {
        for (const nuvo::util::Guid& id : switchIds_) {
            const lumo::FieldObjectPtr object = model.findObjectById(id);
            // Ids that find no object, or an object that is not a Switch, are dropped without
            // trace.
            if (Switch* role = dynamic_cast<Switch*>(object.get()))
                switches_.push_back({object, role});
        }
        switchIds_.clear();
    }
    for (const SwitchConditionPtr& sub : subConditions_)
        sub->bind(model);
}

bool SwitchCondition::evaluate() const
{
    int trueCount = 0;
    int falseCount = 0;
    auto count = [&](bool value) { (value ? trueCount : falseCount) += 1; };
    for (const Bound& b : switches_) {
        const lumo::FieldObjectPtr alive = b.object.lock();
        // A destroyed object counts as true: with AND over two switches, one destroyed and one
        // off, trueCount is 1 and falseCount is 1, so the result is false.
        count(!alive || b.role->isOn());
    }
    for (const SwitchConditionPtr& sub : subConditions_)
        count(sub->evaluate());
    bool result;
    // Xor wins over or. With values true, true, false: xor gives false (2 is even), or gives true,
    // and gives false. A node with no values is true under AND and false under or and xor.
    if (xor_)
        result = (trueCount & 1) != 0;
    else if (or_)
        result = trueCount > 0;
    else
        result = falseCount == 0;
    return not_ ? !result : result;
}

bool SwitchCondition::evaluateWithBinding(const lumo::FieldModel* model)
{
    // With a null model nothing is bound, so the node's ids contribute no values.
    if (model && !bound_)
        bind(*model);
    return evaluate();
}

SwitchConditionPtr readDoorCondition(const boost::shared_ptr<lumo::DTCompositionObject>& properties)
{
    if (!properties)
        return {};
    // A missing member yields the empty default, not an error.
    const lumo::DTCompositionObjectPtr object = properties->getComposition("*DoorCondition", 0, {});
    if (!object)
        return {};
    return SwitchCondition::parseCondition(*object);
}

bool isConditionMet(const SwitchConditionPtr& condition, const lumo::FieldModel* model)
{
    // A null condition counts as met.
    return !condition || condition->evaluateWithBinding(model);
}

} // namespace ro2
