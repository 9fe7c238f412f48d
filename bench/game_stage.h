// The busiest stand-in stage (field 90) for the game benchmarks: the assets
// written by their generator into a temporary folder, the field read with the
// game's objects, the player at entrance 0 and invincible, play started, and
// a warm-up in which the player uses the stage's magic items in code.
#pragma once

#include "field/FieldFileReader.h"
#include "field/FieldModel.h"
#include "game/objects/ItemBase.h"
#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <string>

namespace gamebench {

constexpr int kBusiestField = 90;
constexpr int kWarmUpSteps = 600;
// One frame at 60 Hz, in microseconds.
constexpr double kFrameMicroseconds = 1e6 / 60.0;

// Writes the generated assets below the folder; false when the generator
// fails.
inline bool writeAssets(const std::filesystem::path& folder)
{
    const std::string command = std::string("'") + RO2_GAMEASSETS_PROGRAM + "' '" + folder.string() + "' > /dev/null";
    return std::system(command.c_str()) == 0;
}

inline bool isMagicItem(const nuvo::util::Guid& type)
{
    return type == ro2::itemMagicWaterTypeId() || type == ro2::itemMagicTornadoTypeId() ||
           type == ro2::itemMagicThunderTypeId() || type == ro2::itemMagicFlowerTypeId() ||
           type == ro2::itemMagicRainbowTypeId() || type == ro2::itemMagicBlockTypeId();
}

// The player uses one magic item lying in the stage; false when none is left.
inline bool useOneMagicItem(lumo::FieldModel& model, ro2::PlayerToken& player)
{
    for (int i = 0; i < model.getObjectCount(); ++i) {
        const lumo::FieldObjectPtr o = model.getObject(i);
        if (!isMagicItem(o->getTypeId()))
            continue;
        auto* item = dynamic_cast<ro2::ItemBase*>(o.get());
        if (item && item->use(&player))
            return true;
    }
    return false;
}

// Steps through the warm-up; the magic items are used one every 60 steps
// from step 300, so that their effects still run when it ends (they clear
// most of the enemies from the stage).
inline void warmUp(lumo::FieldModel& model, ro2::PlayerToken& player, bool useMagic = true)
{
    for (int i = 0; i < kWarmUpSteps; ++i) {
        if (useMagic && i >= 300 && i % 60 == 0)
            useOneMagicItem(model, player);
        model.step();
    }
}

// The model alone: the field read, the player placed as the field manager
// places it, given an input device with nothing pressed, play started.
struct ModelStage {
    testsupport::TempDir dir;
    boost::shared_ptr<lumo::FieldModel> model;
    boost::shared_ptr<ro2::PlayerToken> player;
    boost::shared_ptr<ro2::PlayerInputDeviceBasic> input;

    bool open(uint32_t seed = 1)
    {
        if (!writeAssets(dir.path()))
            return false;
        char name[64];
        std::snprintf(name, sizeof name, "sysres/fields/%03d.mgf", kBusiestField);
        model = lumo::openFieldFile((dir / name).string());
        if (!model)
            return false;
        model->setRandomSeed(seed);
        model->setInvincible(true);
        const lumo::FieldEntrance* entrance = model->findEntrance(0);
        if (!entrance)
            return false;
        player = boost::make_shared<ro2::PlayerToken>(entrance->direction);
        player->setPosition(entrance->position);
        model->addObject(player);
        model->setPlayer(player);
        input = boost::make_shared<ro2::PlayerInputDeviceBasic>();
        player->setInputDevice(input);
        model->startPlay();
        return true;
    }
};

} // namespace gamebench
