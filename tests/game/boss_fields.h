// Fields and helpers for the boss tests.
#pragma once

#include "game/objects/FieldEventKinds.h"
#include "tests/game/small_enemy_fields.h"

#include <cstdint>
#include <vector>

namespace bosstest {

using enemytest::Vector3;
using testsupport::GameRig;
using testsupport::MgfObject;
using testsupport::RigEvent;

// The values of the special-move events the type posted in the last step.
inline std::vector<uint32_t> moveValues(const GameRig& rig, const nuvo::util::Guid& subject)
{
    std::vector<uint32_t> values;
    for (const RigEvent& e : rig.events())
        if (e.kind == ro2::kEventSpecialMove && e.subject == subject)
            values.push_back(e.value);
    return values;
}

// The same over every step since build.
inline std::vector<uint32_t> allMoveValues(const GameRig& rig, const nuvo::util::Guid& subject)
{
    std::vector<uint32_t> values;
    for (const std::vector<RigEvent>& step : rig.history())
        for (const RigEvent& e : step)
            if (e.kind == ro2::kEventSpecialMove && e.subject == subject)
                values.push_back(e.value);
    return values;
}

inline int countHistory(const GameRig& rig, uint32_t kind)
{
    int n = 0;
    for (const std::vector<RigEvent>& step : rig.history())
        for (const RigEvent& e : step)
            n += e.kind == kind ? 1 : 0;
    return n;
}

template <class T>
int countOf(const lumo::FieldModel& model)
{
    return static_cast<int>(gametest::objectsOf<T>(model).size());
}

} // namespace bosstest
