/*
 * Builds inputs for the prop tests: instance ids by placement number, SwitchCondition objects in
 * mgf form with nested sub-conditions, and a flat plain to stand on.
 */
#include "tests/game/props_rig.h"

namespace propstest {

using testsupport::MgfMember;
using testsupport::MgfObject;

// The number goes into the Guid's first part and the rest is fixed, so the ids differ only by n.
nuvo::util::Guid placedId(int n)
{
    const uint8_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 2};
    return nuvo::util::Guid(static_cast<uint32_t>(n), 0, 0, tail);
}

MgfObject conditionObject(const Cond& c)
{
    MgfObject o;
    o.typeName = "SwitchCondition";
    // Flags are written only when set, so a default Cond gives a bare SwitchCondition.
    if (c.isNot)
        o.flag("Not", true);
    if (c.isOr)
        o.flag("Or", true);
    if (c.isXor)
        o.flag("Xor", true);
    if (!c.switches.empty()) {
        MgfMember m;
        m.name = "Switches";
        m.typeCode = 128;
        for (int n : c.switches)
            m.guids.push_back(placedId(n));
        o.add(m);
    }
    // Sub-conditions are built by recursion, to any depth, and are skipped when there are none.
    if (!c.subs.empty()) {
        std::vector<MgfObject> subs;
        for (const Cond& s : c.subs)
            subs.push_back(conditionObject(s));
        o.objects("SubConds", subs);
    }
    return o;
}

MgfObject withCondition(const Cond& c) { return MgfObject().objects("*DoorCondition", {conditionObject(c)}); }

void addFlatField(testsupport::GameRig& rig, int width, int height)
{
    // Lays height rows of '.' with one row of '#' under them, at the origin.
    std::vector<std::string> rows(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
    rows.push_back(std::string(static_cast<size_t>(width), '#'));
    rig.addPlain(rows, Vector3(0, 0, 0));
}

} // namespace propstest
