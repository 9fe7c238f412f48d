// One frame's drawing units of a busy stage's props and furniture: switches,
// lattice doors, generators, message boards, moving blocks, batteries with
// their missiles, rockets, steel cans and thorn balls, plus 50 burning bombs,
// built by their object views into the field view's unit list (items are
// frames; the aim is under 0.3 ms a frame). The missiles stand at a time
// between their smoke puffs, so that no effect piles up across iterations.
#include "bench/object_view_stage.h"
#include "field/FieldModel.h"
#include "field/FieldView.h"
#include "game/objects/Bomb.h"
#include "game/objects/CarryableProps.h"
#include "game/objects/FixedBattery.h"
#include "game/objects/Generators.h"
#include "game/objects/MovingBlocks.h"
#include "game/objects/SwitchDoors.h"
#include "game/objects/Switches.h"
#include "platform/util/ContentContext.h"
#include "tests/field/view_fixtures.h"
#include "tests/render3d/RecordingDevice.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <memory>

namespace {

using nuvo::math::vecmath::Vector3;

class ClockedMissile : public ro2::Missile {
public:
    explicit ClockedMissile(float age) { age_ = age; }
};

struct Stage : ObjectViewStage {
    Stage()
    {
        for (const char* name : {"mesh/thorn_ball", "mesh/battery", "mesh/missile", "mesh/rocket_hanabi",
                                 "mesh/steelcan", "mesh/msgboard", "mesh/generator_door", "mesh/generator_hole",
                                 "mesh/switch_once", "mesh/switch_toggle", "mesh/switch_timer", "mesh/door_lattice",
                                 "mesh/moving_block"})
            testsupport::writeFile(dir.path() / (std::string(name) + ".vmd"),
                                   fieldfixtures::quadModel(0, 0, 1, 1, true));
        openView();
        int n = 0;
        const auto place = [&](const lumo::FieldObjectPtr& object) {
            object->setPosition({static_cast<float>(n % 40) - 20.0f, static_cast<float>(n / 40), 8.0f});
            model->addObject(object);
            ++n;
        };
        for (int i = 0; i < 10; ++i) {
            auto once = boost::make_shared<ro2::SwitchOnce>();
            auto toggle = boost::make_shared<ro2::SwitchToggle>();
            auto timer = boost::make_shared<ro2::SwitchTimer>();
            for (ro2::SwitchBase* s : {static_cast<ro2::SwitchBase*>(once.get()), static_cast<ro2::SwitchBase*>(toggle.get()),
                                       static_cast<ro2::SwitchBase*>(timer.get())})
                s->initializeInField();
            once->setOn(i % 2 == 0);
            toggle->setOn(true);
            timer->setOn(true);
            place(once);
            place(toggle);
            place(timer);
            place(boost::make_shared<ro2::MovingBlock>());
            place(boost::make_shared<ro2::SteelCan>());
        }
        for (int i = 0; i < 4; ++i) {
            place(boost::make_shared<ro2::SwitchDoorLattice>());
            place(boost::make_shared<ro2::MessageBoard>());
            place(boost::make_shared<ro2::GeneratorDoor>());
            place(boost::make_shared<ro2::GeneratorHole>());
            place(boost::make_shared<ro2::FixedBattery>());
            place(boost::make_shared<ClockedMissile>(0.1f));
            place(boost::make_shared<ClockedMissile>(0.2f));
            place(boost::make_shared<ro2::ThornBall>());
            auto rocket = boost::make_shared<ro2::RocketHanabi>();
            rocket->lightFuse();
            place(rocket);
        }
        for (int i = 0; i < 50; ++i) {
            auto bomb = boost::make_shared<ro2::Bomb>();
            bomb->lightFuse();
            place(bomb);
        }
        loadViews();
    }
};

void BM_ObjectViewUnits(benchmark::State& state)
{
    Stage stage;
    stage.measureUnits(state);
    state.counters["effects"] = static_cast<double>(stage.view->getEffects().size());
}
BENCHMARK(BM_ObjectViewUnits)->Unit(benchmark::kMicrosecond);

} // namespace
