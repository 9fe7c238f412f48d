/*
 * Helpers shared by the stage demo runs: the game and its field model as a run reads them, step
 * builders that push named predicates onto the driver's step list, a menu pointer, and heap,
 * open-file and resident-memory readings. Each pushed predicate returns false while its condition
 * is unmet, and true once it holds and its key is tapped. For the long runs, the child writes its
 * usage as text notes such as "heap a b", and expectUsageKept and expectResidentMemoryKept parse
 * those notes back in the parent.
 */
#include "tests/app/demo_stage_kit.h"

#include "field/FieldManager.h"
#include "game/stage/GameManager.h"

#include <cstdio>
#include <fstream>
#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime's count of the bytes its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace demostage {

// The driver's assembly must hold a game manager, because the result is dereferenced without a
// check.
ro2::Ro2GameManager& game(Driver& d) { return *d.assembly().getGameManager(); }

lumo::FieldModel* model(Driver& d)
{
    ro2::Ro2GameScene* scene = game(d).getScene();
    // Gives null whenever no scene runs, so every caller checks the result before using it.
    return scene ? scene->getFieldManager().getModel().get() : nullptr;
}

bool stageMenuWaiting(Driver& d)
{
    const auto& select = *d.assembly().getSelectCmdExecutor();
    // All four conditions must hold. The size check of three choices tells the result menu apart
    // from other choice waits, and the transition check keeps keys from reaching a menu that is
    // still sliding in.
    return d.waitingAt(demoplay::kChoiceWait) && select.getState() == qel::SelectCmdExecutor::kSelecting &&
           select.getChoices().size() == kStageMenuChoices && !d.assembly().getGraphArea()->isTransitionRunning();
}

void StepWatch::onFieldModelUpdated(lumo::FieldModel* m, float)
{
    frames = m->getFrameCount();
    reason = m->getEndReason();
}

void lookFromTheProgram() { std::filesystem::current_path(std::filesystem::path(RO2_PROGRAM).parent_path()); }

void tapDown(Driver& d, int n)
{
    for (int i = 0; i < n; ++i)
        d.tapKey("Down");
}

void addCountdownStep(Driver& d, const std::string& name, lumo::FieldModelDirectListener* listener)
{
    d.steps.push_back({name, [&d, listener] {
                           lumo::FieldModel* m = model(d);
                           // If model(d) is non-null, a scene exists, so getScene() is not null
                           // here. The listener is attached before the Z tap, so it sees every
                           // step of the play.
                           if (!m || !d.waitingAt(kWaitEvents) || !m->isWaitingForStart() || game(d).getScene()->isReplay())
                               return false;
                           if (listener)
                               m->addDirectListener(listener);
                           d.tapKey("Z");
                           return true;
                       }});
}

void addStartSteps(Driver& d, lumo::FieldModelDirectListener* listener)
{
    d.addTitleChoiceSteps(1);
    addCountdownStep(d, "the stage counts down", listener);
}

void addKeyAfterStep(Driver& d, const std::string& name, uint32_t frames, const char* key)
{
    d.steps.push_back({name, [&d, frames, key] {
                           lumo::FieldModel* m = model(d);
                           // The countdown's frames do not count. With frames 10, the key goes on
                           // the first pass at which the running play's count has reached 10.
                           if (!m || m->isWaitingForStart() || m->getFrameCount() < frames)
                               return false;
                           d.tapKey(key);
                           return true;
                       }});
}

void addHelpAnsweredStep(Driver& d, const std::string& name)
{
    d.steps.push_back({name, [&d] {
                           ro2::Ro2GameScene* scene = game(d).getScene();
                           // Taps nothing: the step only waits until the hold is released and the
                           // script waits for events again.
                           return scene && !scene->getFieldManager().hasScriptHold() && d.waitingAt(kWaitEvents);
                       }});
}

void addReplayPlaysStep(Driver& d, StepWatch& replay)
{
    d.steps.push_back({"the replay plays", [&d, &replay] {
                           ro2::Ro2GameScene* scene = game(d).getScene();
                           if (!scene || !scene->isReplay() || !model(d))
                               return false;
                           // The listener is added once, because the step returns true right after
                           // adding it.
                           model(d)->addDirectListener(&replay);
                           return true;
                       }});
}

void addLeaveSteps(Driver& d)
{
    d.addDecideSteps(kTitleChoice, "back to the title");
    addExitFromTitleSteps(d);
}

void addExitFromTitleSteps(Driver& d)
{
    d.addTitleChoiceSteps(4);
    d.addExitAnswerStep();
}

demoplay::RunResult playToTheEnd(const std::string& run, const std::string& test, const std::filesystem::path& home)
{
    EXPECT_TRUE(std::filesystem::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir folder;
    demoplay::RunResult result = demoplay::runChild(run, test, home, folder.path());
    demoplay::expectCleanRun(result, "yes to exit");
    return result;
}

void playStageRun(const std::function<void(Driver&, std::vector<std::string>&)>& addSteps)
{
    lookFromTheProgram();
    Driver driver;
    std::vector<std::string> notes;
    addSteps(driver, notes);
    demoplay::playInThisProcess(driver, notes);
}

bool MenuPointer::pointAndDecide(Driver& d, int32_t choice)
{
    const int32_t current = d.assembly().getSelectCmdExecutor()->getCurrent();
    // For example, if the highlight is at 0 and the choice is 2, the first call taps Down and
    // remembers 0. Further calls tap nothing while the highlight still reads 0. Once it reads 1,
    // one more Down is tapped, and once it reads 2, Return is tapped.
    if (current == choice) {
        // Stops a second Return while the highlight still reads the decided choice; reset() or a
        // move away clears it.
        if (decided_)
            return false;
        d.tapKey("Return");
        decided_ = true;
        pointed_ = false;
        return true;
    }
    decided_ = false;
    if (!pointed_ || current != pointedFrom_) {
        d.tapKey("Down");
        pointed_ = true;
        pointedFrom_ = current;
    }
    return false;
}

void MenuPointer::reset()
{
    pointed_ = false;
    decided_ = false;
}

Usage usageNow()
{
    Usage u;
#if defined(__SANITIZE_ADDRESS__)
    u.heap = __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Bytes in use from the arena plus those in mmapped blocks.
    u.heap = info.uordblks + info.hblkhd;
#endif
    // The iterator's own open directory descriptor is counted in every reading, so the baseline
    // and later readings stay comparable.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++u.files;
    }
    std::ifstream status("/proc/self/status");
    // If no VmRSS line is found, residentKb stays 0.
    for (std::string line; std::getline(status, line);)
        if (std::sscanf(line.c_str(), "VmRSS: %zu", &u.residentKb) == 1)
            break;
    return u;
}

void noteUsage(std::vector<std::string>& notes, const Usage& baseline)
{
    const Usage now = usageNow();
    notes.push_back("heap " + std::to_string(baseline.heap) + " " + std::to_string(now.heap));
    notes.push_back("files " + std::to_string(baseline.files) + " " + std::to_string(now.files));
    notes.push_back("resident " + std::to_string(baseline.residentKb) + " " + std::to_string(now.residentKb));
}

bool RoundUsage::roundOver(int round, int lastRound, std::vector<std::string>& notes)
{
    // The baseline is taken as the baseline round ends, for example at round 5 of 30. If the last
    // round comes before it, the noted baseline stays all zeros.
    if (round == baselineRound_)
        baseline_ = usageNow();
    if (round != lastRound)
        return false;
    noteUsage(notes, baseline_);
    return true;
}

void expectUsageKept(const demoplay::RunResult& run, int rounds)
{
    size_t heap[2] = {0, 0}, files[2] = {0, 0};
    bool heapSeen = false, filesSeen = false;
    for (const std::string& note : run.notes) {
        // The || short-circuits once a note matches, so the first matching note's numbers are
        // kept.
        heapSeen = heapSeen || std::sscanf(note.c_str(), "heap %zu %zu", &heap[0], &heap[1]) == 2;
        filesSeen = filesSeen || std::sscanf(note.c_str(), "files %zu %zu", &files[0], &files[1]) == 2;
    }
    ASSERT_TRUE(heapSeen && filesSeen) << run.output;
    std::printf("heap in use after round %d: %zu bytes, after round %d: %zu; open files %zu and %zu\n",
                kBaselineRound, heap[0], rounds, heap[1], files[0], files[1]);
    // The allowance is 4 << 20 = 4194304 bytes over the baseline.
    EXPECT_LE(heap[1], heap[0] + kHeapAllowance) << "heap in use after round " << kBaselineRound << ": " << heap[0]
                                                 << ", after the last: " << heap[1];
    EXPECT_EQ(files[1], files[0]) << "open files";
}

void expectResidentMemoryKept(const demoplay::RunResult& run, int baselineRound, int rounds)
{
    size_t resident[2] = {0, 0}, files[2] = {0, 0};
    bool residentSeen = false, filesSeen = false;
    for (const std::string& note : run.notes) {
        residentSeen = residentSeen || std::sscanf(note.c_str(), "resident %zu %zu", &resident[0], &resident[1]) == 2;
        filesSeen = filesSeen || std::sscanf(note.c_str(), "files %zu %zu", &files[0], &files[1]) == 2;
    }
    ASSERT_TRUE(residentSeen && filesSeen) << run.output;
    std::printf("resident memory after round %d: %zu kB, after round %d: %zu kB; open files %zu and %zu\n",
                baselineRound, resident[0], rounds, resident[1], files[0], files[1]);
    // Resident memory is in kB, so the allowance becomes 4194304 / 1024 = 4096 kB.
    EXPECT_LE(resident[1], resident[0] + kHeapAllowance / 1024)
        << "resident memory after round " << baselineRound << ": " << resident[0] << " kB, after the last: "
        << resident[1] << " kB";
    EXPECT_EQ(files[1], files[0]) << "open files";
}

} // namespace demostage
