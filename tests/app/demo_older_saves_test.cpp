// Saves without the digest block, through the program over the demo (see
// demo_driver.h): a first run saves the story's first page and leaves beside
// it the same save in the earlier form (no digest block) and cut inside its
// body at every 1,000th byte; the next run reads them through before the
// scenario starts. Its title looks as always, its load window offers the
// whole saves and shows every cut one as damaged, the quick load says the
// cut quick save is damaged, and the earlier form loads through the window.
#include "tests/app/demo_driver.h"

#include "player/MessageBoxWui.h"
#include "player/QuickSaveLoad.h"
#include "player/SaveConfirmWindow.h"
#include "player/SaveSummary.h"
#include "player/SaveWindow.h"
#include "platform/util/MessageCatalog.h"
#include "script/ContextDigest.h"
#include "script/ContextManager.h"
#include "script/UserSaveLoadProxy.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using demoplay::Driver;

// The comment the whole save carries. The earlier form is the same save with only its digest block
// dropped, so the load window and the confirmation expect this comment on slot 2 as well.
constexpr const char* kComment = "Whole";
// The environment variable that hands the number of cut slots from the first run's notes to the
// second run's process. The outer test sets it.
constexpr const char* kCutsVariable = "RO2_DEMO_CUT_SLOTS";
// The slots the first run fills: 1 as written now, 2 in the earlier form,
// from 3 on the cuts.
constexpr int kWholeSlot = 1;
constexpr int kOlderSlot = 2;
// The cuts run from this slot up to, but not including, kLateCutSlot, so there are at most 57 of
// them.
constexpr int kFirstCutSlot = 3;
// A cut the next run writes itself, after its start.
constexpr int kLateCutSlot = 60;

// The open window of the "Load" command, or null while there is no command or no window. The steps
// poll it, so null means "not yet" or "closed".
qel::SaveWindowWui* loadWindow(Driver& d)
{
    auto* command = d.command<qel::UserCmdSaveLoadWui>("Load");
    return command ? command->getWindow() : nullptr;
}

// The text a damaged slot's button shows: the slot number counted from one in two digits, two
// spaces, then the translated label. Slot 3, for example, gives "04  " and then the translation.
std::string damagedText(int slot)
{
    char number[16];
    std::snprintf(number, sizeof number, "%02d  ", slot + 1);
    return number + std::string(nuvo::util::translate("DAMAGED DATA"));
}

// Disabled, so it runs only when the outer test starts it by name in a child process of its own.
TEST(DemoRun, DISABLED_OlderSavesWritten)
{
    Driver d;
    std::vector<std::string> notes;
    d.addTitleChoiceSteps(0);
    d.steps.push_back({"the first page saved, then older and cut", [&d, &notes] {
                           if (!d.pageShown() || d.holding(3))
                               return false;
                           qel::ContextManager& m = *d.assembly().getContextManager();
                           // Slot 1 is saved straight through the save/load proxy with the
                           // comment, not through the save window.
                           const bool saved =
                               d.assembly().getSaveLoadProxy()->saveWithComment(m.slotFileName(kWholeSlot), kComment);
                           EXPECT_TRUE(saved);
                           if (!saved)
                               return true;
                           // The save took its own snapshot: the body is that snapshot.
                           const std::string good = testsupport::readFile(m.slotFileName(kWholeSlot));
                           const size_t bodySize = m.getGameCollector().getSnapshot().size();
                           // The earlier form is the whole save with its trailing
                           // kContextDigestBlockSize bytes cut off.
                           const std::string older = good.substr(0, good.size() - qel::kContextDigestBlockSize);
                           // Whatever precedes the body must leave the earlier form longer than
                           // the body. If it does not, the step ends without writing any copies.
                           EXPECT_GT(older.size(), bodySize);
                           if (older.size() <= bodySize)
                               return true;
                           // The offset where the body starts. Every cut keeps everything before
                           // it and only part of the body.
                           const size_t bodyStart = older.size() - bodySize;
                           testsupport::writeFile(m.slotFileName(kOlderSlot), older);
                           int slot = kFirstCutSlot;
                           // Cuts are made at bodyStart + 0, 1000, 2000 and so on, while still
                           // inside the body and below kLateCutSlot. A 12,345-byte body gives 13
                           // cuts, into slots 3 to 15, and the first of them holds no body at all.
                           for (size_t at = 0; at < bodySize && slot < kLateCutSlot; at += 1000)
                               testsupport::writeFile(m.slotFileName(slot++), older.substr(0, bodyStart + at));
                           // Written as the quick save, cut halfway through its body, so the next
                           // run's quick load has only a damaged save to find.
                           testsupport::writeFile(m.makeAbsolutePath("quick.kzd"),
                                                  older.substr(0, bodyStart + bodySize / 2));
                           // The body size and the cut count go back to the outer test through the
                           // notes that playInThisProcess hands on.
                           notes.push_back("body " + std::to_string(bodySize));
                           notes.push_back("cuts " + std::to_string(slot - kFirstCutSlot));
                           return true;
                       }});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
    demoplay::playInThisProcess(d, notes);
}

TEST(DemoRun, DISABLED_OlderSavesReadThrough)
{
    const char* cutsText = std::getenv(kCutsVariable);
    ASSERT_NE(cutsText, nullptr);
    // The number of cuts the first run made, read from the environment, so this run checks exactly
    // those slots.
    const int cuts = std::atoi(cutsText);
    Driver d;
    // The title as every run shows it: the saves read through before the
    // scenario started left nothing on the screen.
    d.addTitleChoiceSteps(2, [&d] {
        d.capture("title");
        qel::ContextManager& m = *d.assembly().getContextManager();
        const std::string any = testsupport::readFile(m.slotFileName(kFirstCutSlot + 1));
        testsupport::writeFile(m.slotFileName(kLateCutSlot), any);
    });
    d.steps.push_back({"the load window", [&d, cuts] {
                           qel::SaveWindowWui* w = loadWindow(d);
                           // Waits for the window to be open, its first slot button to be ready
                           // and d.holding(3) to be false.
                           if (!w || !w->isOpen() || !Driver::ready(w->slotButtons[0]) || d.holding(3))
                               return false;
                           for (int slot : {kWholeSlot, kOlderSlot}) {
                               SCOPED_TRACE(slot);
                               // Each slot is checked on its own page. slotButtons holds only one
                               // page, indexed by the slot's place within it.
                               w->showPage(slot / qel::kSaveSlotsPerPage);
                               qel::SaveSlotButton& b = *w->slotButtons[slot % qel::kSaveSlotsPerPage];
                               EXPECT_TRUE(b.isEnabled());
                               // A whole save shows no button text; a damaged one shows
                               // damagedText instead.
                               EXPECT_EQ(b.getText(), "");
                               EXPECT_EQ(b.comment->text, kComment);
                           }
                           for (int slot = kFirstCutSlot; slot < kFirstCutSlot + cuts; ++slot) {
                               w->showPage(slot / qel::kSaveSlotsPerPage);
                               qel::SaveSlotButton& b = *w->slotButtons[slot % qel::kSaveSlotsPerPage];
                               EXPECT_FALSE(b.isEnabled()) << slot;
                               EXPECT_EQ(b.getText(), damagedText(slot));
                           }
                           w->showPage(kLateCutSlot / qel::kSaveSlotsPerPage);
                           EXPECT_EQ(w->slotButtons[kLateCutSlot % qel::kSaveSlotsPerPage]->getText(),
                                     damagedText(kLateCutSlot))
                               << "cut after the start";
                           // The quick save was written cut, so the window's quick button is
                           // disabled.
                           EXPECT_FALSE(w->quickButton->isEnabled()) << "the quick save is cut";
                           w->showPage(0);
                           d.tapKey("Escape");
                           return true;
                       }});
    d.steps.push_back({"the quick load", [&d] {
                           // Waits until the load window has gone and the title menu is waiting
                           // again.
                           if (loadWindow(d) || !d.titleMenuWaiting())
                               return false;
                           EXPECT_TRUE(d.assembly().getUserCmdManager()->execute("QuickLoad"));
                           return true;
                       }});
    d.steps.push_back({"the quick load says the quick save is damaged", [&d] {
                           auto* quick = d.command<qel::UserCmdQuickLoadWui>("QuickLoad");
                           // Null until the quick load command has a message box of this type.
                           auto* box = quick ? dynamic_cast<qel::MessageBoxWui*>(quick->getMessageBox()) : nullptr;
                           if (!box || !Driver::ready(box->getWindow()->okButton))
                               return false;
                           EXPECT_EQ(box->getWindow()->messageLabel->text,
                                     nuvo::util::translate("The quick saved data is damaged."));
                           // No confirmation opens alongside the box: the damaged quick save is
                           // not offered for loading.
                           EXPECT_EQ(quick->getConfirmWindow(), nullptr);
                           d.clickOn(box->getWindow()->okButton);
                           return true;
                       }});
    d.steps.push_back({"the load window again", [&d] {
                           if (!d.titleMenuWaiting() || d.holding(3))
                               return false;
                           // The load window is opened again, this time to load the earlier form.
                           EXPECT_TRUE(d.assembly().getUserCmdManager()->execute("Load"));
                           return true;
                       }});
    d.steps.push_back({"the earlier form chosen", [&d] {
                           qel::SaveWindowWui* w = loadWindow(d);
                           if (!w || !w->isOpen() || !Driver::ready(w->slotButtons[kOlderSlot]) || d.holding(3))
                               return false;
                           d.clickOn(w->slotButtons[kOlderSlot]);
                           return true;
                       }});
    d.steps.push_back({"its load confirmed", [&d] {
                           qel::SaveWindowWui* w = loadWindow(d);
                           qel::SaveConfirmWindowWui* confirm = w ? w->getConfirmWindow() : nullptr;
                           if (!confirm || !Driver::ready(confirm->okButton))
                               return false;
                           // The confirmation reads the comment from a save without its digest
                           // block.
                           EXPECT_EQ(confirm->getCommentText(), kComment);
                           d.clickOn(confirm->okButton);
                           return true;
                       }});
    // The earlier form holds the first page, so loading it stands there again.
    d.steps.push_back({"the first page again", [&d] { return !loadWindow(d) && d.pageShown(); }});
    d.addMenuSteps("Exit");
    d.addExitAnswerStep();
    demoplay::playInThisProcess(d);
}

TEST(DemoSaves, SavesWithoutTheDigestBlockAreReadThroughAtTheStartAndOnlyWholeOnesAreOffered)
{
    ASSERT_TRUE(fs::exists(RO2_DEMO_SCENARIO)) << "the build writes the demo beside the program";
    // Both child runs share the same home and folder, so the second run finds the saves the first
    // one wrote.
    testsupport::TempDir home, folder;
    const demoplay::RunResult first = demoplay::runChild("olderwrite", "OlderSavesWritten", home.path(), folder.path());
    demoplay::expectCleanRun(first, "yes to exit");
    std::string cuts;
    size_t body = 0;
    // rfind(prefix, 0) == 0 tests that the note starts with the prefix; the value follows it.
    for (const std::string& note : first.notes) {
        if (note.rfind("cuts ", 0) == 0)
            cuts = note.substr(5);
        else if (note.rfind("body ", 0) == 0)
            body = size_t(std::atoll(note.c_str() + 5));
    }
    ASSERT_FALSE(cuts.empty());
    // The same rounding-up as the loop: (body + 999) / 1000 cuts, so 12,345 bytes gives 13.
    EXPECT_EQ(std::atoi(cuts.c_str()), int((body + 999) / 1000)) << "a cut at every 1,000th byte of the body";
    // At least 10 cuts means a body of more than 9,000 bytes.
    EXPECT_GE(std::atoi(cuts.c_str()), 10) << "a body of " << body << " bytes";
    // The second run gets the cut count through kCutsVariable in its environment.
    demoplay::expectCleanRun(demoplay::runChild("olderread", "OlderSavesReadThrough", home.path(), folder.path(),
                                                std::string(kCutsVariable) + "=" + cuts),
                             "yes to exit");
}

} // namespace
