// Fields and probes for the tests of the small enemies, items and magic.
#pragma once

#include "field/BasicToken.h"
#include "field/FieldModel.h"
#include "tests/game/game_test_objects.h"
#include "tests/support/game_rig.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace enemytest {

using nuvo::math::AxisAlignedBoxMinMax;
using nuvo::math::vecmath::Vector3;

constexpr float kDt = lumo::kFieldStepSeconds;

// Rows from the top down: `height` free rows over a solid floor row, so the
// floor's top is y 1.
inline std::vector<std::string> openRows(int width, int height)
{
    std::vector<std::string> rows(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
    rows.push_back(std::string(static_cast<size_t>(width), '#'));
    return rows;
}

// The first object of the class in the model; empty when there is none.
template <class T>
boost::shared_ptr<T> firstOf(const lumo::FieldModel& model)
{
    const std::vector<boost::shared_ptr<T>> all = gametest::objectsOf<T>(model);
    return all.empty() ? boost::shared_ptr<T>() : all.front();
}

// A token that never moves by itself and keeps every force it is given.
class ForceProbe : public lumo::BasicToken {
public:
    explicit ForceProbe(const AxisAlignedBoxMinMax& box, float mass = 2.0f) : lumo::BasicToken(mass)
    {
        setBounds(box);
    }
    const nuvo::util::Guid& getTypeId() const override
    {
        static const nuvo::util::Guid id("{7E570000-0000-4000-8000-0000000000F1}");
        return id;
    }
    void addForce(const Vector3& f) override { received.push_back(f); }
    void postUpdate(float) override
    {
        force_.setZero();
        acceleration_.setZero();
        velocity_.setZero();
    }
    Vector3 total() const
    {
        Vector3 sum;
        for (const Vector3& f : received)
            sum += f;
        return sum;
    }

    std::vector<Vector3> received;
};

// A small probe box centred on its position.
inline AxisAlignedBoxMinMax probeBox(float h = 0.05f) { return AxisAlignedBoxMinMax(-h, -h, -h, h, h, h); }

} // namespace enemytest
