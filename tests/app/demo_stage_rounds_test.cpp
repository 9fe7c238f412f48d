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
#include "tests/app/demo_driver.h"

#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

namespace fs = std::filesystem;
using demoplay::Driver;

constexpr int kRounds = 30;
constexpr int kBaselineRound = 5;
constexpr size_t kHeapAllowance = size_t(4) << 20;
constexpr int32_t kWaitEvents = 432;
constexpr size_t kStageMenuChoices = 3;
constexpr int32_t kReplayChoice = 0, kAgainChoice = 1, kTitleChoice = 2;

size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

size_t openFiles()
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Where the model was after its last step.
struct StepWatch : lumo::FieldModelDirectListener {
    uint32_t frames = 0;
    uint32_t reason = 0;
    void onFieldModelUpdated(lumo::FieldModel* m, float) override
    {
        frames = m->getFrameCount();
        reason = m->getEndReason();
    }
};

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
    StageRounds(Driver& d, std::vector<std::string>& notes) : d_(d), notes_(notes) {}

    std::string progress() const
    {
        return "round " + std::to_string(rounds_) + ", results seen in it " + std::to_string(results_) +
               ", plays " + std::to_string(plays_) + ", replays " + std::to_string(replays_);
    }

    // True once the last round is over and the title menu waits again.
    bool operator()()
    {
        ro2::Ro2GameScene* scene = game().getScene();
        if (!scene) {
            started_ = ended_ = listening_ = false;
        } else if (lumo::FieldModel* m = scene->getFieldManager().getModel().get()) {
            onStage(*scene, *m);
            return false;
        }
        if (d_.titleMenuWaiting())
            return atTitle();
        if (stageMenuWaiting())
            atResult();
        return false;
    }

private:
    ro2::Ro2GameManager& game() { return *d_.assembly().getGameManager(); }

    bool stageMenuWaiting()
    {
        const auto& select = *d_.assembly().getSelectCmdExecutor();
        return d_.waitingAt(demoplay::kChoiceWait) && select.getState() == qel::SelectCmdExecutor::kSelecting &&
               select.getChoices().size() == kStageMenuChoices && !d_.assembly().getGraphArea()->isTransitionRunning();
    }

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
        if (pointAndDecide(wanted_))
            decided_ = false;
    }

    bool atTitle()
    {
        if (inRound_) {
            inRound_ = false;
            if (rounds_ == kBaselineRound) {
                heap_ = heapInUse();
                files_ = openFiles();
            }
            if (rounds_ == kRounds) {
                finish();
                return true;
            }
        }
        if (pointAndDecide(1)) {
            inRound_ = true;
            ++rounds_;
            results_ = 0;
        }
        return false;
    }

    void finish()
    {
        const size_t heap = heapInUse();
        const size_t files = openFiles();
        notes_.push_back("heap " + std::to_string(heap_) + " " + std::to_string(heap));
        notes_.push_back("files " + std::to_string(files_) + " " + std::to_string(files));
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

    // Moves the highlight down one key at a time (the next once the last has
    // moved it), then decides; true when decided.
    bool pointAndDecide(int32_t choice)
    {
        const int32_t current = d_.assembly().getSelectCmdExecutor()->getCurrent();
        if (current == choice) {
            if (!decidedKey_) {
                d_.tapKey("Return");
                decidedKey_ = true;
                pointed_ = false;
                return true;
            }
            return false;
        }
        decidedKey_ = false;
        if (!pointed_ || current != pointedFrom_) {
            d_.tapKey("Down");
            pointed_ = true;
            pointedFrom_ = current;
        }
        return false;
    }

    Driver& d_;
    std::vector<std::string>& notes_;
    StepWatch live_, replay_;
    bool started_ = false, ended_ = false, listening_ = false;
    bool decided_ = false, decidedKey_ = false, pointed_ = false;
    int32_t pointedFrom_ = -1, wanted_ = kReplayChoice;
    bool inRound_ = false;
    int rounds_ = 0, results_ = 0, plays_ = 0, replays_ = 0;
    size_t heap_ = 0, files_ = 0;
};

TEST(DemoRun, DISABLED_StageRounds)
{
    std::filesystem::current_path(std::filesystem::path(RO2_PROGRAM).parent_path());
    Driver driver;
    // No frame is compared: the clock goes in steps of three model steps.
    driver.passMs = 50;
    std::vector<std::string> notes;
    auto rounds = std::make_shared<StageRounds>(driver, notes);
    driver.progress = [rounds] { return rounds->progress(); };
    driver.steps.push_back({"30 rounds of the stage", [rounds] { return (*rounds)(); }});
    driver.addTitleChoiceSteps(4);
    driver.addExitAnswerStep();
    demoplay::playInThisProcess(driver, notes);
}

TEST(DemoStageLongRun, ThirtyRoundsKeepTheHeapTheOpenFilesAndTheReplayFiles)
{
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home;
    testsupport::TempDir folder;
    const demoplay::RunResult run = demoplay::runChild("stagerounds", "StageRounds", home.path(), folder.path());
    demoplay::expectCleanRun(run, "yes to exit");
    size_t heap[2] = {0, 0}, files[2] = {0, 0};
    int plays = 0, replays = 0;
    bool heapSeen = false, filesSeen = false;
    std::string saves;
    std::set<std::string> named;
    for (const std::string& note : run.notes) {
        heapSeen = heapSeen || std::sscanf(note.c_str(), "heap %zu %zu", &heap[0], &heap[1]) == 2;
        filesSeen = filesSeen || std::sscanf(note.c_str(), "files %zu %zu", &files[0], &files[1]) == 2;
        std::sscanf(note.c_str(), "plays %d replays %d", &plays, &replays);
        if (note.rfind("folder ", 0) == 0)
            saves = note.substr(7);
        if (note.rfind("replay ", 0) == 0)
            named.insert(note.substr(7));
    }
    ASSERT_TRUE(heapSeen && filesSeen) << run.output;
    std::printf("heap in use after round %d: %zu bytes, after round %d: %zu; open files %zu and %zu\n",
                kBaselineRound, heap[0], kRounds, heap[1], files[0], files[1]);
    EXPECT_LE(heap[1], heap[0] + kHeapAllowance) << "heap in use after round " << kBaselineRound << ": " << heap[0]
                                                 << ", after the last: " << heap[1];
    EXPECT_EQ(files[1], files[0]) << "open files";
    EXPECT_EQ(plays, kRounds + kRounds / 2);
    EXPECT_EQ(replays, kRounds / 2);
    // The exit deletes no replay, and the records it saved name the same ones.
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(replayFiles(saves), named);
    EXPECT_GT(fs::file_size(fs::path(saves) / "persists.cfg"), 0u);
}

} // namespace
