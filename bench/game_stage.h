// The busiest stand-in stage (field 90) for the game benchmarks: the
// stand-in assets (bench/stand_in_assets.h), the field read with the game's
// objects, the player at entrance 0 and invincible, play started, and
// a warm-up in which the player uses the stage's magic items in code.
#pragma once

#include "bench/stand_in_assets.h"
#include "field/FieldFileReader.h"
#include "field/FieldModel.h"
#include "game/objects/ItemBase.h"
#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"

#include <boost/make_shared.hpp>

#include <cstdio>
#include <filesystem>

namespace gamebench {

constexpr int kBusiestField = 90;
constexpr int kWarmUpSteps = 600;
// One frame at 60 Hz, in microseconds.
constexpr double kFrameMicroseconds = 1e6 / 60.0;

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
    boost::shared_ptr<lumo::FieldModel> model;
    boost::shared_ptr<ro2::PlayerToken> player;
    boost::shared_ptr<ro2::PlayerInputDeviceBasic> input;

    bool open(uint32_t seed = 1)
    {
        const std::filesystem::path& assets = standInAssets();
        if (assets.empty())
            return false;
        char name[64];
        std::snprintf(name, sizeof name, "sysres/fields/%03d.mgf", kBusiestField);
        model = lumo::openFieldFile((assets / name).string());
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
