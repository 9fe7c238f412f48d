/*
 * Makes player tokens and binds each one to an input device. The live path wraps the component in
 * a key-and-focus device and also returns a handle for the Help and Giveup commands. The replay
 * path loads the recorded words into a replay device. Both paths do nothing when the object is not
 * a PlayerToken. A namespace-scope flag registers one PlayerSide with the field manager during
 * static initialization.
 */
#include "game/objects/PlayerSide.h"

#include "game/objects/PlayerToken.h"
#include "ui/compo/InputableComponent.h"

#include <boost/make_shared.hpp>

#include <memory>

namespace ro2 {

lumo::FieldObjectPtr PlayerSide::createPlayer(const nuvo::math::vecmath::Vector3& direction)
{
    return boost::make_shared<PlayerToken>(direction);
}

lumo::FieldLiveInputPtr PlayerSide::attachLiveInput(const lumo::FieldObjectPtr& player,
                                                    nuvo::imagecompo::Component* component)
{
    const boost::shared_ptr<PlayerToken> token = boost::dynamic_pointer_cast<PlayerToken>(player);
    if (!token)
        return {};
    const auto device = boost::make_shared<PlayerInputDeviceByComponent>(
        dynamic_cast<nuvo::imagecompo::InputableComponent*>(component));
    token->setInputDevice(device);
    return boost::make_shared<PlayerLiveInput>(device);
}

bool PlayerSide::attachReplayInput(const lumo::FieldObjectPtr& player, const std::vector<uint32_t>& words)
{
    const boost::shared_ptr<PlayerToken> token = boost::dynamic_pointer_cast<PlayerToken>(player);
    if (!token)
        return false;
    const auto device = boost::make_shared<PlayerInputDeviceReplay>();
    device->setFrames(words);
    token->setInputDevice(device);
    return true;
}

void registerPlayerSide() { lumo::setFieldPlayerSide(std::make_shared<PlayerSide>()); }

namespace {
// The comma expression runs the registration while this constant is initialized.
const bool playerSideRegistered = (registerPlayerSide(), true);
} // namespace

} // namespace ro2
