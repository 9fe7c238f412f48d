// A game stage driven by scenario code: the decoder with the event manager's
// commands and the game command executor, the game manager with its event
// source, on the headless device. The field (number 5) has a floor, the
// entrance 0, an exit to field 6 entrance 2, a poster (instance 1) that posts
// the field events the test asks for, and a lever (instance 2), a switch.
#pragma once

#include "field/BasicToken.h"
#include "game/objects/Switch.h"
#include "game/stage/GameCmdExecutor.h"
#include "game/stage/GameEvents.h"
#include "game/stage/GameManager.h"
#include "render3d/RenderManager.h"
#include "script/ContextManager.h"
#include "script/EventManager.h"
#include "script/EventManagerCmdExecutor.h"
#include "tests/render3d/D3DRig.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace gamescript {

using testsupport::Expr;
using testsupport::ScriptAssembler;

// Posts, in its next update, the events queued by command 1 (kind, value,
// and a third argument 1 to name the player as the other object).
class Poster : public lumo::BasicToken {
public:
    Poster();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    void update(float dt) override;
    void receiveScriptCommand(int command, const int* arguments, int count) override;
    void queue(uint32_t kind, uint32_t value, bool withPlayer) { pending.push_back({kind, value, withPlayer}); }

    struct Pending {
        uint32_t kind;
        uint32_t value;
        bool withPlayer;
    };
    std::vector<Pending> pending;
    std::vector<std::vector<int>> commands;
};

class Lever : public lumo::BasicToken, public ro2::Switch {
public:
    Lever();
    static const nuvo::util::Guid& typeId();
    const nuvo::util::Guid& getTypeId() const override { return typeId(); }
    bool isOn() override { return on; }
    bool on = true;
};

// "{0000000N-0000-0000-0000-000000000002}", the id of the field's Nth object.
std::string placedIdText(int n);
nuvo::util::Guid placedId(int n);

class GameScriptTest : public d3drig::Rig {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the decoder for the code (16 ints, 8 flags, 8 strings) and the
    // game around it; run() starts it.
    void load(const ScriptAssembler& code);
    // Drops the decoder and the game, in the order they refer to each other.
    void unload();
    void run();
    void idle() { decoder->runUntilIdle(1000); }

    lumo::FieldModel& model() { return *manager->getScene()->getFieldManager().getModel(); }
    boost::shared_ptr<Poster> poster();
    boost::shared_ptr<Lever> lever();
    // Steps until play has begun (the countdown ran out).
    void stepToPlay();

    int32_t intVar(uint32_t slot) { return decoder->variables->getInt(slot); }
    bool flagVar(uint32_t slot) { return decoder->variables->getFlag(slot); }
    std::string stringVar(uint32_t slot) { return decoder->variables->getString(slot); }

    testsupport::TempDir dir;
    std::shared_ptr<nuvo::d3d::RenderDevice> deviceRef;
    std::shared_ptr<nuvo::d3d::RenderManager> renderManager;
    std::shared_ptr<qel::ContextManager> contexts;
    ro2::Ro2GamePlayingRecordPtr records;
    std::unique_ptr<testsupport::DecoderRig> decoder;
    std::unique_ptr<qel::EventManager> events;
    std::unique_ptr<qel::EventManagerCmdExecutor> eventCommands;
    boost::shared_ptr<ro2::Ro2GameEventSource> source;
    std::shared_ptr<ro2::Ro2GameManager> manager;
    std::unique_ptr<ro2::Ro2GameCmdExecutor> executor;
    // Text goes on at once; 900 waits until the test finishes it.
    testsupport::StubExecutor text{{-1}, false};
    testsupport::StubExecutor blocker{{900}, true};
    uint32_t firstFlag = 0;
    uint32_t firstString = 0;
};

} // namespace gamescript
