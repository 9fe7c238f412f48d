// The stand-in stages played live through the game manager from fixed input
// schedules (an early start, runs, jumps, shots, grabs, throws, uses; the
// give-up command of Boss05 in its room; an end request in one play), ended,
// then replayed from the replay file the play left: the game digest after
// every step and the end (positions, hit points, the end step's events,
// reason, exit, play time, frame count) must be the same. A replay run in a
// process of its own (this program started again on a hidden test) ends on
// the same digest; a flipped word or another seed diverges.
#include "game/objects/FieldEventKinds.h"
#include "game/objects/Enemy.h"
#include "game/objects/PlayerSide.h"
#include "game/objects/PlayerToken.h"
#include "game/objects/TypeIds.h"
#include "game/stage/GameManager.h"
#include "render3d/RenderManager.h"
#include "script/ContextManager.h"
#include "tests/render3d/D3DRig.h"
#include "tests/support/field_stage.h"
#include "tests/support/game_rig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include <sys/wait.h>

namespace {

using namespace ro2;
using nuvo::math::vecmath::Vector3;
namespace fs = std::filesystem;

// The hidden test a parent starts in a process of its own reads these.
constexpr const char* kChildSave = "RO2_REPLAY_CHILD_SAVE";
constexpr const char* kChildName = "RO2_REPLAY_CHILD_NAME";
constexpr const char* kChildSteps = "RO2_REPLAY_CHILD_STEPS";
constexpr const char* kChildResult = "RO2_REPLAY_CHILD_RESULT";

// ---- schedules ----

// An action held down from a step for a number of steps (pressed on the
// first, released after the last).
struct Press {
    int step;
    int action;
    int length;
};

struct Plan {
    Plan(const char* n, int32_t f, std::vector<Press> p) : name(n), field(f), presses(std::move(p)) {}
    const char* name;
    int32_t field;
    std::vector<Press> presses;
    int steps = 900;
    // The give-up, when the play runs so long.
    int giveUpStep = 780;
    // Command 0 (give up) to Boss05 after this step.
    int bossCommandStep = -1;
    // An end request with the flag and the stage's first exit after this
    // step.
    int endRequestStep = -1;
    // Events the schedule must bring about besides jumps and shots.
    std::vector<uint32_t> events;
};

// On these stages Left runs towards +x (into the stage), Right back.
constexpr int kForward = kActionLeft;
constexpr int kBack = kActionRight;

void PrintTo(const Plan& plan, std::ostream* out) { *out << plan.name; }

// Jump in the countdown (an early start), then runs in and back with jumps,
// and attacks (shots, or grabs and throws where something is underfoot) and
// uses at fixed intervals.
std::vector<Press> course(int runIn, int runBack)
{
    std::vector<Press> p{{20, kActionJump, 1}};
    const int start = 30;
    p.push_back({start, kForward, runIn});
    p.push_back({start + runIn + 10, kBack, runBack});
    const int end = start + runIn + 10 + runBack + 120;
    for (int s = start + 25; s < end; s += 45)
        p.push_back({s, kActionJump, 8});
    for (int s = start + 10; s < end; s += 17)
        p.push_back({s, kActionAttack, 1});
    for (int s = start + 40; s < end; s += 53)
        p.push_back({s, kActionUse, 1});
    return p;
}

// A schedule as segments "X:n", one after the other from step 0: X held for
// n steps (L, R, J, A, U: left, right, jump, attack, use; l, r: left or
// right with jump; '.' nothing).
std::vector<Press> script(const std::string& text)
{
    std::vector<Press> p;
    int step = 0;
    std::istringstream in(text);
    for (std::string segment; std::getline(in, segment, ',');) {
        const char what = segment.at(0);
        const int n = std::stoi(segment.substr(2));
        const std::map<char, std::vector<int>> actions = {
            {'L', {kActionLeft}}, {'R', {kActionRight}}, {'J', {kActionJump}}, {'A', {kActionAttack}},
            {'U', {kActionUse}},  {'l', {kActionLeft, kActionJump}}, {'r', {kActionRight, kActionJump}}};
        if (const auto it = actions.find(what); it != actions.end())
            for (int a : it->second)
                p.push_back({step, a, n});
        step += n;
    }
    return p;
}

// Field 1 (where Right runs towards +x): jump onto the potato chips, grab them and use them; onto the
// bomb, grab it and throw it; on towards the switch with shots.
constexpr const char* kDemoCourse = "J:20,R:80,r:8,R:12,.:42,A:1,.:20,U:1,.:10,r:8,R:16,.:30,A:1,.:20,A:1,.:30,"
                                    "R:60,A:1,r:10,R:60,A:1,.:10,A:1,L:40,A:1,.:30,R:80,A:1";

std::vector<Plan> plans()
{
    std::vector<Plan> v;
    Plan demo{"Field001", 1, script(kDemoCourse)};
    demo.events = {kEventPlayerGrabbed, kEventItemUsed, kEventPlayerThrew};
    v.push_back(demo);
    v.emplace_back("Field011", 11, course(120, 60));
    v.emplace_back("Field012", 12, course(120, 60));
    v.emplace_back("Field013", 13, course(120, 60));
    v.emplace_back("Field014", 14, course(120, 60));
    Plan boss5{"Field015", 15, course(120, 60)};
    boss5.bossCommandStep = 300;
    v.push_back(boss5);
    Plan last{"Field091", 91, course(200, 100)};
    last.endRequestStep = 600;
    v.push_back(last);
    return v;
}

// ---- what a play ends with ----

struct ObjectEnd {
    nuvo::util::Guid type;
    nuvo::util::Guid id;
    Vector3 position;
    int32_t hitPoints = -1;
    bool operator==(const ObjectEnd& o) const
    {
        return type == o.type && id == o.id && position == o.position && hitPoints == o.hitPoints;
    }
};

struct EventEnd {
    uint32_t kind = 0;
    uint32_t value = 0;
    nuvo::util::Guid subject;
    nuvo::util::Guid other;
    bool operator==(const EventEnd& o) const
    {
        return kind == o.kind && value == o.value && subject == o.subject && other == o.other;
    }
};

struct End {
    uint32_t reason = 0;
    uint32_t endStep = 0;
    double endTime = 0;
    double elapsed = 0;
    bool hasExit = false;
    int32_t exitIndex = -1;
    int32_t destinationField = -1;
    int32_t destinationEntrance = -1;
    uint32_t frames = 0;
    std::vector<ObjectEnd> objects;
    std::vector<EventEnd> endEvents;
    bool operator==(const End& o) const
    {
        return reason == o.reason && endStep == o.endStep && endTime == o.endTime && elapsed == o.elapsed &&
               hasExit == o.hasExit && exitIndex == o.exitIndex && destinationField == o.destinationField &&
               destinationEntrance == o.destinationEntrance && frames == o.frames && objects == o.objects &&
               endEvents == o.endEvents;
    }
};

std::ostream& operator<<(std::ostream& out, const End& e)
{
    out << "reason " << e.reason << " at step " << e.endStep << " time " << e.endTime << " elapsed " << e.elapsed
        << " exit " << e.hasExit << " " << e.exitIndex << " -> " << e.destinationField << "/"
        << e.destinationEntrance << ", " << e.frames << " frames, " << e.objects.size() << " objects, "
        << e.endEvents.size() << " end events";
    return out;
}

int32_t hitPointsOf(const lumo::FieldObject& o)
{
    if (const auto* player = dynamic_cast<const PlayerToken*>(&o))
        return player->getHitPoints();
    if (const auto* enemy = dynamic_cast<const Enemy*>(&o))
        return enemy->getHitPoints();
    return -1;
}

nuvo::util::Guid idOf(const lumo::FieldObjectPtr& o) { return o ? o->getInstanceId() : nuvo::util::Guid(); }

std::vector<EventEnd> eventsOf(const lumo::FieldModel& model)
{
    std::vector<EventEnd> v;
    for (int i = 0; i < model.getEventCount(); ++i) {
        const lumo::FieldEvent& e = model.getEvent(i);
        v.push_back({e.kind, e.value, idOf(e.subject), idOf(e.other)});
    }
    return v;
}

struct Play {
    // Before the first step, then after every step.
    std::vector<uint64_t> digests;
    End end;
    // Events of every kind over the play.
    std::map<uint32_t, int> eventCounts;
    std::string replayName;
    int32_t recordedPlayTime = -1;
};

// ---- the rig ----

class GameReplayTest : public d3drig::Rig {
protected:
    void SetUp() override
    {
        d3drig::Rig::SetUp();
        window->setContentSize(800, 600);
        start();
        registerPlayerSide();
        deviceRef = std::shared_ptr<nuvo::d3d::RenderDevice>(device.get(), [](nuvo::d3d::RenderDevice*) {});
        renderManager = std::make_shared<nuvo::d3d::RenderManager>(device.get());
        const char* childSave = std::getenv(kChildSave);
        save = childSave ? fs::path(childSave) : dir / "save";
        fs::create_directories(save);
        contexts = std::make_shared<qel::ContextManager>();
        contexts->setContextDirectory(save.string());
        records = std::make_shared<Ro2GamePlayingRecord>(contexts);
        Ro2GameEnvironment env;
        env.scenarioFolder = std::string(RO2_TEST_GAME_ASSETS) + "/";
        env.renderDevice = deviceRef;
        env.renderManager = renderManager;
        env.playRecords = records;
        env.contextManager = contexts;
        env.userCmdManager = std::make_shared<qel::UserCmdManager>();
        manager = std::make_unique<Ro2GameManager>(env);
        manager->createUserCommands();
    }
    void TearDown() override
    {
        manager.reset();
        records.reset();
        renderManager.reset();
        d3drig::Rig::TearDown();
    }

    lumo::FieldModel& model() { return *manager->getScene()->getFieldManager().getModel(); }
    PlayerInputDeviceBasic& live()
    {
        auto input = boost::dynamic_pointer_cast<PlayerLiveInput>(manager->getScene()->getFieldManager().getLiveInput());
        EXPECT_TRUE(input);
        return *input->getDevice();
    }
    lumo::FieldObjectPtr findType(const nuvo::util::Guid& type)
    {
        for (int i = 0; i < model().getObjectCount(); ++i)
            if (model().getObject(i)->getTypeId() == type)
                return model().getObject(i);
        return {};
    }

    End endOf(uint32_t endStep, const std::vector<EventEnd>& endEvents)
    {
        const lumo::FieldModel& m = model();
        End e;
        e.reason = m.getEndReason();
        e.endStep = endStep;
        e.endTime = m.getEndTime();
        e.elapsed = m.getElapsedTime();
        e.hasExit = manager->hasEndExit();
        if (const lumo::FieldExit* exit = m.getEndExit())
            e.exitIndex = exit->getIndex();
        e.destinationField = manager->getEndExitDestField();
        e.destinationEntrance = manager->getEndExitDestEntrance();
        e.frames = m.getFrameCount();
        for (int i = 0; i < m.getObjectCount(); ++i) {
            const lumo::FieldObjectPtr o = m.getObject(i);
            e.objects.push_back({o->getTypeId(), o->getInstanceId(), o->getPosition(), hitPointsOf(*o)});
        }
        e.endEvents = endEvents;
        return e;
    }

    // One step with the digest after it; the end step and its events kept.
    void step(Play& play, uint32_t& endStep, std::vector<EventEnd>& endEvents)
    {
        model().step();
        play.digests.push_back(testsupport::digestGameModel(model()));
        for (int i = 0; i < model().getEventCount(); ++i)
            play.eventCounts[model().getEvent(i).kind] += 1;
        if (endStep == 0 && model().isEnded()) {
            endStep = model().getFrameCount();
            endEvents = eventsOf(model());
        }
    }

    Play livePlay(const Plan& plan)
    {
        Play play;
        if (!manager->startGame(plan.field, "Base", nullptr)) {
            ADD_FAILURE() << "field " << plan.field << " did not open";
            return play;
        }
        manager->placePlayer(0);
        manager->prepareField();
        EXPECT_TRUE(manager->startPlay());
        uint32_t endStep = 0;
        std::vector<EventEnd> endEvents;
        play.digests.push_back(testsupport::digestGameModel(model()));
        for (int i = 0; i < plan.steps; ++i) {
            for (const Press& p : plan.presses) {
                if (p.step == i)
                    live().setActionState(p.action, true, false, -1);
                if (p.step + p.length == i)
                    live().setActionState(p.action, false, false, -1);
            }
            if (i == plan.bossCommandStep) {
                const lumo::FieldObjectPtr boss = findType(boss05TypeId());
                EXPECT_TRUE(boss && manager->sendObjectCommand(boss->getInstanceId(), 0, {}));
            }
            if (i == plan.endRequestStep) {
                const lumo::FieldExit* exit = model().getExit(0);
                EXPECT_TRUE(exit);
                manager->requestEnd(true, exit ? std::optional<lumo::FieldExit>(*exit) : std::nullopt);
            }
            if (i == plan.giveUpStep && manager->isPlaying())
                manager->pressGiveup();
            step(play, endStep, endEvents);
        }
        EXPECT_NE(endStep, 0u) << plan.name << " ended";
        play.end = endOf(endStep, endEvents);
        manager->endGame();
        const auto record = records->findFieldRecord(plan.field);
        if (record && !record->recent.empty()) {
            play.replayName = record->recent.front()->replayName;
            play.recordedPlayTime = record->recent.front()->playTime;
        }
        return play;
    }

    // The replay's road: the scenario's commands, which the replay scene
    // answers with the logged ones; the player commands reach no replay.
    Play replayPlay(const std::string& name, int steps, bool draw = false)
    {
        Play play;
        if (!manager->startReplay(name, "Base")) {
            ADD_FAILURE() << "replay " << name << " did not start";
            return play;
        }
        manager->placePlayer(0);
        manager->prepareField();
        EXPECT_TRUE(manager->startPlay());
        uint32_t endStep = 0;
        std::vector<EventEnd> endEvents;
        play.digests.push_back(testsupport::digestGameModel(model()));
        for (int i = 0; i < steps; ++i) {
            if (i == 10)
                manager->pressGiveup();
            step(play, endStep, endEvents);
            if (draw)
                drawFrame();
        }
        play.end = endOf(endStep, endEvents);
        play.recordedPlayTime = roundToHundredths(model().getElapsedTime());
        manager->endGame();
        return play;
    }

    void drawFrame()
    {
        ASSERT_TRUE(device->beginScene());
        renderManager->renderElements();
        ASSERT_TRUE(device->endScene());
    }

    std::string replayPath(const std::string& name) { return contexts->makeAbsolutePath(name + ".rep"); }

    // Rewrites a replay file through its codec.
    void rewriteReplay(const std::string& name, const std::function<void(ReplayHeader&, std::vector<uint32_t>&)>& change)
    {
        const std::string path = replayPath(name);
        const std::string text = testsupport::readFile(path);
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        ReplayHeader header;
        std::vector<uint32_t> words;
        std::optional<ReplayStageBlock> block;
        ASSERT_TRUE(decodeReplayFile(bytes.data(), bytes.size(), header, &words, &block));
        change(header, words);
        const std::vector<uint8_t> out = encodeReplayFile(header, words, block ? &*block : nullptr);
        fs::remove(path);
        testsupport::writeFile(path, std::string(out.begin(), out.end()));
    }

    testsupport::TempDir dir;
    fs::path save;
    std::shared_ptr<nuvo::d3d::RenderDevice> deviceRef;
    std::shared_ptr<nuvo::d3d::RenderManager> renderManager;
    std::shared_ptr<qel::ContextManager> contexts;
    Ro2GamePlayingRecordPtr records;
    std::unique_ptr<Ro2GameManager> manager;
};

void expectSamePlay(const Play& live, const Play& replay)
{
    ASSERT_EQ(replay.digests.size(), live.digests.size());
    for (size_t i = 0; i < live.digests.size(); ++i)
        ASSERT_EQ(replay.digests[i], live.digests[i]) << "first difference after step " << i;
    EXPECT_EQ(replay.end, live.end) << "live: " << live.end << "\nreplay: " << replay.end;
    EXPECT_EQ(replay.recordedPlayTime, live.recordedPlayTime);
}

class StageReplay : public GameReplayTest, public ::testing::WithParamInterface<Plan> {};

TEST_P(StageReplay, EndsIdentically)
{
    const Plan& plan = GetParam();
    const Play live = livePlay(plan);
    ASSERT_FALSE(live.replayName.empty()) << "the ended play left its replay";
    std::ostringstream counts;
    for (const auto& [kind, n] : live.eventCounts)
        counts << kind << ":" << n << " ";
    std::printf("%s: %s; events %s\n", plan.name, ::testing::PrintToString(live.end).c_str(), counts.str().c_str());
    std::vector<uint32_t> expected = plan.events;
    expected.push_back(kEventPlayerJumped);
    expected.push_back(kEventPlayerFired);
    for (uint32_t kind : expected)
        EXPECT_GT(live.eventCounts.count(kind), 0u) << "event " << kind;
    // The scenario's commands are in the file, to be made again at their steps.
    Ro2GameReplayData data;
    ASSERT_TRUE(data.read(replayPath(live.replayName)));
    ASSERT_TRUE(data.stage);
    int firstJump = plan.steps;
    for (const Press& p : plan.presses)
        if (p.action == kActionJump)
            firstJump = std::min(firstJump, p.step);
    EXPECT_EQ(data.stage->earlyStartStep, static_cast<uint32_t>(firstJump + 1)) << "an early start";
    auto logged = [&](uint32_t kind) {
        for (const ReplayChange& c : data.stage->changes)
            if (c.kind == kind)
                return true;
        return false;
    };
    EXPECT_EQ(logged(ReplayChange::kObjectCommand), plan.bossCommandStep >= 0);
    EXPECT_EQ(logged(ReplayChange::kEndRequest), plan.endRequestStep >= 0);

    const Play replay = replayPlay(live.replayName, plan.steps);
    expectSamePlay(live, replay);
}

INSTANTIATE_TEST_SUITE_P(Stages, StageReplay, ::testing::ValuesIn(plans()),
                         [](const ::testing::TestParamInfo<Plan>& info) { return info.param.name; });

// The views draw from an engine of their own and change nothing of the
// model: a replay drawn after every step repeats a live play never drawn.
TEST_F(GameReplayTest, DrawingTheStageChangesNothingOfThePlay)
{
    const Plan plan = plans().at(5);
    ASSERT_EQ(plan.field, 15);
    const Play live = livePlay(plan);
    ASSERT_FALSE(live.replayName.empty());
    const Play drawn = replayPlay(live.replayName, plan.steps, true);
    expectSamePlay(live, drawn);
}

// ---- the replay stage: another process, a flipped word, another seed ----

Plan replayStagePlan() { return plans().back(); }

// Started by AReplayInAProcessOfItsOwnEndsOnTheSameDigest only.
TEST_F(GameReplayTest, DISABLED_ReplayInThisProcess)
{
    const char* name = std::getenv(kChildName);
    const char* steps = std::getenv(kChildSteps);
    const char* result = std::getenv(kChildResult);
    ASSERT_TRUE(name && steps && result) << "started by the parent test only";
    const Play replay = replayPlay(name, std::atoi(steps));
    ASSERT_FALSE(replay.digests.empty());
    std::ofstream out(result, std::ios::trunc);
    out << replay.digests.back() << " " << replay.end.frames << " " << replay.end.reason << "\n";
}

TEST_F(GameReplayTest, AReplayInAProcessOfItsOwnEndsOnTheSameDigest)
{
    const Plan plan = replayStagePlan();
    const Play live = livePlay(plan);
    ASSERT_FALSE(live.replayName.empty());
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path result = dir / "child.result.txt";
    const fs::path output = dir / "child.output.txt";
    const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT " +
                                std::string(kChildSave) + "='" + save.string() + "' " + kChildName + "='" +
                                live.replayName + "' " + kChildSteps + "=" + std::to_string(plan.steps) + " " +
                                kChildResult + "='" + result.string() + "' '" + self.string() +
                                "' --gtest_also_run_disabled_tests --gtest_filter=GameReplayTest.DISABLED_ReplayInThisProcess > '" +
                                output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::readFile(output);
    std::ifstream in(result);
    uint64_t digest = 0;
    uint32_t frames = 0, reason = 0;
    ASSERT_TRUE(in >> digest >> frames >> reason) << testsupport::readFile(output);
    EXPECT_EQ(digest, live.digests.back());
    EXPECT_EQ(frames, live.end.frames);
    EXPECT_EQ(reason, live.end.reason);
}

// A replay whose word count was cut (and whose give-up went with the cut
// words) ends as a give-up when its words end, the same play up to there,
// instead of running on to the field's time limit.
TEST_F(GameReplayTest, AReplayWhoseWordsWereCutEndsWhenTheyEnd)
{
    const Plan plan = replayStagePlan();
    const Play live = livePlay(plan);
    ASSERT_FALSE(live.replayName.empty());
    size_t kept = 0;
    rewriteReplay(live.replayName, [&](ReplayHeader&, std::vector<uint32_t>& words) {
        words.resize(words.size() / 2);
        kept = words.size();
    });
    ASSERT_GT(kept, 50u);
    const Play cut = replayPlay(live.replayName, plan.steps);
    EXPECT_EQ(cut.end.reason, lumo::FieldModel::kEndGaveUp);
    EXPECT_GT(cut.end.endStep, 0u) << "ended within the steps the live play ran";
    if (live.end.endStep != 0) {
        EXPECT_LT(cut.end.endStep, live.end.endStep);
    }
    ASSERT_EQ(cut.digests.size(), live.digests.size());
    size_t same = 0;
    while (same < live.digests.size() && cut.digests[same] == live.digests[same])
        ++same;
    EXPECT_GT(same, kept / 2) << "the same play up to the last word";
}

TEST_F(GameReplayTest, OnTheReplayStageAFlippedWordOrAnotherSeedDiverges)
{
    const Plan plan = replayStagePlan();
    const Play live = livePlay(plan);
    ASSERT_FALSE(live.replayName.empty());
    const std::string original = testsupport::readFile(replayPath(live.replayName));

    // One word: the give-up pressed in it.
    size_t wordCount = 0;
    rewriteReplay(live.replayName, [&](ReplayHeader&, std::vector<uint32_t>& words) {
        wordCount = words.size();
        if (words.size() > 100)
            words[100] ^= playerInputBit(kActionGiveup, kInputDown) | playerInputBit(kActionGiveup, kInputPressed);
    });
    ASSERT_GT(wordCount, 100u);
    const Play flipped = replayPlay(live.replayName, plan.steps);
    ASSERT_EQ(flipped.digests.size(), live.digests.size());
    size_t same = 0;
    while (same < live.digests.size() && flipped.digests[same] == live.digests[same])
        ++same;
    EXPECT_GT(same, 100u) << "the same up to the flipped word";
    EXPECT_LT(same, live.digests.size());
    EXPECT_EQ(flipped.end.reason, lumo::FieldModel::kEndGaveUp);
    EXPECT_NE(flipped.end.objects, live.end.objects);

    fs::remove(replayPath(live.replayName));
    testsupport::writeFile(replayPath(live.replayName), original);
    rewriteReplay(live.replayName, [](ReplayHeader& header, std::vector<uint32_t>&) { header.randomSeed += 1; });
    const Play reseeded = replayPlay(live.replayName, plan.steps);
    ASSERT_EQ(reseeded.digests.size(), live.digests.size());
    EXPECT_NE(reseeded.digests.back(), live.digests.back());
    EXPECT_NE(reseeded.end.objects, live.end.objects) << "the stage's draws steered the play";
}

} // namespace
