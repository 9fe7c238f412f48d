// The demo's action stage played 30 rounds in one process (see
// demo_driver.h): each round opens the stage from the title, starts the play
// early and gives it up, then either watches its replay (even rounds) or
// tries again and gives that up too (odd rounds), and goes back to the title.
// Every replay ends at its live play's step with the same reason. The heap in
// use after the last round stays within 4 MiB of that after round 5 (the
// AddressSanitizer allocator's count of bytes handed out, or mallinfo2's
// without it), the count of open files is unchanged, the replay files in the
// save folder are exactly those the play records name, and they and
// persists.cfg are still there after the exit. AddressSanitizer, where it is
// built in, reports no leak at the child's exit.
#include "tests/app/demo_stage_kit.h"

#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;
using demoplay::Driver;
using demostage::kAgainChoice;
using demostage::kReplayChoice;
using demostage::kTitleChoice;
using demostage::kWaitEvents;

constexpr int kRounds = 30;
// The resident memory's long run: round 20 against round 300.
constexpr int kLongRounds = 300;
constexpr int kLongBaselineRound = 20;

// The rounds a child plays and its baseline round: the parent may ask for
// the long run through the environment.
int roundCount()
{
    const char* n = std::getenv("RO2_DEMO_ROUNDS");
    return n ? std::atoi(n) : kRounds;
}

int baselineRound()
{
    const char* n = std::getenv("RO2_DEMO_BASELINE_ROUND");
    return n ? std::atoi(n) : demostage::kBaselineRound;
}

std::set<std::string> namedReplays(const ro2::Ro2GamePlayingRecord& records)
{
    std::set<std::string> names;
    auto add = [&names](const ro2::PlayList& list) {
        for (const ro2::Ro2FieldPlayRecordPtr& play : list)
            if (play && !play->replayName.empty())
                names.insert(play->replayName);
    };
    for (const ro2::Ro2FieldRecordPtr& field : records.getFieldRecords()) {
        add(field->recent);
        add(field->kept);
        for (const ro2::Ro2FieldExitRecordPtr& exit : field->exitRecords) {
            add(exit->best);
            add(exit->history);
        }
    }
    return names;
}

std::set<std::string> replayFiles(const fs::path& folder)
{
    std::set<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".rep")
                names.insert(entry.path().stem().string());
    return names;
}

class StageRounds {
public:
    StageRounds(Driver& d, std::vector<std::string>& notes)
        : d_(d), notes_(notes), lastRound_(roundCount()), usage_(baselineRound())
    {
    }

    std::string progress() const
    {
        return "round " + std::to_string(rounds_) + ", results seen in it " + std::to_string(results_) +
               ", plays " + std::to_string(plays_) + ", replays " + std::to_string(replays_);
    }

    // True once the last round is over and the title menu waits again.
    bool operator()()
    {
        ro2::Ro2GameScene* scene = demostage::game(d_).getScene();
        if (!scene) {
            started_ = ended_ = listening_ = false;
        } else if (lumo::FieldModel* m = scene->getFieldManager().getModel().get()) {
            onStage(*scene, *m);
            return false;
        }
        if (d_.titleMenuWaiting())
            return atTitle();
        if (demostage::stageMenuWaiting(d_))
            atResult();
        return false;
    }

private:
    void onStage(ro2::Ro2GameScene& scene, lumo::FieldModel& m)
    {
        if (!listening_) {
            listening_ = true;
            m.addDirectListener(scene.isReplay() ? &replay_ : &live_);
        }
        if (scene.isReplay())
            return;
        if (!started_ && d_.waitingAt(kWaitEvents) && m.isWaitingForStart()) {
            started_ = true;
            d_.tapKey("Z");
        } else if (started_ && !ended_ && !m.isWaitingForStart() && m.getFrameCount() >= 10 + uint32_t(rounds_ % 7)) {
            // Given up through the player's key, or the player command's.
            ended_ = true;
            d_.tapKey(plays_ % 2 == 0 ? "G" : "BackSpace");
        }
    }

    void atResult()
    {
        if (!decided_) {
            ++results_;
            if (results_ == 1) {
                ++plays_;
                wanted_ = rounds_ % 2 == 0 ? kReplayChoice : kAgainChoice;
            } else if (wanted_ == kReplayChoice) {
                ++replays_;
                EXPECT_EQ(replay_.frames, live_.frames)
                    << "round " << rounds_ << ": the replay ends at the play's step";
                EXPECT_EQ(replay_.reason, live_.reason) << "round " << rounds_;
                wanted_ = kTitleChoice;
            } else {
                ++plays_;
                wanted_ = kTitleChoice;
            }
            decided_ = true;
        }
        if (pointer_.pointAndDecide(d_, wanted_))
            decided_ = false;
    }

    bool atTitle()
    {
        if (inRound_) {
            inRound_ = false;
            if (usage_.roundOver(rounds_, lastRound_, notes_)) {
                finish();
                return true;
            }
        }
        if (pointer_.pointAndDecide(d_, 1)) {
            inRound_ = true;
            ++rounds_;
            results_ = 0;
        }
        return false;
    }

    void finish()
    {
        notes_.push_back("plays " + std::to_string(plays_) + " replays " + std::to_string(replays_));
        const ro2::Ro2GamePlayingRecord& records = *d_.assembly().getPlayingRecord();
        const fs::path folder = fs::path(records.getReplayPath("x")).parent_path();
        const std::set<std::string> named = namedReplays(records);
        EXPECT_EQ(replayFiles(folder), named) << "the replay files are those the records name";
        EXPECT_FALSE(named.empty());
        const ro2::Ro2FieldRecordPtr field = records.findFieldRecord(1);
        EXPECT_TRUE(field && field->playCount == plays_) << "every play counted";
        notes_.push_back("folder " + folder.string());
        for (const std::string& name : named)
            notes_.push_back("replay " + name);
    }

    Driver& d_;
    std::vector<std::string>& notes_;
    demostage::StepWatch live_, replay_;
    demostage::MenuPointer pointer_;
    bool started_ = false, ended_ = false, listening_ = false;
    bool decided_ = false;
    int32_t wanted_ = kReplayChoice;
    bool inRound_ = false;
    int rounds_ = 0, results_ = 0, plays_ = 0, replays_ = 0;
    int lastRound_;
    demostage::RoundUsage usage_;
};

TEST(DemoRun, DISABLED_StageRounds)
{
    demostage::lookFromTheProgram();
    // No frame is compared: the clock goes in steps of three model steps.
    demostage::playRounds<StageRounds>("30 rounds of the stage", 50);
}

TEST(DemoStageLongRun, ThirtyRoundsKeepTheHeapTheOpenFilesAndTheReplayFiles)
{
    testsupport::TempDir home;
    const demoplay::RunResult run = demostage::playToTheEnd("stagerounds", "StageRounds", home.path());
    ASSERT_NO_FATAL_FAILURE(demostage::expectUsageKept(run, kRounds));
    int plays = 0, replays = 0;
    std::string saves;
    std::set<std::string> named;
    for (const std::string& note : run.notes) {
        std::sscanf(note.c_str(), "plays %d replays %d", &plays, &replays);
        if (note.rfind("folder ", 0) == 0)
            saves = note.substr(7);
        if (note.rfind("replay ", 0) == 0)
            named.insert(note.substr(7));
    }
    EXPECT_EQ(plays, kRounds + kRounds / 2);
    EXPECT_EQ(replays, kRounds / 2);
    // The exit deletes no replay, and the records it saved name the same ones.
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(replayFiles(saves), named);
    EXPECT_GT(fs::file_size(fs::path(saves) / "persists.cfg"), 0u);
}

// The long run of the measure: 300 rounds (450 plays, 150 replays;
// about nine minutes without sanitizers), the resident memory after the last
// within 4 MiB of that after round 20, the open files as many. Run it from a
// build without sanitizers, whose allocator returns what it frees, with
// --gtest_also_run_disabled_tests and this test's name as the filter.
TEST(DemoStageLongRun, DISABLED_ThreeHundredRoundsKeepTheResidentMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory resident";
#endif
    testsupport::TempDir home, folder;
    const demoplay::RunResult run =
        demoplay::runChild("stagerounds300", "StageRounds", home.path(), folder.path(),
                           "RO2_DEMO_ROUNDS=" + std::to_string(kLongRounds) +
                               " RO2_DEMO_BASELINE_ROUND=" + std::to_string(kLongBaselineRound));
    demoplay::expectCleanRun(run, "yes to exit");
    demostage::expectResidentMemoryKept(run, kLongBaselineRound, kLongRounds);
}

} // namespace
