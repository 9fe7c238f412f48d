// The crowd of the object-view benchmarks' boss fight: forty small enemies
// of every kind in their phases (awake, asleep, waking, hurt, dead) and a
// Boss02 with its five blended animations, on a stage of
// bench/object_view_stage.h.
#pragma once

#include "bench/object_view_stage.h"
#include "game/objects/Boss02.h"
#include "game/objects/EnemyFlyers.h"
#include "game/objects/EnemyShooters.h"
#include "game/objects/EnemyWalkers.h"
#include "tests/support/vmd_writer.h"

#include <boost/make_shared.hpp>

#include <functional>
#include <string>
#include <vector>

namespace benchcrowd {

// A two-sided quad on one bone with the five sets of the boss, each sliding
// the bone.
inline std::string animatedQuad()
{
    using namespace testsupport::vmdobj;
    testsupport::VmdBody vertices;
    const float corners[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (const auto& c : corners)
        vertices.f32(c[0]).f32(c[1]).f32(0).f32(0).f32(0).f32(-1);
    const std::vector<testsupport::VmdNode> parts{
        vertexBuffer(2, 0x012, 24, 4, byteArray(3, vertices.bytes)),
        indexBuffer(4, 2, 12, byteArray(5, indices16({0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1}))),
        bone(10, "Root", nuvo::math::vecmath::Matrix4::identity(), testsupport::kVmdNone),
        mesh(7, "quad", 2, 4, 10, {subset(8, 4, 0, 12, 0, 4, testsupport::kVmdNone)}),
    };
    std::vector<testsupport::VmdNode> top{version(9), model(1, 10, parts)};
    uint32_t id = 20;
    for (const char* name : {"Stand", "Walk", "Jump", "Sleep", "Dance"}) {
        VmdKeys slide;
        slide.translation = {{0, {0, 0, 0}}, {1, {1, 0, 0}}};
        top.push_back(animationSet(id, name, {animation(id + 1, 10, slide)}));
        id += 2;
    }
    return file(top).encode();
}

// An enemy placed in one of its phases.
template <class Base>
class Posed : public Base {
public:
    Posed(int phase, float age)
    {
        this->age_ = age;
        if (phase == 1)
            this->sleepTime_ = 5.0f;
        else if (phase == 2)
            this->sleepTime_ = 1.0f;
        else if (phase == 3)
            this->lastDamageTime_ = age;
        else if (phase == 4) {
            this->hitPoints_ = 0;
            this->deathTime_ = age - 0.3f;
        }
    }
};

// The boss's and the ghosts' models into the stage's folder, the forty
// enemies in a block of 10 x 4 before z 8 and the boss at z 12 into its
// model; the boss is returned.
inline boost::shared_ptr<ro2::Boss02> addEnemyCrowd(ObjectViewStage& stage)
{
    testsupport::writeFile(stage.dir.path() / "mesh/boss02.vmd", animatedQuad());
    testsupport::writeFile(stage.dir.path() / "mesh/ghost.vmd", animatedQuad());
    using Make = std::function<lumo::FieldObjectPtr(int, float)>;
    const std::vector<Make> kinds{
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy00>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy01>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy02>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy03>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy04>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy05>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy06>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy07>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy08>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy09>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy10>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy11>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy13>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy14>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy15>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy16>>(p, t); },
        [](int p, float t) { return boost::make_shared<Posed<ro2::Enemy17>>(p, t); },
    };
    for (int i = 0; i < 40; ++i) {
        auto enemy = kinds[static_cast<size_t>(i) % kinds.size()](i % 5, 2.0f + 0.1f * static_cast<float>(i));
        enemy->setPosition({static_cast<float>(i % 10) * 2.0f - 10.0f, static_cast<float>(i / 10), 8.0f});
        stage.model->addObject(enemy);
    }
    auto boss = boost::make_shared<ro2::Boss02>();
    boss->setPosition({0, 0, 12});
    stage.model->addObject(boss);
    return boss;
}

} // namespace benchcrowd
