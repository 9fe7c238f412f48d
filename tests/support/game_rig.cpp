/*
 * Builds action fields for game-object tests by collecting plains, entrances, exits, event boxes
 * and placed objects, encoding them as one mgf file and reading it back with the field reader.
 * After the read, build places the player and then the extra objects, and attaches an input
 * device. Each step feeds the chosen word to that device, steps the model and copies the step's
 * events into both the last-step list and the history. The digest hook adds game state that the
 * plain model digest does not cover. Configuration calls must come before build; stepping and
 * reading the model must come after it.
 */
#include "tests/support/game_rig.h"

#include "tests/support/field_stage.h"

#include "field/FieldFileReader.h"
#include "game/objects/Bomb.h"
#include "game/objects/Boss01.h"
#include "game/objects/Boss02.h"
#include "game/objects/Boss03.h"
#include "game/objects/Boss04.h"
#include "game/objects/Boss05.h"
#include "game/objects/CarryableProps.h"
#include "game/objects/EnemyFlyers.h"
#include "game/objects/EnemyShooters.h"
#include "game/objects/EnemyWalkers.h"
#include "game/objects/FixedBattery.h"
#include "game/objects/Generators.h"
#include "game/objects/ItemBase.h"
#include "game/objects/MagicEffects.h"
#include "game/objects/PlayerMagicalBullet.h"
#include "platform/io/MemoryInputStream.h"

#include <stdexcept>

namespace testsupport {

using ro2::PlayerInputFrame;

// Sets both the down bit and the pressed bit of every listed action, so an empty list gives 0.
PlayerInputFrame pressWord(std::initializer_list<int> actions)
{
    PlayerInputFrame w = 0;
    for (int a : actions)
        w |= ro2::playerInputBit(a, ro2::kInputDown) | ro2::playerInputBit(a, ro2::kInputPressed);
    return w;
}

PlayerInputFrame holdWord(std::initializer_list<int> actions)
{
    PlayerInputFrame w = 0;
    for (int a : actions)
        w |= ro2::playerInputBit(a, ro2::kInputDown);
    return w;
}

namespace {

// Any character without a case, '.' included, gives 0, so unknown characters read as empty cells.
uint32_t cellValue(char c)
{
    switch (c) {
    case '#':
        return 1;
    case 'i':
        return 5;
    case '>':
        return 9;
    case '<':
        return 41;
    default:
        return 0;
    }
}

nuvo::util::Guid typeOf(const lumo::FieldObjectPtr& o) { return o ? o->getTypeId() : nuvo::util::Guid(); }

} // namespace

// Row 0 is the top, so it lands at j = ny - 1; with 3 rows, row 2 is j = 0. When thinInX is set,
// nx is 1 and the column runs along k, making the index j + c * ny.
int GameRig::addPlain(const std::vector<std::string>& rows, const Vector3& origin, bool thinInX)
{
    MgfPlain plain;
    const int ny = static_cast<int>(rows.size());
    const int width = ny ? static_cast<int>(rows[0].size()) : 0;
    plain.nx = thinInX ? 1 : width;
    plain.ny = ny;
    plain.nz = thinInX ? width : 1;
    plain.originX = origin.x;
    plain.originY = origin.y;
    plain.originZ = origin.z;
    // Every cell starts empty. Rows shorter than the first leave their trailing cells at 0, and
    // extra characters past the first row's width are dropped.
    plain.cells.assign(static_cast<size_t>(width) * static_cast<size_t>(ny), 0u);
    for (int row = 0; row < ny; ++row) {
        const int j = ny - 1 - row;
        for (int c = 0; c < width && c < static_cast<int>(rows[static_cast<size_t>(row)].size()); ++c) {
            const int i = thinInX ? 0 : c;
            const int k = thinInX ? c : 0;
            plain.cells[static_cast<size_t>(i + j * plain.nx + k * plain.nx * plain.ny)] =
                cellValue(rows[static_cast<size_t>(row)][static_cast<size_t>(c)]);
        }
    }
    plains_.push_back(plain);
    return static_cast<int>(plains_.size()) - 1;
}

void GameRig::addEntrance(int number, const Vector3& position, const Vector3& direction)
{
    // The number is stored as a float, and only the x and z of the direction are kept.
    entrances_.push_back(
        mgf::entrance(static_cast<float>(number), position.x, position.y, position.z, direction.x, direction.z));
}

void GameRig::addExit(const Vector3& position, int destinationField, int destinationEntrance)
{
    exits_.push_back(mgf::exit(position.x, position.y, position.z, static_cast<float>(destinationField),
                               static_cast<float>(destinationEntrance)));
}

void GameRig::addEventBox(int number, const Box& bounds)
{
    eventBoxes_.push_back(mgf::eventBox("box", static_cast<float>(number), bounds.min.x, bounds.min.y, bounds.min.z,
                                        bounds.max.x, bounds.max.y, bounds.max.z));
}

void GameRig::addPlaced(const nuvo::util::Guid& type, const Vector3& position, const MgfObject& properties)
{
    const uint8_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 2};
    // The first field of the instance id counts from 1 in the order objects are placed, so it
    // matches the object's position in the Objects list.
    const nuvo::util::Guid instance(static_cast<uint32_t>(placed_.size() + 1), 0, 0, tail);
    MgfObject o = mgf::placed(type, instance, position.x, position.y, position.z);
    // The extra properties go after the members that mgf::placed writes.
    for (const MgfMember& m : properties.members)
        o.add(m);
    placed_.push_back(o);
}

void GameRig::addObject(const lumo::FieldObjectPtr& object) { objects_.push_back(object); }

MgfFile GameRig::makeFile() const
{
    MgfFile file;
    file.plains = plains_;
    // An empty list is left out of the root rather than written as an empty group.
    if (!placed_.empty())
        file.root.objects("Objects", placed_);
    if (!entrances_.empty())
        file.root.objects("Entrances", entrances_);
    if (!exits_.empty())
        file.root.objects("Exits", exits_);
    if (!eventBoxes_.empty())
        file.root.objects("EventBoxes", eventBoxes_);
    return file;
}

void GameRig::build()
{
    // A non-null model means build already ran, so a second build would replace a live model and
    // player.
    if (model_)
        throw std::logic_error("GameRig::build called twice");
    const std::string bytes = makeFile().encode();
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    model_ = lumo::FieldFileReader().read(in);
    if (!model_)
        throw std::logic_error("GameRig: the field did not read");
    // The seed and the invincibility flag are set on the freshly read model before any object is
    // added.
    model_->setRandomSeed(seed_);
    model_->setInvincible(invincible_);

    // As the field manager places the player.
    Vector3 position(3.0f, 8.0f, 0.5f);
    Vector3 facing(1.0f, 0.0f, 0.0f);
    // An entrance number the field lacks keeps the fixed default position and facing.
    if (const lumo::FieldEntrance* e = model_->findEntrance(entrance_)) {
        position = e->position;
        facing = e->direction;
    }
    player_.reset(new ro2::PlayerToken(facing));
    player_->setPosition(position);
    // The player is added before the extra objects, so the objects from addObject follow it in the
    // order they were given.
    model_->addObject(player_);
    model_->setPlayer(player_);
    for (const lumo::FieldObjectPtr& o : objects_)
        model_->addObject(o);

    // Both devices are created even when only one or neither is attached, so step can always set
    // the next word; the word simply goes unread in state or no-input mode.
    words_.reset(new WordInput);
    states_.reset(new ro2::PlayerInputDeviceBasic);
    if (!noInput_) {
        if (actionStates_)
            player_->setInputDevice(states_);
        else
            player_->setInputDevice(words_);
    }
    if (skipCountdown_)
        model_->startPlay();
}

void GameRig::step(PlayerInputFrame word)
{
    // The word must be set before the model step, because the device latches it during that step.
    words_->setNext(word);
    model_->step();
    events_.clear();
    for (int i = 0; i < model_->getEventCount(); ++i) {
        const lumo::FieldEvent& e = model_->getEvent(i);
        // Subjects and others are reduced to type ids as they are copied, and a null pointer
        // becomes an empty Guid.
        events_.push_back({e.kind, typeOf(e.subject), typeOf(e.other), e.value});
    }
    history_.push_back(events_);
}

void GameRig::steps(int n, PlayerInputFrame word)
{
    for (int i = 0; i < n; ++i)
        step(word);
}

void GameRig::stepWords(const std::vector<PlayerInputFrame>& words)
{
    for (PlayerInputFrame w : words)
        step(w);
}

bool GameRig::hasEvent(uint32_t kind) const { return countEvents(kind) > 0; }

// Counts only the events of the most recent step, not the history.
int GameRig::countEvents(uint32_t kind) const
{
    int n = 0;
    for (const RigEvent& e : events_)
        n += e.kind == kind ? 1 : 0;
    return n;
}

namespace {

// The state (and time in it, where the class shows it) of the first class
// of the list the object is.
template <class T>
bool addState(DigestHash& h, const lumo::FieldObject& object)
{
    // Returns false when the object is not a T, which lets the fold in addFirstState try the next
    // class.
    const T* t = dynamic_cast<const T*>(&object);
    if (!t)
        return false;
    h.value(t->getState());
    // Prefers getTimeInState when both are present. A class with neither accessor contributes only
    // its state.
    if constexpr (requires { t->getTimeInState(); })
        h.value(t->getTimeInState());
    else if constexpr (requires { t->getStateTime(); })
        h.value(t->getStateTime());
    return true;
}

// The || fold stops at the first class that matches, so only one class's state is hashed; when an
// object matches several classes, the one earlier in the list wins.
template <class... T>
void addFirstState(DigestHash& h, const lumo::FieldObject& object)
{
    (addState<T>(h, object) || ...);
}

void addGameObject(DigestHash& h, const lumo::FieldObject& object)
{
    // Hashes all 16 bytes of the type id. An Enemy also adds its hit points before any state from
    // the list is added.
    h.bytes(object.getTypeId().bytes, 16);
    if (const auto* enemy = dynamic_cast<const ro2::Enemy*>(&object))
        h.value(enemy->getHitPoints());
    // The player adds its own states and returns early, so none of the listed classes are checked
    // for it.
    if (const auto* player = dynamic_cast<const ro2::PlayerToken*>(&object)) {
        h.value(player->getHitPoints());
        h.value(player->getHoldState());
        h.value(player->getHoldStateTime());
        h.value(player->getFinishState());
        h.value(player->getTimeInFinishState());
        return;
    }
    addFirstState<ro2::Boss01, ro2::Boss02, ro2::Boss03, ro2::Boss04, ro2::Boss05, ro2::Boss03Bomb, ro2::Bomb,
                  ro2::RocketHanabi, ro2::Enemy09, ro2::Enemy10, ro2::Enemy11, ro2::Enemy16, ro2::Enemy13,
                  ro2::Enemy15, ro2::PatrolShooter, ro2::ChargingEnemy, ro2::Enemy04, ro2::Enemy06, ro2::Enemy07,
                  ro2::Missile, ro2::GeneratorBase, ro2::ItemBase, ro2::CloudThunder, ro2::PlayerMagicalBullet>(
        h, object);
}

} // namespace

// Uses addGameObject as the hook, so its part of each object follows the model digest's own part.
uint64_t digestGameModel(const lumo::FieldModel& model) { return digestModel(model, addGameObject); }

// Dereferences the model, so it needs build to have run.
uint64_t GameRig::digest() const { return digestGameModel(*model_); }

} // namespace testsupport
