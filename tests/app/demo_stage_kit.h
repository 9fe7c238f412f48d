// What the runs of the demo's action stage and its long runs share (see
// demo_driver.h): the game and its field model as a run looks at them, a
// watch of the model's last step, the steps that start a play, answer help,
// follow a replay and leave through the title, a menu pointer, and the heap
// and open-file counts that the long runs compare between an early round and
// the last.
#pragma once

#include "tests/app/demo_driver.h"

#include "field/FieldModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ro2 {
class Ro2GameManager;
}

namespace demostage {

using demoplay::Driver;

constexpr int32_t kStageField = 1;
// The script waits for the game's events here while a play runs.
constexpr int32_t kWaitEvents = 432;
// The result's menu: the replay, another try, the title.
constexpr size_t kStageMenuChoices = 3;
constexpr int32_t kReplayChoice = 0, kAgainChoice = 1, kTitleChoice = 2;

ro2::Ro2GameManager& game(Driver& d);
// The running stage's field model, or none.
lumo::FieldModel* model(Driver& d);
// The result's menu waits for a choice, its transition over.
bool stageMenuWaiting(Driver& d);

// Where the model was after its last step: a listener of the model, which
// the model does not own; a run's watches outlive every model of the run.
struct StepWatch : lumo::FieldModelDirectListener {
    uint32_t frames = 0;
    uint32_t reason = 0;
    void onFieldModelUpdated(lumo::FieldModel* m, float) override;
};

// The stage's field, models and textures lie beside the program, which
// finds them there; a run's process is the test's, so it looks from there.
void lookFromTheProgram();

// Down n times: the highlight of a menu goes n choices down.
void tapDown(Driver& d, int n);

// A live play counts down: the listener (if any) starts listening to its
// model, and a jump starts the play early.
void addCountdownStep(Driver& d, const std::string& name, lumo::FieldModelDirectListener* listener = nullptr);
// "Action stage" from the title, then the countdown step.
void addStartSteps(Driver& d, lumo::FieldModelDirectListener* listener);
// The key once the play has run (no longer counting down) for the frames.
void addKeyAfterStep(Driver& d, const std::string& name, uint32_t frames, const char* key);
// The help's click is answered: the field goes on and the script waits for
// the game's events again.
void addHelpAnsweredStep(Driver& d, const std::string& name);
// A replay runs: the watch starts listening to its model.
void addReplayPlaysStep(Driver& d, StepWatch& replay);
// From the result's menu (its highlight moved to the last choice): back to
// the title, then "Exit" there, answered yes.
void addLeaveSteps(Driver& d);
// "Exit" from the title menu, answered yes.
void addExitFromTitleSteps(Driver& d);

// A run's child process played to its end: the demo exists, the run ends
// clean after "yes to exit"; its home is the caller's.
demoplay::RunResult playToTheEnd(const std::string& run, const std::string& test, const std::filesystem::path& home);

// Inside the child: the steps that addSteps gives the driver (with the notes
// for the parent), played from the program's folder.
void playStageRun(const std::function<void(Driver&, std::vector<std::string>&)>& addSteps);

// Inside the child: round after round as one step, a Rounds object (made
// with the driver and the notes) answering each pass, then "Exit" from the
// title. Time goes passMs a pass.
template <class Rounds>
void playRounds(const std::string& name, uint32_t passMs)
{
    Driver driver;
    driver.passMs = passMs;
    std::vector<std::string> notes;
    auto rounds = std::make_shared<Rounds>(driver, notes);
    driver.progress = [rounds] { return rounds->progress(); };
    driver.steps.push_back({name, [rounds] { return (*rounds)(); }});
    addExitFromTitleSteps(driver);
    demoplay::playInThisProcess(driver, notes);
}

// Moves a menu's highlight down one key at a time (the next once the last
// has moved it), then decides with Return, once.
class MenuPointer {
public:
    // True on the call that decides.
    bool pointAndDecide(Driver& d, int32_t choice);
    // A new wait: the keys given for the last one count no more.
    void reset();
    int32_t pointedFrom() const { return pointedFrom_; }

private:
    bool pointed_ = false;
    bool decided_ = false;
    int32_t pointedFrom_ = -1;
};

// ---- the long runs ----

constexpr int kBaselineRound = 5;
constexpr size_t kHeapAllowance = size_t(4) << 20;

// The heap in use (the AddressSanitizer allocator's count of bytes handed
// out, or mallinfo2's without it), the count of open files and the resident
// memory (kB).
struct Usage {
    size_t heap = 0;
    size_t files = 0;
    size_t residentKb = 0;
};
Usage usageNow();
// Notes the baseline's usage and that of now, for the parent to compare.
void noteUsage(std::vector<std::string>& notes, const Usage& baseline);
// The usage of a long run's rounds: taken after the baseline round, noted
// with that of now after the last.
class RoundUsage {
public:
    explicit RoundUsage(int baselineRound = kBaselineRound) : baselineRound_(baselineRound) {}
    // A round is over; true after the last.
    bool roundOver(int round, int lastRound, std::vector<std::string>& notes);

private:
    int baselineRound_;
    Usage baseline_;
};
// The usage the run noted after its last round stays within the heap
// allowance of the baseline's, and the open files are as many.
void expectUsageKept(const demoplay::RunResult& run, int rounds);
// The resident memory the run noted after its last round stays within the
// allowance of the baseline round's, and the open files are as many.
void expectResidentMemoryKept(const demoplay::RunResult& run, int baselineRound, int rounds);

} // namespace demostage
