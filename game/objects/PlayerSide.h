// The game's side of the field manager: it makes the player token and gives
// it its live or replay input device.
#pragma once

#include "field/FieldGameSide.h"
#include "game/objects/PlayerInput.h"

#include <boost/shared_ptr.hpp>

namespace ro2 {

// The live device as the field manager keeps it, for the Help and Giveup
// player commands.
class PlayerLiveInput : public lumo::FieldLiveInput {
public:
    explicit PlayerLiveInput(const boost::shared_ptr<PlayerInputDeviceBasic>& device) : device_(device) {}
    void pressHelp() override { device_->pressHelp(); }
    void pressGiveUp() override { device_->pressGiveup(); }
    const boost::shared_ptr<PlayerInputDeviceBasic>& getDevice() const { return device_; }

private:
    boost::shared_ptr<PlayerInputDeviceBasic> device_;
};

class PlayerSide : public lumo::FieldPlayerSide {
public:
    // A new ro2::PlayerToken facing the direction.
    lumo::FieldObjectPtr createPlayer(const nuvo::math::vecmath::Vector3& direction) override;
    // A device on the component's key and focus events (none reach it when
    // the component takes no input); empty when the object is no player token.
    lumo::FieldLiveInputPtr attachLiveInput(const lumo::FieldObjectPtr& player,
                                            nuvo::imagecompo::Component* component) override;
    // A replay device holding the words; false when the object is no player token.
    bool attachReplayInput(const lumo::FieldObjectPtr& player, const std::vector<uint32_t>& words) override;
};

// Registered once before the program entry; tests that replace the side put
// this one back with it.
void registerPlayerSide();

} // namespace ro2
