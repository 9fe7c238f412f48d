// Helpers of the switch, door, generator and prop tests: the instance ids the
// rig gives placed objects, switch conditions written as the editor writes
// them, and a flat field.
#pragma once

#include "field/FieldModel.h"
#include "tests/support/game_rig.h"
#include "tests/support/mgf_writer.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <utility>
#include <vector>

namespace propstest {

using nuvo::math::vecmath::Vector3;

// The instance id of the n-th placed object of a rig (counting from 1).
nuvo::util::Guid placedId(int n);

struct Cond {
    Cond(std::vector<int> s = {}, bool n = false, bool o = false, bool x = false, std::vector<Cond> c = {})
        : switches(std::move(s)), isNot(n), isOr(o), isXor(x), subs(std::move(c))
    {
    }

    std::vector<int> switches;
    bool isNot = false;
    bool isOr = false;
    bool isXor = false;
    std::vector<Cond> subs;
};

// The condition object with the flags that are set, "Switches" naming the
// placed objects by number and the nested "SubConds".
testsupport::MgfObject conditionObject(const Cond& c);
// Properties holding only "*DoorCondition".
testsupport::MgfObject withCondition(const Cond& c);

// Rows of the given height above a solid floor row; the floor's top is y 1.
void addFlatField(testsupport::GameRig& rig, int width = 40, int height = 6);

// The first object of the model of the class.
template <class T>
boost::shared_ptr<T> firstOf(const lumo::FieldModel& model)
{
    for (int i = 0; i < model.getObjectCount(); ++i)
        if (boost::shared_ptr<T> o = boost::dynamic_pointer_cast<T>(model.getObject(i)))
            return o;
    return {};
}

// The steps run until the predicate holds (at most limit); limit + 1 when it
// never did.
template <class Predicate>
int stepUntil(testsupport::GameRig& rig, int limit, Predicate done)
{
    for (int i = 1; i <= limit; ++i) {
        rig.step();
        if (done())
            return i;
    }
    return limit + 1;
}

} // namespace propstest
