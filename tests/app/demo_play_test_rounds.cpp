// The demo's path played 100 times in one process (see demo_driver.h): from
// the title through every page, the choice (the two branches in turn) and the
// movie, whose skippable wait the skip key ends, back to the title. The heap
// in use after the last round stays within 4 MiB of that after round 5, the
// count of open files is unchanged, and the run ends clean (AddressSanitizer,
// where it is built in, reports no leak at its exit).
#include "tests/app/demo_stage_kit.h"

#include <memory>
#include <utility>

namespace {

using demoplay::Driver;

constexpr int kRounds = 100;

// Plays round after round: each state of the engine gets its input once.
class Rounds {
public:
    Rounds(Driver& d, std::vector<std::string>& notes) : d_(d), notes_(notes) {}

    std::string progress() const
    {
        return "round " + std::to_string(rounds_) + (inRound_ ? " under way" : " over") + ", input given: " +
               (acted_ ? "yes" : "no") + ", highlight moved from " + std::to_string(pointer_.pointedFrom()) + " to " +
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
            pointer_.reset();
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
            if (usage_.roundOver(rounds_, kRounds, notes_))
                return true;
        }
        // Start.
        if (pointAndDecide(0)) {
            inRound_ = true;
            ++rounds_;
        }
        return false;
    }

    // Points at the choice and decides it; the decision is this wait's input.
    bool pointAndDecide(int32_t choice)
    {
        if (!pointer_.pointAndDecide(d_, choice))
            return false;
        acted_ = true;
        return true;
    }

    Driver& d_;
    std::vector<std::string>& notes_;
    std::pair<int32_t, int32_t> state_{-1, -1};
    bool acted_ = false;
    bool hurried_ = false;
    demostage::MenuPointer pointer_;
    bool inRound_ = false;
    int rounds_ = 0;
    demostage::RoundUsage usage_;
};

TEST(DemoRun, DISABLED_Rounds)
{
    // Frames are not compared here: time may go in larger steps.
    demostage::playRounds<Rounds>("100 rounds", 500);
}

TEST(DemoLongRun, HundredRoundsKeepTheHeapAndTheOpenFiles)
{
    testsupport::TempDir home;
    const demoplay::RunResult run = demostage::playToTheEnd("rounds", "Rounds", home.path());
    demostage::expectUsageKept(run, kRounds);
}

} // namespace
