// The demo's path played 100 times in one process (see demo_driver.h): from
// the title through every page, the choice (the two branches in turn) and the
// movie, whose skippable wait the skip key ends, back to the title. The heap
// in use after the last round stays within 4 MiB of that after round 5, the
// count of open files is unchanged, and the run ends clean (AddressSanitizer,
// where it is built in, reports no leak at its exit).
#include "tests/app/demo_driver.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime's count of the bytes its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using demoplay::Driver;

constexpr int kRounds = 100;
constexpr int kBaselineRound = 5;
constexpr size_t kHeapAllowance = size_t(4) << 20;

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
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Plays round after round: each state of the engine gets its input once.
class Rounds {
public:
    Rounds(Driver& d, std::vector<std::string>& notes) : d_(d), notes_(notes) {}

    std::string progress() const
    {
        return "round " + std::to_string(rounds_) + (inRound_ ? " under way" : " over") + ", input given: " +
               (acted_ ? "yes" : "no") + ", highlight moved from " + std::to_string(pointedFrom_) + " to " +
               std::to_string(d_.assembly().getSelectCmdExecutor()->getCurrent());
    }

    // True once the last round is over and the title menu waits again.
    bool operator()()
    {
        qel::Decoder& decoder = d_.decoder();
        const std::pair<int32_t, int32_t> state(decoder.getCurrentCode(), decoder.getCurrentStart());
        if (state != state_ || !d_.waitingAt(state.first)) {
            state_ = state;
            acted_ = false;
            pointed_ = false;
            hurried_ = false;
        }
        if (acted_)
            return false;
        if (d_.titleMenuWaiting())
            return atTitle();
        switch (state.first) {
        case demoplay::kClickWait: {
            // A click while the page is revealed shows it whole; the next one ends the wait.
            auto area = d_.messageArea();
            if (d_.pageShown()) {
                d_.clickOn(d_.assembly().getScreenArea().get());
                acted_ = true;
            } else if (area && area->isRevealing() && !hurried_) {
                d_.clickOn(d_.assembly().getScreenArea().get());
                hurried_ = true;
            }
            break;
        }
        case demoplay::kChoiceWait: {
            // Odd rounds go to the hills, even ones to the sea.
            const int32_t choice = rounds_ % 2 == 1 ? 0 : 1;
            const auto& select = *d_.assembly().getSelectCmdExecutor();
            if (select.getState() != qel::SelectCmdExecutor::kSelecting)
                break;
            pointAndDecide(choice);
            break;
        }
        case demoplay::kMovieWait:
            if (d_.assembly().getLayerManager()->getLayer(demoplay::kMovieLayer)) {
                d_.tapKey("Space");
                acted_ = true;
            }
            break;
        default: break;
        }
        return false;
    }

private:
    bool atTitle()
    {
        if (inRound_) {
            inRound_ = false;
            if (rounds_ == kBaselineRound) {
                heap_ = heapInUse();
                files_ = openFiles();
            }
            if (rounds_ == kRounds) {
                const size_t heap = heapInUse();
                const size_t files = openFiles();
                notes_.push_back("heap " + std::to_string(heap_) + " " + std::to_string(heap));
                notes_.push_back("files " + std::to_string(files_) + " " + std::to_string(files));
                return true;
            }
        }
        // Start.
        if (pointAndDecide(0)) {
            inRound_ = true;
            ++rounds_;
        }
        return false;
    }

    // Moves the highlight down to the choice, one key at a time (the next
    // once the last has moved it), then decides it; true when decided.
    bool pointAndDecide(int32_t choice)
    {
        const int32_t current = d_.assembly().getSelectCmdExecutor()->getCurrent();
        if (current == choice) {
            d_.tapKey("Return");
            acted_ = true;
            return true;
        }
        if (!pointed_ || current != pointedFrom_) {
            d_.tapKey("Down");
            pointed_ = true;
            pointedFrom_ = current;
        }
        return false;
    }

    Driver& d_;
    std::vector<std::string>& notes_;
    std::pair<int32_t, int32_t> state_{-1, -1};
    bool acted_ = false;
    bool pointed_ = false;
    bool hurried_ = false;
    int32_t pointedFrom_ = -1;
    bool inRound_ = false;
    int rounds_ = 0;
    size_t heap_ = 0;
    size_t files_ = 0;
};

TEST(DemoRun, DISABLED_Rounds)
{
    Driver driver;
    // Frames are not compared here: time may go in larger steps.
    driver.passMs = 500;
    std::vector<std::string> notes;
    auto rounds = std::make_shared<Rounds>(driver, notes);
    driver.progress = [rounds] { return rounds->progress(); };
    driver.steps.push_back({"100 rounds", [rounds] { return (*rounds)(); }});
    driver.addTitleChoiceSteps(4);
    driver.addExitAnswerStep();
    demoplay::playInThisProcess(driver, notes);
}

TEST(DemoLongRun, HundredRoundsKeepTheHeapAndTheOpenFiles)
{
    ASSERT_TRUE(std::filesystem::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    testsupport::TempDir home;
    testsupport::TempDir folder;
    const demoplay::RunResult run = demoplay::runChild("rounds", "Rounds", home.path(), folder.path());
    demoplay::expectCleanRun(run, "yes to exit");
    size_t heap[2] = {0, 0}, files[2] = {0, 0};
    bool heapSeen = false, filesSeen = false;
    for (const std::string& note : run.notes) {
        if (std::sscanf(note.c_str(), "heap %zu %zu", &heap[0], &heap[1]) == 2)
            heapSeen = true;
        if (std::sscanf(note.c_str(), "files %zu %zu", &files[0], &files[1]) == 2)
            filesSeen = true;
    }
    ASSERT_TRUE(heapSeen && filesSeen) << run.output;
    EXPECT_LE(heap[1], heap[0] + kHeapAllowance) << "heap in use after round " << kBaselineRound << ": " << heap[0]
                                                 << ", after the last: " << heap[1];
    EXPECT_EQ(files[1], files[0]) << "open files";
}

} // namespace
