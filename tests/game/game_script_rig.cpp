/*
 * Builds a game stage driven by scenario code for tests. SetUp prepares the shared pieces: device
 * wrappers, a save directory with its context manager and play records, and field file 005 holding
 * a floor, an entrance, an exit, a Poster and a Lever. load() assembles the decoder, event
 * manager, event source, game manager and executors in dependency order, and unload() tears them
 * down in reverse; load calls unload first, and so does TearDown. Poster records every script
 * command it receives and turns command 1 into field events that it posts on its next update.
 */
#include "tests/game/game_script_rig.h"

#include "field/FieldObjectFactory.h"
#include "game/objects/PlayerSide.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/game_rig.h"

#include <boost/make_shared.hpp>

#include <cstdio>
#include <filesystem>

namespace gamescript {

using nuvo::math::vecmath::Vector3;

// The box spans one unit on each axis, centred on x and z and rising from the base.
Poster::Poster() : BasicToken(1.0f) { setBounds(nuvo::math::AxisAlignedBoxMinMax(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f)); }

const nuvo::util::Guid& Poster::typeId()
{
    // A function-local static is built on first call, so the registrars below can use it during
    // static initialisation.
    static const nuvo::util::Guid id("{7E570000-0000-4000-8000-0000000000D1}");
    return id;
}

void Poster::update(float)
{
    // Without a model the queue is kept, so the events are posted on a later update.
    lumo::FieldModel* model = getFieldModel();
    if (!model)
        return;
    // Each event names this object as its source and either the player or an empty pointer as the
    // other object; clearing afterwards posts each one only once.
    for (const Pending& p : pending)
        model->postEvent(lumo::FieldEvent(p.kind, shared_from_this(),
                                          p.withPlayer ? model->getPlayer() : lumo::FieldObjectPtr(), p.value));
    pending.clear();
}

void Poster::receiveScriptCommand(int command, const int* arguments, int count)
{
    // Every command is logged with its arguments, e.g. command 1 with 7, 3, 1 is stored as {1, 7,
    // 3, 1}.
    commands.push_back(std::vector<int>{command});
    for (int i = 0; i < count; ++i)
        commands.back().push_back(arguments[i]);
    // A missing or zero third argument means no player, so (1, [5, 9]) queues kind 5, value 9
    // without the player; fewer than two arguments queue nothing.
    if (command == 1 && count >= 2)
        queue(static_cast<uint32_t>(arguments[0]), static_cast<uint32_t>(arguments[1]), count >= 3 && arguments[2]);
}

Lever::Lever() : BasicToken(1.0f) {}

const nuvo::util::Guid& Lever::typeId()
{
    static const nuvo::util::Guid id("{7E570000-0000-4000-8000-0000000000D2}");
    return id;
}

namespace {
// The factory creates these classes when the field's placed entries carry these type ids.
const lumo::FieldObjectRegistrar posterRegistrar(Poster::typeId(), lumo::makeFieldObject<Poster>);
const lumo::FieldObjectRegistrar leverRegistrar(Lever::typeId(), lumo::makeFieldObject<Lever>);
} // namespace

std::string placedIdText(int n)
{
    char text[64];
    // For example, n = 1 gives "{00000001-0000-0000-0000-000000000002}" and n = 12 gives
    // "{0000000C-…}".
    std::snprintf(text, sizeof text, "{%08X-0000-0000-0000-000000000002}", static_cast<unsigned>(n));
    return text;
}

nuvo::util::Guid placedId(int n) { return nuvo::util::Guid(placedIdText(n).c_str()); }

void GameScriptTest::SetUp()
{
    d3drig::Rig::SetUp();
    window->setContentSize(800, 600);
    start();
    ro2::registerPlayerSide();
    // The no-op deleter makes this a non-owning handle, because the rig keeps ownership of the
    // device.
    deviceRef = std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](nuvo::d3d::RenderDevice*) {});
    renderManager = std::make_shared<nuvo::d3d::RenderManager>(device.get());
    std::filesystem::create_directories(dir / "save");
    contexts = std::make_shared<qel::ContextManager>();
    contexts->setContextDirectory((dir / "save").string());
    records = std::make_shared<ro2::Ro2GamePlayingRecord>(contexts);

    testsupport::GameRig rig;
    rig.addPlain({std::string(40, '.'), std::string(40, '.'), std::string(40, '#')}, Vector3(0, 0, 0));
    rig.addEntrance(0, Vector3(3, 1, 0.5f), Vector3(1, 0, 0));
    rig.addExit(Vector3(30, 1, 0.5f), 6, 2);
    // The poster is placed first and the lever second, which matches instances 1 and 2 looked up
    // by poster() and lever().
    rig.addPlaced(Poster::typeId(), Vector3(12, 1, 0.5f));
    rig.addPlaced(Lever::typeId(), Vector3(16, 1, 0.5f));
    testsupport::writeFile(dir / "fields/005.mgf", rig.makeFile().encode());
}

void GameScriptTest::unload()
{
    // The executor and manager hold raw pointers to the event manager and the decoder's variables,
    // so they go first; the decoder goes last.
    executor.reset();
    manager.reset();
    if (events)
        events->resetContext();
    eventCommands.reset();
    events.reset();
    source.reset();
    decoder.reset();
}

void GameScriptTest::TearDown()
{
    unload();
    records.reset();
    renderManager.reset();
    d3drig::Rig::TearDown();
}

void GameScriptTest::load(const ScriptAssembler& code)
{
    unload();
    testsupport::ZetBuilder builder;
    builder.intGroup("i", 16);
    // The first flag and string slots are kept so tests can address these groups.
    firstFlag = builder.flagGroup("f", 8);
    firstString = builder.stringGroup("s", 8);
    builder.code(code);
    decoder = std::make_unique<testsupport::DecoderRig>(builder);
    events = std::make_unique<qel::EventManager>(&decoder->zet, decoder->variables.get(), decoder->decoder.get());
    eventCommands = std::make_unique<qel::EventManagerCmdExecutor>(events.get());
    source = boost::make_shared<ro2::Ro2GameEventSource>(&decoder->zet);
    source->setEventManager(events.get());
    events->registerEventType(source);

    ro2::Ro2GameEnvironment env;
    env.scenarioFolder = dir.path().string() + "/";
    env.renderDevice = deviceRef;
    env.renderManager = renderManager;
    env.playRecords = records;
    env.contextManager = contexts;
    env.eventSource = source;
    manager = std::make_shared<ro2::Ro2GameManager>(env);
    // The source must exist before the environment is built, so the manager is handed back to it
    // afterwards.
    source->setGameManager(manager);
    executor = std::make_unique<ro2::Ro2GameCmdExecutor>(manager.get(), records.get(), source.get(), events.get(),
                                                         decoder->variables.get());
    decoder->decoder->addExecutor(eventCommands.get());
    decoder->decoder->addExecutor(executor.get());
    decoder->decoder->addExecutor(&text);
    decoder->decoder->addExecutor(&blocker);
}

void GameScriptTest::run()
{
    decoder->decoder->start(0);
    idle();
}

boost::shared_ptr<Poster> GameScriptTest::poster()
{
    // This yields null if no object has the id or if that object is not a Poster.
    return boost::dynamic_pointer_cast<Poster>(manager->findObject(placedId(1)));
}

boost::shared_ptr<Lever> GameScriptTest::lever()
{
    return boost::dynamic_pointer_cast<Lever>(manager->findObject(placedId(2)));
}

void GameScriptTest::stepToPlay()
{
    // The loop is capped at 200 steps and returns even if play has not started.
    for (int i = 0; i < 200 && !model().isPlaying(); ++i)
        model().step();
}

} // namespace gamescript
