// Input: a 32-bit little-endian length n, n bytes of an mgf field file, then
// the player's input words (32-bit little-endian, one per step). Every game
// class registered with the object factory can be placed by the file; the
// player stands at entrance 0 as the field manager places it and plays 300
// steps of the words through the replay device.
#include "field/FieldFileReader.h"
#include "game/objects/PlayerInput.h"
#include "game/objects/PlayerToken.h"
#include "platform/io/MemoryInputStream.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <vector>

namespace {

uint32_t load32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    size_t fieldSize = load32(data);
    const uint8_t* field = data + 4;
    size_t rest = size - 4;
    if (fieldSize > rest)
        fieldSize = rest;
    const uint8_t* words = field + fieldSize;
    rest -= fieldSize;

    nuvo::io::MemoryInputStream in(field, fieldSize);
    boost::shared_ptr<lumo::FieldModel> model;
    try {
        model = lumo::FieldFileReader().read(in);
    } catch (const nuvo::io::IOException&) {
        return 0;
    }
    if (!model)
        __builtin_trap();

    std::vector<ro2::PlayerInputFrame> frames;
    for (size_t i = 0; i + 4 <= rest; i += 4)
        frames.push_back(load32(words + i));
    model->setRandomSeed(frames.empty() ? 0u : frames[0]);

    nuvo::math::vecmath::Vector3 position(3.0f, 8.0f, 0.5f);
    nuvo::math::vecmath::Vector3 facing(1.0f, 0.0f, 0.0f);
    if (const lumo::FieldEntrance* e = model->findEntrance(0)) {
        position = e->position;
        facing = e->direction;
    }
    const auto player = boost::make_shared<ro2::PlayerToken>(facing);
    player->setPosition(position);
    model->addObject(player);
    model->setPlayer(player);
    const auto replay = boost::make_shared<ro2::PlayerInputDeviceReplay>();
    replay->setFrames(frames);
    player->setInputDevice(replay);
    model->startPlay();
    for (int i = 0; i < 300; ++i)
        model->step();
    if (player->getFrameLog().size() > 300)
        __builtin_trap();
    return 0;
}
