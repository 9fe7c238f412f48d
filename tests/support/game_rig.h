// Action fields for the game-object tests: plains drawn in ASCII, entrances,
// exits, event boxes and placed objects with their properties, written as an
// mgf file and read back by the field reader; the player placed as the field
// manager places it; steps driven by input words or by action states, with
// each step's events kept.
#pragma once

#include "field/FieldModel.h"
#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "tests/support/mgf_writer.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// An input device whose next word the test chooses; the same word is seen
// before the start (update) and during play (latchFrame).
class WordInput : public ro2::PlayerInputDevice {
public:
    void setNext(ro2::PlayerInputFrame word) { next_ = word; }
    void update() override { current_ = next_; }
    void latchFrame() override { current_ = next_; }
    ro2::PlayerInputFrame getFrameInput() override { return current_; }
    void reset() override {}

private:
    ro2::PlayerInputFrame next_ = 0;
    ro2::PlayerInputFrame current_ = 0;
};

// One field event, with the type ids of subject and other (null when empty).
struct RigEvent {
    uint32_t kind = 0;
    nuvo::util::Guid subject;
    nuvo::util::Guid other;
    uint32_t value = 0;
};

// Word with the pressed bit (and the down bit unless tapped) of actions.
ro2::PlayerInputFrame pressWord(std::initializer_list<int> actions);
// Word with the down bits only.
ro2::PlayerInputFrame holdWord(std::initializer_list<int> actions);

// The model digest with what the game's objects add: each object's type id,
// hit points where it has them, its state and the time in that state where
// it shows them; the player also its hold and finish states.
uint64_t digestGameModel(const lumo::FieldModel& model);

class GameRig {
public:
    using Vector3 = nuvo::math::vecmath::Vector3;
    using Box = nuvo::math::AxisAlignedBoxMinMax;

    // Rows from the top down, every row as wide as the first: '#' solid (1),
    // '.' empty, 'i' ice (5), '>' '<' conveyors along +x and -x (9, 41).
    // A plain one cell thick in z unless thinInX (then the rows run along z).
    int addPlain(const std::vector<std::string>& rows, const Vector3& origin, bool thinInX = false);
    // The direction's x and z are stored.
    void addEntrance(int number, const Vector3& position, const Vector3& direction);
    // Exits start closed and face the axis of their plain.
    void addExit(const Vector3& position, int destinationField = 1, int destinationEntrance = 0);
    void addEventBox(int number, const Box& bounds);
    // A placed object of the type with more properties; its instance id
    // counts from 1. Placed before the player, in this order.
    void addPlaced(const nuvo::util::Guid& type, const Vector3& position, const MgfObject& properties = {});
    // An object added to the model after the player, in this order.
    void addObject(const lumo::FieldObjectPtr& object);
    void setSeed(uint32_t seed) { seed_ = seed; }
    void setInvincible(bool flag) { invincible_ = flag; }
    // The entrance the player starts at; the default (3, 8, 0.5) facing +x
    // when the field has none with that number.
    void setEntrance(int number) { entrance_ = number; }
    void setSkipCountdown(bool flag) { skipCountdown_ = flag; }
    // The player reads the state device instead of the word device.
    void useActionStates(bool flag) { actionStates_ = flag; }
    // No input device at all.
    void useNoInput(bool flag) { noInput_ = flag; }

    // The mgf file of the field as built.
    MgfFile makeFile() const;
    // Reads the file, places the player; may be called once.
    void build();

    // One step with the word (word mode).
    void step(ro2::PlayerInputFrame word = 0);
    void steps(int n, ro2::PlayerInputFrame word = 0);
    void stepWords(const std::vector<ro2::PlayerInputFrame>& words);

    lumo::FieldModel& model() { return *model_; }
    const boost::shared_ptr<lumo::FieldModel>& modelPtr() const { return model_; }
    ro2::PlayerToken& player() { return *player_; }
    const boost::shared_ptr<ro2::PlayerToken>& playerPtr() const { return player_; }
    ro2::PlayerInputDeviceBasic& states() { return *states_; }
    // Events of the last step.
    const std::vector<RigEvent>& events() const { return events_; }
    bool hasEvent(uint32_t kind) const;
    int countEvents(uint32_t kind) const;
    // Events of every step since build.
    const std::vector<std::vector<RigEvent>>& history() const { return history_; }
    int stepCount() const { return static_cast<int>(history_.size()); }
    uint64_t digest() const;

private:
    std::vector<MgfPlain> plains_;
    std::vector<MgfObject> entrances_;
    std::vector<MgfObject> exits_;
    std::vector<MgfObject> eventBoxes_;
    std::vector<MgfObject> placed_;
    std::vector<lumo::FieldObjectPtr> objects_;
    uint32_t seed_ = 1;
    bool invincible_ = false;
    int entrance_ = 0;
    bool skipCountdown_ = true;
    bool actionStates_ = false;
    bool noInput_ = false;

    boost::shared_ptr<lumo::FieldModel> model_;
    boost::shared_ptr<ro2::PlayerToken> player_;
    boost::shared_ptr<WordInput> words_;
    boost::shared_ptr<ro2::PlayerInputDeviceBasic> states_;
    std::vector<RigEvent> events_;
    std::vector<std::vector<RigEvent>> history_;
};

} // namespace testsupport
