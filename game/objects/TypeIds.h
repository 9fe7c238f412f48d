// The type id of every game class: field files name placed objects by it,
// and the object and view factories are keyed by it.
#pragma once

#include "platform/util/Guid.h"

#include <vector>

namespace ro2 {

// Each accessor hands back a reference to a const Guid, so callers can compare or copy the id but
// never change it.
const nuvo::util::Guid& fixedBatteryTypeId();
const nuvo::util::Guid& missileTypeId();
const nuvo::util::Guid& bombTypeId();
const nuvo::util::Guid& boss01TypeId();
const nuvo::util::Guid& boss01FlameTypeId();
const nuvo::util::Guid& boss02TypeId();
const nuvo::util::Guid& boss03TypeId();
const nuvo::util::Guid& boss03BombTypeId();
const nuvo::util::Guid& boss04TypeId();
const nuvo::util::Guid& boss04StoneTypeId();
const nuvo::util::Guid& boss04BulletTypeId();
const nuvo::util::Guid& boss05TypeId();
const nuvo::util::Guid& boss05BlockTypeId();
const nuvo::util::Guid& enemy00TypeId();
const nuvo::util::Guid& enemy01TypeId();
const nuvo::util::Guid& enemy02TypeId();
const nuvo::util::Guid& enemy03TypeId();
const nuvo::util::Guid& enemy03BulletTypeId();
const nuvo::util::Guid& enemy04TypeId();
const nuvo::util::Guid& enemy05TypeId();
const nuvo::util::Guid& enemy06TypeId();
const nuvo::util::Guid& enemy07TypeId();
const nuvo::util::Guid& enemy08TypeId();
const nuvo::util::Guid& enemy09TypeId();
const nuvo::util::Guid& enemy10TypeId();
const nuvo::util::Guid& enemy11TypeId();
const nuvo::util::Guid& enemy13TypeId();
const nuvo::util::Guid& enemy14TypeId();
const nuvo::util::Guid& enemy15TypeId();
const nuvo::util::Guid& enemy16TypeId();
const nuvo::util::Guid& enemy17TypeId();
const nuvo::util::Guid& generatorDoorTypeId();
const nuvo::util::Guid& generatorHoleTypeId();
const nuvo::util::Guid& itemAppleTypeId();
const nuvo::util::Guid& itemPotatoChipsTypeId();
const nuvo::util::Guid& itemMagicWaterTypeId();
const nuvo::util::Guid& itemMagicFlowerTypeId();
const nuvo::util::Guid& itemMagicRainbowTypeId();
const nuvo::util::Guid& itemMagicThunderTypeId();
const nuvo::util::Guid& cloudThunderTypeId();
const nuvo::util::Guid& itemMagicTornadoTypeId();
const nuvo::util::Guid& tornadoTypeId();
const nuvo::util::Guid& itemMagicBlockTypeId();
const nuvo::util::Guid& magicBlockTypeId();
const nuvo::util::Guid& messageBoardTypeId();
const nuvo::util::Guid& movingBlockTypeId();
const nuvo::util::Guid& playerTokenTypeId();
const nuvo::util::Guid& playerMagicalBulletTypeId();
const nuvo::util::Guid& rocketHanabiTypeId();
const nuvo::util::Guid& steelCanTypeId();
const nuvo::util::Guid& switchOnceTypeId();
const nuvo::util::Guid& switchToggleTypeId();
const nuvo::util::Guid& switchTimerTypeId();
const nuvo::util::Guid& switchDoorLatticeTypeId();
const nuvo::util::Guid& thornBallTypeId();

// One row of the type table returned by getGameTypeTable, pairing a class name and a text with the
// accessor for that class's id.
struct GameTypeEntry {
    // Borrowed C string; the entry does not own it.
    const char* className;
    // The id in text form, per the table's own comment; like className it is a borrowed C string.
    const char* text;
    // Points at one of the accessors declared above; a caller gets the Guid by calling it, so the
    // row stores a function rather than a copy of the id.
    const nuvo::util::Guid& (*id)();
};

// Every game class with its id text, in the order of the type table.
const std::vector<GameTypeEntry>& getGameTypeTable();

} // namespace ro2
