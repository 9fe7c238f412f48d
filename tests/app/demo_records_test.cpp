// The play records and their replay files across a crash, a reload of the
// scenario and the next start, through the program over the demo (see
// demo_driver.h). A first run plays the stage six times (so that the recent
// list drops its oldest play) and is killed at the sixth result; the next run
// finds records and replay files that agree, removes what killed writes left,
// and "ReloadZet" keeps every replay the records name.
#include "tests/app/demo_stage_kit.h"

#include "field/FieldManager.h"
#include "field/FieldModel.h"
#include "game/stage/GameManager.h"
#include "game/stage/PlayRecords.h"
#include "player/MessageBoxWui.h"
#include "player/SimpleUserCmds.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using demoplay::Driver;

// Six plays are one more than the five replays that remain after the kill, so the oldest play has
// to drop out.
constexpr int kPlays = 6;

// Gathers a file name, replayName plus ".rep", from every list of every field record: recent,
// kept, and each exit's best and history. A set counts a play found in several lists once, and
// null plays and empty names are skipped.
std::set<std::string> namedReplays(const ro2::Ro2GamePlayingRecord& records)
{
    std::set<std::string> names;
    auto add = [&names](const ro2::PlayList& list) {
        for (const ro2::Ro2FieldPlayRecordPtr& play : list)
            if (play && !play->replayName.empty())
                names.insert(play->replayName + ".rep");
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

// Not recursive; a missing folder gives an empty set.
std::set<std::string> filesEndingIn(const fs::path& folder, const std::string& ending)
{
    std::set<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // The size test keeps compare() in range; for "a.rep" and ".rep" the comparison starts
            // at offset 1.
            if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                names.insert(name);
        }
    return names;
}

fs::path saveFolder(Driver& d)
{
    // The folder is taken as the parent of the replay path built for the name "x".
    return fs::path(d.assembly().getPlayingRecord()->getReplayPath("x")).parent_path();
}

// Plays the stage again and again, each play given up early, and kills the
// process at the last result, as a crash would.
class PlaysThenKill {
public:
    explicit PlaysThenKill(Driver& d) : d_(d) {}

    bool operator()()
    {
        // With no scene the flags are cleared for the next play; in a scene, Z is tapped once the
        // field waits to start, and G is tapped after 10 frames.
        ro2::Ro2GameScene* scene = demostage::game(d_).getScene();
        if (!scene) {
            started_ = ended_ = false;
        } else if (lumo::FieldModel* m = scene->getFieldManager().getModel().get()) {
            if (!started_ && d_.waitingAt(demostage::kWaitEvents) && m->isWaitingForStart()) {
                started_ = true;
                d_.tapKey("Z");
            } else if (started_ && !ended_ && !m->isWaitingForStart() && m->getFrameCount() >= 10) {
                ended_ = true;
                d_.tapKey("G");
            }
            return false;
        }
        if (!demostage::stageMenuWaiting(d_))
            return false;
        // counted_ makes each stage result count once, however many passes wait at the same menu.
        if (!counted_) {
            counted_ = true;
            // The sixth result kills the process before "again" is decided, so no seventh play
            // starts.
            if (++plays_ == kPlays)
                ::kill(::getpid(), SIGKILL);
        }
        // counted_ is cleared only when the decision went through, so the next menu is counted
        // afresh.
        if (pointer_.pointAndDecide(d_, demostage::kAgainChoice))
            counted_ = false;
        return false;
    }

private:
    Driver& d_;
    demostage::MenuPointer pointer_;
    bool started_ = false, ended_ = false, counted_ = false;
    int plays_ = 0;
};

// Writes "<when> named X" and "<when> file X" notes, which notedAs() reads back in the parent
// test.
void noteRecords(Driver& d, std::vector<std::string>& notes, const std::string& when)
{
    for (const std::string& name : namedReplays(*d.assembly().getPlayingRecord()))
        notes.push_back(when + " named " + name);
    for (const std::string& name : filesEndingIn(saveFolder(d), ".rep"))
        notes.push_back(when + " file " + name);
}

TEST(DemoRun, DISABLED_RecordsKill)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>&) {
        d.addTitleChoiceSteps(1);
        auto plays = std::make_shared<PlaysThenKill>(d);
        d.steps.push_back({"plays, then killed", [plays] { return (*plays)(); }});
    });
}

TEST(DemoRun, DISABLED_RecordsAfterKill)
{
    demostage::playStageRun([](Driver& d, std::vector<std::string>& notes) {
        d.steps.push_back({"title", [&d, &notes] {
                               if (!d.titleMenuWaiting() || d.holding(3))
                                   return false;
                               noteRecords(d, notes, "start");
                               return true;
                           }});
        d.steps.push_back({"reload the scenario", [&d] {
                               d.assembly().getUserCmdManager()->execute("ReloadZet");
                               return true;
                           }});
        d.steps.push_back({"yes to reload", [&d] {
                               auto* c = dynamic_cast<qel::UserCmdConfirmed*>(
                                   d.assembly().getUserCmdManager()->find("ReloadZet").get());
                               auto* box = c ? dynamic_cast<qel::MessageBoxWui*>(c->getConfirmBox()) : nullptr;
                               if (!box || !box->getWindow() || !Driver::ready(box->getWindow()->yesButton))
                                   return false;
                               d.clickOn(box->getWindow()->yesButton);
                               return true;
                           }});
        // Shared through the shared_ptr by every copy of the lambda; the step does not look for
        // the title until its 50th pass.
        auto passes = std::make_shared<int>(0);
        d.steps.push_back({"title again", [&d, &notes, passes] {
                               if (++*passes < 50 || !d.titleMenuWaiting() || d.holding(3))
                                   return false;
                               noteRecords(d, notes, "reloaded");
                               return true;
                           }});
        demostage::addExitFromTitleSteps(d);
    });
}

// rfind(prefix, 0) == 0 tests that a note starts with the prefix; the rest of the note is kept as
// the name.
std::set<std::string> notedAs(const demoplay::RunResult& run, const std::string& prefix)
{
    std::set<std::string> names;
    for (const std::string& note : run.notes)
        if (note.rfind(prefix, 0) == 0)
            names.insert(note.substr(prefix.size()));
    return names;
}

TEST(DemoRecords, AKillAfterAStageEndLeavesRecordsAndReplaysThatAgreeAndAReloadKeepsThem)
{
    testsupport::TempDir home, results;
    const demoplay::RunResult killed = demoplay::runChild("recordskill", "RecordsKill", home.path(), results.path());
    // Either a status that shows the signal or an exit status of 128 + SIGKILL is accepted as the
    // kill.
    ASSERT_TRUE(WIFSIGNALED(killed.status) || (WIFEXITED(killed.status) && WEXITSTATUS(killed.status) == 128 + SIGKILL))
        << killed.output;
    fs::path saves;
    // The save folder is found as the parent of any .rep file under home.
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        if (entry.path().extension() == ".rep")
            saves = entry.path().parent_path();
    ASSERT_FALSE(saves.empty()) << "the plays left replays";
    EXPECT_EQ(filesEndingIn(saves, ".rep").size(), 5u) << "the oldest of six plays has gone";

    // What a save or a replay killed half way leaves; the next start removes it.
    const std::vector<std::string> leftovers = {"save02.kzd.tmp", "quick.kzd.tmp", "persists.cfg.tmp",
                                                "f001_20260101000000_00.rep.tmp"};
    for (const std::string& name : leftovers)
        testsupport::writeFile(saves / name, "half");
    // The final check expects this file to be the only .tmp left.
    testsupport::writeFile(saves / "notes.tmp", "not ours");

    const demoplay::RunResult after = demostage::playToTheEnd("recordsafter", "RecordsAfterKill", home.path());
    const std::set<std::string> named = notedAs(after, "start named ");
    EXPECT_EQ(named.size(), 5u) << "the records on disk hold the five latest plays";
    // Both sets are equal: every replay file is named by the records, and every named replay
    // exists on disk.
    EXPECT_EQ(notedAs(after, "start file "), named) << "every replay named, every named replay there";
    EXPECT_EQ(notedAs(after, "reloaded named "), named) << "the reload keeps the records";
    EXPECT_EQ(notedAs(after, "reloaded file "), named) << "and every replay they name";
    EXPECT_EQ(filesEndingIn(saves, ".rep"), named) << "after the exit too";
    // Every leftover .tmp listed above has gone, and only "notes.tmp" remains.
    EXPECT_EQ(filesEndingIn(saves, ".tmp"), (std::set<std::string>{"notes.tmp"}));
}

} // namespace
