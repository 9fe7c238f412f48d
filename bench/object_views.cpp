// One frame's drawing units of a busy stage's props and furniture: switches,
// lattice doors, generators, message boards, moving blocks, batteries with
// their missiles, rockets, steel cans and thorn balls, plus 50 burning bombs,
// built by their object views into the field view's unit list (items are
// frames; the aim is under 0.3 ms a frame). The missiles stand at a time
// between their smoke puffs, so that no effect piles up across iterations.
//
// And the frame of the busiest fight with magic: two tornados at full
// height, a water stream of ten segments down a staircase, and the forty
// small enemies with the Boss02 of bench/enemy_views (the aim is under 1 ms
// a frame).
#include "bench/object_view_stage.h"
#include "bench/object_views_enemies.h"
#include "field/FieldModel.h"
#include "field/FieldView.h"
#include "game/objects/Bomb.h"
#include "game/objects/CarryableProps.h"
#include "game/objects/FixedBattery.h"
#include "game/objects/Generators.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/MagicItems.h"
#include "game/objects/MovingBlocks.h"
#include "game/objects/SwitchDoors.h"
#include "game/views/GameDrawingUnits.h"
#include "game/objects/Switches.h"
#include "platform/util/ContentContext.h"
#include "tests/field/view_fixtures.h"
#include "tests/render3d/RecordingDevice.h"
#include "tests/support/game_rig.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <string>
#include <vector>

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

template <class Base>
class Clocked : public Base {
public:
    explicit Clocked(float age) { this->age_ = age; }
};

// The stream's segments that show (a segment whose box is empty does not).
int shownSegments(const ro2::ItemMagicWater& water)
{
    int n = 0;
    for (const auto& s : water.getSegments())
        n += s.box.isEmpty() ? 0 : 1;
    return n;
}

// A water stream of ten segments: used on the top of a staircase of five
// steps, 4 long and 1 high, it runs along and down each step in turn. It
// flows in a field of its own and joins the stage with its segments.
boost::shared_ptr<ro2::ItemMagicWater> waterOfTenSegments()
{
    const int tops[] = {6, 5, 4, 3, 2};
    std::vector<std::string> rows(8, std::string(40, '.'));
    for (int x = 0; x < 40; ++x) {
        const int top = x < 20 ? tops[x / 4] : 1;
        for (int y = 0; y < top; ++y)
            rows[static_cast<size_t>(7 - y)][static_cast<size_t>(x)] = '#';
    }
    testsupport::GameRig rig;
    rig.addPlain(rows, Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(1.5f, 6, 0.5f), Vector3(1, 0, 0));
    auto water = boost::make_shared<ro2::ItemMagicWater>();
    water->setPosition(Vector3(0.5f, 6, 0.5f));
    rig.addObject(water);
    rig.build();
    rig.step();
    water->use(&rig.player());
    for (int i = 0; i < 600 && shownSegments(*water) < 10; ++i)
        rig.step();
    rig.model().removeObject(water.get());
    return water;
}

struct MagicFightStage : ObjectViewStage {
    MagicFightStage()
    {
        for (const char* name : {"mesh/gem", "mesh/exit_door"})
            testsupport::writeFile(dir.path() / (std::string(name) + ".vmd"),
                                   fieldfixtures::quadModel(0, 0, 1, 1, true));
        openView();
        benchcrowd::addEnemyCrowd(*this);
        for (const float x : {-6.0f, 6.0f}) {
            auto tornado = boost::make_shared<Clocked<ro2::Tornado>>(3.0f);
            tornado->setPosition({x, 0, 10});
            model->addObject(tornado);
        }
        water = waterOfTenSegments();
        model->addObject(water);
        loadViews();
    }

    boost::shared_ptr<ro2::ItemMagicWater> water;
};

void BM_MagicFightViewUnits(benchmark::State& state)
{
    MagicFightStage stage;
    stage.measureUnits(state);
    // What the frame holds: the stream's boxes and the tornados' ribbons.
    int boxes = 0, ribbons = 0;
    for (const auto& unit : stage.view->getDrawingUnits().getUnits()) {
        boxes += dynamic_cast<const ro2::DrawingUnitWaterStreamBox*>(unit.get()) ? 1 : 0;
        ribbons += dynamic_cast<const ro2::DrawingUnitTornado*>(unit.get()) ? 1 : 0;
    }
    state.counters["water_boxes"] = boxes;
    state.counters["tornado_ribbons"] = ribbons;
}
BENCHMARK(BM_MagicFightViewUnits)->Unit(benchmark::kMicrosecond);

} // namespace
