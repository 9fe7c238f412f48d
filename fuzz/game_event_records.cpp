// The event manager's record with game events and handlers from arbitrary
// bytes: it loads or throws an IOException, and whatever it holds then saves
// a record that loads again; from there on a save and load keep the bytes
// (the first save may drop parameter bindings that name no variable).
#include "game/stage/GameEvents.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "script/Decoder.h"
#include "script/EventManager.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Built once per process by the static initializer and then reused, so every input is read against
// the same scenario: an int group "i" of size 8 and 64 bytes of code.
const std::string& scenarioBytes()
{
    static std::string bytes = [] {
        testsupport::ZetBuilder b;
        b.intGroup("i", 8);
        b.code(std::string(64, '\x1A'));
        return b.bytes();
    }();
    return bytes;
}

// Members are built in declaration order: variables, then decoder (given &variables), then manager
// (given &decoder). Reordering the fields would hand out pointers to members not yet constructed.
// The constructor registers the source with the manager before any load, so handlers of its event
// type can be restored.
struct Events {
    explicit Events(qel::ZetReader& zet) : variables(&zet), decoder(&variables, &zet), manager(&zet, &variables, &decoder)
    {
        source = boost::make_shared<ro2::Ro2GameEventSource>(&zet);
        source->setEventManager(&manager);
        manager.registerEventType(source);
    }
    // Returns loadContext's result, or false when the stream throws. The first call's result is
    // ignored; the later calls must succeed.
    bool load(const void* data, size_t size)
    {
        try {
            nuvo::io::MemoryInputStream in(data, size);
            return manager.loadContext(in);
        } catch (const nuvo::io::IOException&) {
            return false;
        }
    }
    // Traps unless every loaded handler is a Ro2GameEventHandler whose filter kind lies in -1..64.
    void check() const
    {
        for (const auto& h : manager.getHandlers()) {
            const auto* handler = dynamic_cast<const ro2::Ro2GameEventHandler*>(h.second.get());
            if (!handler || handler->getFilter().kind < -1 || handler->getFilter().kind > 64)
                __builtin_trap();
        }
    }
    qel::VariableManager variables;
    qel::Decoder decoder;
    qel::EventManager manager;
    boost::shared_ptr<ro2::Ro2GameEventSource> source;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qel::ZetReader zet;
    const std::string& scenario = scenarioBytes();
    if (!zet.readMemory(reinterpret_cast<const uint8_t*>(scenario.data()), scenario.size()))
        __builtin_trap();

    Events first(zet);
    // Arbitrary bytes may fail to load; whatever the manager holds afterwards is still saved.
    first.load(data, size);
    first.check();
    nuvo::io::ByteArrayOutputStream saved;
    first.manager.saveContext(saved);

    Events second(zet);
    if (!second.load(saved.data(), saved.size()))
        __builtin_trap();
    second.check();
    nuvo::io::ByteArrayOutputStream settled;
    second.manager.saveContext(settled);

    // Byte equality is required only from the second save on, so the third save must equal settled
    // rather than saved.
    Events third(zet);
    if (!third.load(settled.data(), settled.size()))
        __builtin_trap();
    nuvo::io::ByteArrayOutputStream again;
    third.manager.saveContext(again);
    if (again.size() != settled.size() || std::memcmp(again.data(), settled.data(), settled.size()) != 0)
        __builtin_trap();
    first.manager.resetContext();
    second.manager.resetContext();
    third.manager.resetContext();
    return 0;
}
