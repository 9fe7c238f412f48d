// The save and load windows, their confirmation window, the quick and default
// commands, the latest slot number and the date text of save summaries.
#include "player/AppSettings.h"
#include "player/ContextSummarizerThumbnail.h"
#include "player/MessageBoxWui.h"
#include "player/QuickSaveLoad.h"
#include "player/SaveConfirmWindow.h"
#include "platform/util/MessageCatalog.h"
#include "player/SaveFailure.h"
#include "player/SaveSummary.h"
#include "player/SaveWindow.h"

#include "compat/testing/file_dialog.h"
#include "compat/windows.h"
#include "image/ImageMemory.h"
#include "platform/util/Report.h"
#include "script/ContextDigest.h"
#include "script/ZetReader.h"
#include "tests/player/player_screen_kit.h"
#include "tests/support/ContextRig.h"
#include "tests/support/ZetBuilder.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_dir.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <tuple>

namespace {

using playertest::PlayerScreenTest;
using qel::SaveConfirmWindowWui;
using qel::SaveWindowWui;
using testsupport::OptionValue;

// Sets TZ for one scope and puts back the earlier value when it ends; tzset is called each time so
// the C library's local-time conversions see the change at once.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset TZ and an empty one both leave old_ empty, and both end with TZ unset.
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

qel::ContextSummaryDate dateOf(int64_t unixSeconds)
{
    // The Unix time becomes one 64-bit FILETIME, which ContextSummaryDate takes as two 32-bit
    // words, low word first.
    const uint64_t t = compat::fileTimeFromUnix(unixSeconds, 0);
    return qel::ContextSummaryDate(static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32));
}

TEST(SummaryDate, LocalTimeOfTheFileTimeOrDashes)
{
    // In POSIX TZ syntax "JST-9" is nine hours east of UTC, so 2000-01-01 00:00 UTC prints as
    // 09:00; 1709251199 is 2024-02-29 23:59:59 UTC, and nine hours more gives 2024/03/01 08:59:59.
    ScopedTimeZone tz("JST-9");
    struct Case {
        const char* what;
        std::optional<qel::ContextSummaryDate> date;
        const char* text;
    };
    // The last two cases fail in different steps: a high word of 0xFFFFFFFF cannot be converted at
    // all, while 0x7FFFFFFF is the last FILETIME and nine hours of local offset carry it past that
    // end.
    const Case cases[] = {
        {"2000-01-01 00:00 UTC", dateOf(946684800), "2000/01/01 09:00:00"},
        {"a leap day crossing midnight", dateOf(1709251199), "2024/03/01 08:59:59"},
        {"the first FILETIME", qel::ContextSummaryDate(0, 0), "1601/01/01 09:00:00"},
        {"no item", std::nullopt, "----/--/-- --:--:--"},
        {"beyond the year 30827", qel::ContextSummaryDate(0xFFFFFFFFu, 0xFFFFFFFFu), "----/--/-- --:--:--"},
        {"local time past the last FILETIME", qel::ContextSummaryDate(0xFFFFFFFFu, 0x7FFFFFFFu),
         "----/--/-- --:--:--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null date stands for a missing item and prints the same dashes as a date that cannot
        // be converted.
        EXPECT_EQ(qel::formatSummaryDate(c.date ? &*c.date : nullptr), c.text);
    }
}

TEST(SummaryDate, SystemTimeFieldsAndRefusals)
{
    // 951782400 is 2000-02-29 00:00 UTC; adding 3723 seconds gives 01:02:03, and the second
    // argument of 5000000 yields 5 ms, so it counts nanoseconds.
    const uint64_t t = compat::fileTimeFromUnix(951782400 + 3723, 5000000); // 2000-02-29 01:02:03.005
    FILETIME ft {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    SYSTEMTIME st {};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2000);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(st.wDayOfWeek, 2); // a Tuesday
    EXPECT_EQ(st.wHour, 1);
    EXPECT_EQ(st.wMinute, 2);
    EXPECT_EQ(st.wSecond, 3);
    EXPECT_EQ(st.wMilliseconds, 5);
    // A FILETIME with the top bit clear is accepted up to the year 30828; with the top bit set
    // both conversions refuse it.
    FILETIME last {0xFFFFFFFFu, 0x7FFFFFFFu};
    ASSERT_TRUE(FileTimeToSystemTime(&last, &st));
    EXPECT_EQ(st.wYear, 30828);
    FILETIME beyond {0, 0x80000000u};
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &st));
    FILETIME local {};
    EXPECT_FALSE(FileTimeToLocalFileTime(&beyond, &local));
    // "UTC+5" in POSIX syntax is five hours west of UTC, so FILETIME 0 would be before 1601 in
    // local time and is refused.
    ScopedTimeZone tz("UTC+5");
    FILETIME first {0, 0};
    EXPECT_FALSE(FileTimeToLocalFileTime(&first, &local)) << "before 1601 in local time";
}

// The scenario is built in memory with a Registry map in its options, and the reader is what the
// latest-slot functions take to read and write their value.
class LatestSlotTest : public ::testing::Test {
protected:
    LatestSlotTest()
    {
        std::string b = testsupport::ZetBuilder()
                            .options(OptionValue::map({{"Registry", OptionValue::map({
                                                                        {"Manufacturer", OptionValue::string("M")},
                                                                        {"Application", OptionValue::string("A")},
                                                                    })}}))
                            .bytes();
        EXPECT_TRUE(reader.readMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
        // The latest slot id is global state, so it is reset to -1 both here and in the
        // destructor, keeping one test's value from reaching another.
        qel::setLatestSlotId(-1);
    }
    ~LatestSlotTest() override { qel::setLatestSlotId(-1); }

    testsupport::SettingsSandbox sandbox;
    qel::ZetReader reader;
};

TEST_F(LatestSlotTest, OutOfRangeNumbersBecomeMinusOne)
{
    // Valid ids run from -1 to 63; anything outside, such as -2, 64, 99 or INT32_MIN, is stored as
    // -1. The comma expression sets and then reads the value within one argument.
    for (int32_t v : {-1, 0, 42, 63})
        EXPECT_EQ((qel::setLatestSlotId(v), qel::getLatestSlotId()), v);
    for (int32_t v : {-2, 64, 99, INT32_MIN})
        EXPECT_EQ((qel::setLatestSlotId(v), qel::getLatestSlotId()), -1) << v;
}

TEST_F(LatestSlotTest, TheRegistryValueSurvivesARestart)
{
    // A value that was set and saved comes back after it is cleared and loaded again.
    qel::setLatestSlotId(42);
    qel::saveLatestSlotId(reader);
    qel::setLatestSlotId(-1);
    qel::loadLatestSlotId(reader);
    EXPECT_EQ(qel::getLatestSlotId(), 42);

    // A stored 99 is out of range, so loading replaces the current 5 with -1.
    qel::AppSettingsWriter(reader, "").writeInt("LatestSlotId", 99);
    qel::setLatestSlotId(5);
    qel::loadLatestSlotId(reader);
    EXPECT_EQ(qel::getLatestSlotId(), -1);

    // A string where a number is expected cannot be read, so loading leaves the earlier 5 in
    // place.
    qel::AppSettingsWriter(reader, "").writeString("LatestSlotId", "7");
    qel::setLatestSlotId(5);
    qel::loadLatestSlotId(reader);
    EXPECT_EQ(qel::getLatestSlotId(), 5) << "a failed read keeps the number";
}

// Windows over a context manager in a temporary save folder.
class SaveWindowTest : public PlayerScreenTest {
protected:
    // Both script groups are enabled and a snapshot is taken so there is a context to save. Six
    // commands share the root, pause state and box factory, and the manager runs each by name. The
    // proxy gets each as a save or load command, and file-dialog records and answers are cleared
    // last.
    SaveWindowTest()
    {
        qel::setLatestSlotId(-1);
        // The engine's screen: the window needs more than 640 x 480.
        root.setRect(nuvo::math::Rect(0, 0, 800, 600));
        rig.proxy->getSaveGroup()->setEnabled(true);
        rig.proxy->getLoadGroup()->setEnabled(true);
        rig.manager->takeSnapshot();
        save = boost::make_shared<qel::UserCmdSaveWui>(rig.proxy.get(), &root, &pause, &boxes, "quick.kzd");
        load = boost::make_shared<qel::UserCmdLoadWui>(rig.proxy.get(), &root, &pause, &boxes, "quick.kzd");
        quickSave = boost::make_shared<qel::UserCmdQuickSaveWui>("quick.kzd", rig.proxy.get(), &root, &pause, &boxes);
        quickLoad = boost::make_shared<qel::UserCmdQuickLoadWui>("quick.kzd", rig.proxy.get(), &root, &pause, &boxes);
        // The default commands read method through a pointer; it starts as kSaveLoadQuick, so
        // DefaultSave runs the quick save until a test changes method.
        defaultSave = boost::make_shared<qel::UserCmdDefaultSave>(&method, &manager);
        defaultLoad = boost::make_shared<qel::UserCmdDefaultLoad>(&method, &manager);
        for (const qel::UserCmdPtr& c : {qel::UserCmdPtr(save), qel::UserCmdPtr(load), qel::UserCmdPtr(quickSave),
                                         qel::UserCmdPtr(quickLoad), qel::UserCmdPtr(defaultSave),
                                         qel::UserCmdPtr(defaultLoad)})
            manager.addCommand(c);
        rig.proxy->addSaveCommand(save);
        rig.proxy->addSaveCommand(quickSave);
        rig.proxy->addSaveCommand(defaultSave);
        rig.proxy->addLoadCommand(load);
        rig.proxy->addLoadCommand(quickLoad);
        rig.proxy->addLoadCommand(defaultLoad);
        compat::testing::takeFileDialogs();
        compat::testing::clearFileDialogAnswers();
    }
    ~SaveWindowTest() override
    {
        // The four window commands are released and a pump lets their windows finish closing
        // before the members they were given pointers to are destroyed.
        save.reset();
        load.reset();
        quickSave.reset();
        quickLoad.reset();
        pump();
        qel::setLatestSlotId(-1);
    }

    // Full path of a file in the temporary save folder.
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // The chapter is set and a new snapshot taken before saving, so the slot's summary holds that
    // chapter; slot 1 is written as save01.kzd.
    void saveSlot(int32_t slot, const std::string& chapter, const std::string& comment)
    {
        rig.chapter.setText(chapter);
        rig.manager->takeSnapshot();
        ASSERT_TRUE(rig.proxy->saveWithComment(rig.manager->slotFileName(slot), comment));
    }
    SaveWindowWui* openWindow(qel::UserCmdSaveLoadWui& cmd)
    {
        // The command runs by its name through the manager and a pump builds its window; the
        // result is null when the command opened none.
        EXPECT_TRUE(manager.execute(cmd.getName()));
        pump();
        return cmd.getWindow();
    }
    // The text of the message box a window or command shows.
    static std::string boxText(qel::MessageBoxBase* box)
    {
        auto* b = dynamic_cast<qel::MessageBoxWui*>(box);
        // A null box or one of another kind gives "<no box>", so a failed expectation shows the
        // missing box instead of crashing.
        return b ? b->getWindow()->messageLabel->text : "<no box>";
    }
    void answerBox(qel::MessageBoxBase* box)
    {
        auto* b = dynamic_cast<qel::MessageBoxWui*>(box);
        // A box of another kind fails the test before any click.
        ASSERT_NE(b, nullptr);
        clickOn(b->getWindow()->okButton);
        pump();
    }
    // The any-file button has no look under the built-in style sheet.
    void pressAnyFile(SaveWindowWui* w)
    {
        nuvo::core::ActionEvent e;
        // The event carries the button's own source and the any-file action command, the same pair
        // the window's action handler checks for a press of that button.
        e.source = w->anyButton->model.source;
        e.command[0] = SaveWindowWui::kActionAnyFile;
        w->onAction(e);
        pump();
    }
    SaveConfirmWindowWui* findConfirm() const
    {
        // Only the root's direct children are searched, and only an open confirmation window
        // counts; the first one found is returned.
        for (auto* c : root.getChildren())
            if (auto* w = dynamic_cast<SaveConfirmWindowWui*>(c); w && w->isOpen())
                return w;
        return nullptr;
    }
    qel::MessageBoxWuiImpl* findBox() const
    {
        // Searches the root's direct children the same way for an open message box.
        for (auto* c : root.getChildren())
            if (auto* w = dynamic_cast<qel::MessageBoxWuiImpl*>(c); w && w->isOpen())
                return w;
        return nullptr;
    }

    // Members are built in order: dir comes before rig, which is given the folder's path and
    // registers vars under "Vars", so vars.value is saved with each context and set again by a
    // load.
    testsupport::TempDir dir;
    testsupport::ProbeHolder vars;
    testsupport::ContextRig rig {dir.path().string(), {{"Vars", &vars}}};
    qel::PauseState pause;
    // Boxes are created on the test's root.
    qel::MessageBoxFactoryWui boxes {&root};
    qel::UserCmdManager manager;
    // The method that the default commands follow.
    int32_t method = qel::kSaveLoadQuick;
    boost::shared_ptr<qel::UserCmdSaveWui> save;
    boost::shared_ptr<qel::UserCmdLoadWui> load;
    boost::shared_ptr<qel::UserCmdQuickSaveWui> quickSave;
    boost::shared_ptr<qel::UserCmdQuickLoadWui> quickLoad;
    boost::shared_ptr<qel::UserCmdDefaultSave> defaultSave;
    boost::shared_ptr<qel::UserCmdDefaultLoad> defaultLoad;
};

TEST_F(SaveWindowTest, TheElementTreeHasItsIdsClassesAndTexts)
{
    // Each pass builds one window on the stack and closes it, so the save and load kinds never
    // share a root at once.
    for (bool saveKind : {true, false}) {
        SCOPED_TRACE(saveKind);
        SaveWindowWui w(&root, saveKind, "quick.kzd", rig.proxy.get(), &boxes);
        // The save and load kinds differ in id but share the class name, so one style rule can
        // match both.
        EXPECT_EQ(w.getId(), saveKind ? "save-window" : "load-window");
        EXPECT_EQ(w.getClassName(), "save-window");
        EXPECT_EQ(w.header->getId(), "header");
        EXPECT_EQ(w.caption->getId(), "caption");
        EXPECT_EQ(w.caption->text, saveKind ? "Save" : "Load");
        EXPECT_EQ(w.pageSelector->getId(), "page-selector");
        // Eight page buttons whose ids run page00 to page07 and whose texts run 1 to 8.
        ASSERT_EQ(w.pageGroup.getButtonCount(), 8);
        for (int32_t p = 0; p < 8; ++p) {
            char id[24];
            std::snprintf(id, sizeof id, "page%02d", p);
            EXPECT_EQ(w.pageGroup.getButton(p)->getId(), id);
            EXPECT_EQ(w.pageGroup.getButton(p)->getClassName(), "page-button");
            EXPECT_EQ(w.pageGroup.getButton(p)->getText(), std::to_string(p + 1));
            EXPECT_EQ(w.pageGroup.getButton(p)->getParent(), w.pageSelector);
        }
        for (int32_t i = 0; i < 8; ++i) {
            char id[24];
            std::snprintf(id, sizeof id, "slot%02d", i);
            qel::SaveSlotButton* b = w.slotButtons[static_cast<size_t>(i)];
            EXPECT_EQ(b->getId(), id);
            EXPECT_EQ(b->getClassName(), "slot-button");
            EXPECT_EQ(b->getParent(), w.body);
            // Each slot's action command is 3 plus its index, so slot00 sends 3 and slot07 sends
            // 10.
            EXPECT_EQ(b->model.actionCommand[0], 3 + i);
            EXPECT_EQ(b->slotBody->getClassName(), "slot-body");
            EXPECT_EQ(b->thumbnail->getClassName(), "slot-thumbnail");
            EXPECT_EQ(b->chapter->getClassName(), "slot-chapter");
            EXPECT_EQ(b->date->getClassName(), "slot-date");
            EXPECT_EQ(b->comment->getClassName(), "slot-comment");
        }
        ASSERT_NE(w.quickButton, nullptr);
        EXPECT_EQ(w.quickButton->getId(), "quick-button");
        EXPECT_EQ(w.quickButton->getText(), "Quick");
        EXPECT_EQ(w.anyButton->getId(), "any-button");
        EXPECT_EQ(w.anyButton->getText(), "Any file");
        EXPECT_EQ(w.closeButton->getId(), "close-button");
        EXPECT_EQ(w.closeButton->getText(), "Close");
        // Nothing is saved: the load window says so in its footer too.
        EXPECT_EQ(w.footer->getChildCount(), saveKind ? 3u : 4u);
        w.close();
        pump();
    }
    // An empty quick-file name builds no quick button, and the footer drops to two children.
    SaveWindowWui bare(&root, true, "", rig.proxy.get(), &boxes);
    EXPECT_EQ(bare.quickButton, nullptr);
    EXPECT_EQ(bare.footer->getChildCount(), 2u);
    bare.close();
}

TEST_F(SaveWindowTest, SlotsShowTheirSummariesOrNoData)
{
    // Only slot 1 holds a save; slots 0, 2 and 7 are checked as empty.
    saveSlot(1, "Chapter one", "before the bridge");
    for (bool saveKind : {true, false}) {
        SCOPED_TRACE(saveKind);
        SaveWindowWui w(&root, saveKind, "quick.kzd", rig.proxy.get(), &boxes);
        EXPECT_EQ(w.getPage(), 0);
        qel::SaveSlotButton* saved = w.slotButtons[1];
        EXPECT_TRUE(saved->isEnabled());
        EXPECT_TRUE(saved->slotBody->isVisible());
        // A saved slot shows its summary in the body and has no text of its own.
        EXPECT_EQ(saved->getText(), "");
        EXPECT_EQ(saved->chapter->text, "Chapter one");
        EXPECT_EQ(saved->comment->text, "before the bridge");
        // The date prints in the 19-character form "YYYY/MM/DD hh:mm:ss".
        EXPECT_EQ(saved->date->text.size(), 19u);
        EXPECT_NE(saved->date->text, qel::kNoSummaryDate);
        // An empty slot tells its number, counted from 1, and that it is empty.
        for (size_t i : {0u, 2u, 7u}) {
            qel::SaveSlotButton* empty = w.slotButtons[i];
            // Index 7 on the first page shows "08  NO DATA", with two spaces before the word.
            EXPECT_EQ(empty->getText(), "0" + std::to_string(i + 1) + "  NO DATA") << i;
            EXPECT_FALSE(empty->slotBody->isVisible()) << i;
            EXPECT_EQ(empty->isEnabled(), saveKind) << i;
        }
        // No quick file: only the load window's quick button is disabled.
        EXPECT_EQ(w.quickButton->isEnabled(), saveKind);
        EXPECT_EQ(w.noSavesText, nullptr) << "there is a saved game";
        w.close();
        pump();
    }
    // Once the quick file exists, the load window's quick button is enabled.
    ASSERT_TRUE(rig.proxy->saveWithComment(path("quick.kzd"), ""));
    SaveWindowWui w(&root, false, "quick.kzd", rig.proxy.get(), &boxes);
    EXPECT_TRUE(w.quickButton->isEnabled());
    w.close();
}

// Files that are there but cannot be loaded: each shows its own text in a
// slot (disabled in the load window), and the quick load says which it is.
class UnusableSaveTest : public SaveWindowTest {
protected:
    // One unusable file: its bytes, the text its slot shows, and the text of the quick load's box.
    struct Kind {
        const char* what;
        std::string bytes;
        const char* slotText;
        const char* quickLoadText;
    };
    std::vector<Kind> kinds()
    {
        // Every kind is made from a good save of slot 1, read back from save01.kzd.
        saveSlot(1, "Chapter one", "before the bridge");
        const std::string good = testsupport::readFile(dir / "save01.kzd");
        // The game header without its terminating null is cut off, so a header with another
        // scenario or version can be put in front of the same body.
        const std::string rest = good.substr(sizeof testsupport::kGameHeader - 1);
        std::string flipped = good;
        // Flipping bit 0x10 of the third byte before the digest block changes the body but keeps
        // the file's length.
        flipped[good.size() - qel::kContextDigestBlockSize - 3] ^= 0x10;
        // Cut inside the body: no digest block is left, and no read-through
        // found the body whole.
        const std::string cut = good.substr(0, good.size() - qel::kContextDigestBlockSize - 2);
        // Five kinds: three count as damaged, one as another scenario, one as another version.
        return {
            {"not a save file", "not a save file", "DAMAGED DATA", "The quick saved data is damaged."},
            {"a flipped body byte", flipped, "DAMAGED DATA", "The quick saved data is damaged."},
            {"cut inside the body", cut, "DAMAGED DATA", "The quick saved data is damaged."},
            {"another scenario", "QEL5 GAME CONTEXT FILE:Other:1.0" + rest, "DATA OF ANOTHER SCENARIO",
             "The quick saved data belongs to another scenario."},
            {"another version", "QEL5 GAME CONTEXT FILE:Rig:1.1" + rest, "DATA OF ANOTHER VERSION",
             "The quick saved data was saved by another version."},
        };
    }
};

TEST_F(UnusableSaveTest, EachShowsItsOwnTextInSlotsAndQuickLoad)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.what);
        // Each kind is written as save02.kzd, the third slot, so the window shows it as "03".
        testsupport::writeFile(dir / "save02.kzd", k.bytes);
        for (bool saveKind : {true, false}) {
            SaveWindowWui w(&root, saveKind, "quick.kzd", rig.proxy.get(), &boxes);
            EXPECT_EQ(w.slotButtons[2]->getText(), std::string("03  ") + k.slotText);
            EXPECT_FALSE(w.slotButtons[2]->slotBody->isVisible());
            EXPECT_EQ(w.slotButtons[2]->isEnabled(), saveKind);
            EXPECT_EQ(w.slotButtons[3]->getText(), "04  NO DATA");
            // The good save in slot 1 is unaffected by its broken neighbour.
            EXPECT_EQ(w.slotButtons[1]->chapter->text, "Chapter one");
            w.close();
            pump();
        }
        testsupport::writeFile(dir / "quick.kzd", k.bytes);
        // The same bytes as the quick file make QuickLoad show its box and never a confirmation.
        EXPECT_TRUE(manager.execute("QuickLoad"));
        pump();
        EXPECT_EQ(boxText(quickLoad->getMessageBox()), k.quickLoadText);
        EXPECT_EQ(findConfirm(), nullptr);
        answerBox(quickLoad->getMessageBox());
        EXPECT_FALSE(quickLoad->isRunning());
        // Answering the box ends the command and releases its pause.
        EXPECT_EQ(pause.getPauseCount(), 0);
        SaveWindowWui load(&root, false, "quick.kzd", rig.proxy.get(), &boxes);
        // An unusable quick file does not enable the load window's quick button.
        EXPECT_FALSE(load.quickButton->isEnabled());
        load.close();
        pump();
    }
}

TEST_F(UnusableSaveTest, OverwritingSuchASlotAsksFirst)
{
    const std::vector<Kind> all = kinds();
    for (const Kind& k : all) {
        SCOPED_TRACE(k.what);
        testsupport::writeFile(dir / "save02.kzd", k.bytes);
        SaveWindowWui* w = openWindow(*save);
        ASSERT_NE(w, nullptr);
        // No: nothing is written, and the window is idle again.
        clickOn(w->slotButtons[2]);
        pump();
        // Clicking the slot asks first; no confirmation window is open while the question is
        // shown.
        ASSERT_EQ(w->getState(), SaveWindowWui::AskingOverwrite);
        EXPECT_EQ(w->getConfirmWindow(), nullptr);
        auto* box = dynamic_cast<qel::MessageBoxWui*>(w->getOverwriteBox());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getWindow()->messageLabel->text,
                  std::string(k.slotText) + "\nThis file holds data that cannot be loaded. Overwrite it?");
        clickOn(box->getWindow()->noButton);
        pump();
        EXPECT_EQ(w->getState(), SaveWindowWui::Idle);
        // After No the file's bytes are exactly what the test wrote.
        EXPECT_EQ(testsupport::readFile(dir / "save02.kzd"), k.bytes);
        // Yes: the save's own confirmation, then the save.
        clickOn(w->slotButtons[2]);
        pump();
        box = dynamic_cast<qel::MessageBoxWui*>(w->getOverwriteBox());
        ASSERT_NE(box, nullptr);
        clickOn(box->getWindow()->yesButton);
        pump();
        ASSERT_NE(w->getConfirmWindow(), nullptr);
        // Enter confirms the save, which replaces the file with a good context.
        tap(VK_RETURN);
        pump();
        EXPECT_EQ(w->getState(), SaveWindowWui::Idle);
        EXPECT_EQ(rig.manager->checkContextFile(path("save02.kzd")), qel::ContextFileState::kGood);
        // The slot now shows a summary, so its own text is empty again.
        EXPECT_EQ(w->slotButtons[2]->getText(), "");
        // A good save is overwritten without the question.
        clickOn(w->slotButtons[1]);
        pump();
        EXPECT_EQ(w->getOverwriteBox(), nullptr);
        EXPECT_NE(w->getConfirmWindow(), nullptr);
        tap(VK_ESCAPE);
        pump();
        clickOn(w->closeButton);
        pump();
        // The close button closes the window and the command lets go of it.
        EXPECT_EQ(save->getWindow(), nullptr);
    }
    // Every pass ends by closing the window, so no pause is left at the end.
    EXPECT_EQ(pause.getPauseCount(), 0);
}

// The quick-save command (the F5 key, and "DefaultSave" set to the quick
// file) asks the question of the save window's quick button before it
// replaces such a quick-save file: No keeps it and ends the command, Yes goes
// on to the confirmation and the save.
TEST_F(UnusableSaveTest, TheQuickSaveCommandAsksAsTheQuickButtonDoes)
{
    const std::vector<Kind> all = kinds();
    for (const Kind& k : all) {
        SCOPED_TRACE(k.what);
        testsupport::writeFile(dir / "quick.kzd", k.bytes);
        SaveWindowWui* w = openWindow(*save);
        ASSERT_NE(w, nullptr);
        // The quick button's question is recorded with No as its answer, to compare against what
        // the commands ask.
        clickOn(w->quickButton);
        pump();
        const std::string buttonAsks = boxText(w->getOverwriteBox());
        clickOn(dynamic_cast<qel::MessageBoxWui*>(w->getOverwriteBox())->getWindow()->noButton);
        pump();
        clickOn(w->closeButton);
        pump();

        for (const char* command : {"QuickSave", "DefaultSave"}) {
            SCOPED_TRACE(command);
            EXPECT_TRUE(manager.execute(command));
            pump();
            // The command pauses the game before it asks, and the question replaces the
            // confirmation until it is answered.
            ASSERT_EQ(quickSave->getState(), qel::UserCmdQuickSaveWui::AskingOverwrite);
            EXPECT_EQ(quickSave->getConfirmWindow(), nullptr);
            EXPECT_EQ(boxText(quickSave->getOverwriteBox()), buttonAsks);
            EXPECT_EQ(buttonAsks, std::string(k.slotText) +
                                      "\nThis file holds data that cannot be loaded. Overwrite it?");
            EXPECT_EQ(pause.getPauseCount(), 1);
            auto* box = dynamic_cast<qel::MessageBoxWui*>(quickSave->getOverwriteBox());
            ASSERT_NE(box, nullptr);
            clickOn(box->getWindow()->noButton);
            pump();
            EXPECT_FALSE(quickSave->isRunning());
            EXPECT_EQ(quickSave->getState(), qel::UserCmdQuickSaveWui::Idle);
            // No ends the command, releases the pause and keeps the file unchanged.
            EXPECT_EQ(pause.getPauseCount(), 0);
            EXPECT_EQ(findConfirm(), nullptr);
            EXPECT_EQ(testsupport::readFile(dir / "quick.kzd"), k.bytes);
        }

        // A changed variable and a new snapshot give the following save new contents.
        vars.value = 17;
        rig.manager->takeSnapshot();
        EXPECT_TRUE(manager.execute("QuickSave"));
        pump();
        auto* box = dynamic_cast<qel::MessageBoxWui*>(quickSave->getOverwriteBox());
        ASSERT_NE(box, nullptr);
        clickOn(box->getWindow()->yesButton);
        pump();
        ASSERT_NE(quickSave->getConfirmWindow(), nullptr);
        EXPECT_EQ(testsupport::readFile(dir / "quick.kzd"), k.bytes) << "nothing written before the confirmation";
        tap(VK_RETURN);
        pump();
        EXPECT_FALSE(quickSave->isRunning());
        EXPECT_EQ(pause.getPauseCount(), 0);
        // Enter after Yes writes a good quick file.
        EXPECT_EQ(rig.manager->checkContextFile(path("quick.kzd")), qel::ContextFileState::kGood);
        // A good quick save is replaced without the question.
        EXPECT_TRUE(manager.execute("QuickSave"));
        pump();
        // The file is now good, so the next quick save opens the confirmation straight away.
        EXPECT_EQ(quickSave->getOverwriteBox(), nullptr);
        EXPECT_NE(quickSave->getConfirmWindow(), nullptr);
        tap(VK_ESCAPE);
        pump();
        EXPECT_FALSE(quickSave->isRunning());
    }
    EXPECT_EQ(pause.getPauseCount(), 0);
}

TEST_F(SaveWindowTest, SavingToASlotRefreshesItAndChoosesTheFirstPageLater)
{
    // Opening the save window pauses the game once.
    SaveWindowWui* w = openWindow(*save);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pause.getPauseCount(), 1);
    EXPECT_EQ(w->getPage(), 0);
    w->pageGroup.setSelectedIndex(2);
    pump();
    ASSERT_EQ(w->getPage(), 2);
    // The fourth slot of page 2 is file slot 2 x 8 + 3 = 19.
    clickOn(w->slotButtons[3]);
    pump();
    SaveConfirmWindowWui* c = w->getConfirmWindow();
    ASSERT_NE(c, nullptr);
    // File slot 19 is the twentieth slot: the player counts from 1.
    EXPECT_EQ(c->caption->text, "Save : 20");
    EXPECT_EQ(w->getState(), SaveWindowWui::Confirming);
    // While the confirmation is open the window takes no mouse input.
    EXPECT_FALSE(w->mouseEnabled);
    c->commentEdit->setText("at the gate");
    clickOn(c->okButton);
    pump();
    EXPECT_TRUE(std::filesystem::exists(dir / "save19.kzd"));
    EXPECT_EQ(w->getState(), SaveWindowWui::Idle);
    EXPECT_EQ(w->getConfirmWindow(), nullptr);
    EXPECT_TRUE(w->isOpen());
    // A successful save leaves the window open on the same page, and the save command keeps
    // running.
    EXPECT_EQ(w->getPage(), 2);
    EXPECT_EQ(w->slotButtons[3]->comment->text, "at the gate");
    EXPECT_TRUE(w->slotButtons[3]->slotBody->isVisible());
    // A slot save records its file slot as the latest one.
    EXPECT_EQ(qel::getLatestSlotId(), 19);
    EXPECT_TRUE(save->isRunning());
    const auto summary = rig.manager->readSlotSummary(19, nullptr);
    ASSERT_TRUE(summary);
    std::vector<std::string> names;
    for (const auto& item : *summary)
        names.push_back(item.first);
    // The summary items are stored in this order.
    EXPECT_EQ(names, (std::vector<std::string> {"date", "chapter", "comment", "thumbnail"}));

    // Escape on the idle window closes it, ends the command and releases the pause.
    tap(VK_ESCAPE);
    pump();
    EXPECT_EQ(save->getWindow(), nullptr);
    EXPECT_FALSE(save->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);

    // The window opens on the page of the latest slot: 42 / 8 = 5, the sixth page.
    qel::setLatestSlotId(42);
    w = openWindow(*save);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getPage(), 5);
    EXPECT_EQ(w->pageGroup.getSelectedIndex(), 5);
}

TEST_F(SaveWindowTest, QuickAndChosenFilesLeaveTheLatestSlot)
{
    qel::setLatestSlotId(7);
    SaveWindowWui* w = openWindow(*save);
    ASSERT_NE(w, nullptr);
    clickOn(w->quickButton);
    pump();
    ASSERT_NE(w->getConfirmWindow(), nullptr);
    EXPECT_EQ(w->getConfirmWindow()->caption->text, "Quick Save");
    tap(VK_RETURN);
    pump();
    EXPECT_TRUE(std::filesystem::exists(dir / "quick.kzd"));
    // A quick save does not change the latest slot.
    EXPECT_EQ(qel::getLatestSlotId(), 7);

    compat::testing::queueFileDialogAnswer((dir / "mine.kzd").string());
    pressAnyFile(w);
    pump();
    auto dialogs = compat::testing::takeFileDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].title, "Save Game Data");
    // The filter holds several null-separated parts; only the text before the first null is
    // compared.
    EXPECT_EQ(dialogs[0].filter.substr(0, dialogs[0].filter.find('\0')), "Saved game data file(*.kzd)");
    EXPECT_EQ(dialogs[0].defaultExtension, "kzd");
    // The dialog starts at default.kzd in the save folder.
    EXPECT_EQ(std::filesystem::path(dialogs[0].initialFile), dir / "default.kzd");
    ASSERT_NE(w->getConfirmWindow(), nullptr);
    // A file picked in the dialog opens the same confirmation, with its own caption.
    EXPECT_EQ(w->getConfirmWindow()->caption->text, "Save : File user selected");
    tap(VK_RETURN);
    pump();
    EXPECT_TRUE(std::filesystem::exists(dir / "mine.kzd"));
    // A save to a chosen file does not change the latest slot either.
    EXPECT_EQ(qel::getLatestSlotId(), 7);

    // A cancelled dialog does nothing.
    pressAnyFile(w);
    pump();
    // No answer is queued now, so the dialog is cancelled; it is still recorded once.
    EXPECT_EQ(compat::testing::takeFileDialogs().size(), 1u);
    EXPECT_EQ(w->getConfirmWindow(), nullptr);
    EXPECT_EQ(w->getState(), SaveWindowWui::Idle);
}

// A load window that finds nothing to load says so; a save window never does,
// and a quick save alone is something to load.
TEST_F(SaveWindowTest, ALoadWindowWithoutSavesSaysSo)
{
    for (bool saveKind : {true, false}) {
        // The noSavesText label exists only when it is shown; otherwise the pointer is null.
        SaveWindowWui w(&root, saveKind, "quick.kzd", rig.proxy.get(), &boxes);
        if (saveKind) {
            EXPECT_EQ(w.noSavesText, nullptr);
        } else {
            ASSERT_NE(w.noSavesText, nullptr);
            EXPECT_TRUE(w.noSavesText->isVisible());
            EXPECT_EQ(w.noSavesText->getParent(), w.footer);
            EXPECT_EQ(w.noSavesText->text, "There is no saved game.");
        }
        w.close();
        pump();
    }
    // A quick file alone is enough for the load window to leave out the label.
    ASSERT_TRUE(rig.proxy->saveWithComment(path("quick.kzd"), ""));
    SaveWindowWui w(&root, false, "quick.kzd", rig.proxy.get(), &boxes);
    EXPECT_EQ(w.noSavesText, nullptr);
    w.close();
}

TEST_F(SaveWindowTest, ALoadClosesTheWindowAndEndsTheCommand)
{
    // The slot is saved with the variable at 11, then the variable is set to 0, so only a load can
    // bring the 11 back.
    vars.value = 11;
    saveSlot(3, "Three", "");
    vars.value = 0;
    // 30 / 8 puts the window on page 3, so page 0 is selected to reach slots 0 and 3.
    qel::setLatestSlotId(30);
    SaveWindowWui* w = openWindow(*load);
    ASSERT_NE(w, nullptr);
    w->pageGroup.setSelectedIndex(0);
    pump();
    // Slot 0 is empty and so disabled in the load window.
    EXPECT_FALSE(w->slotButtons[0]->isEnabled());
    clickOn(w->slotButtons[0]);
    pump();
    EXPECT_EQ(w->getConfirmWindow(), nullptr) << "a disabled slot opens nothing";
    clickOn(w->slotButtons[3]);
    pump();
    SaveConfirmWindowWui* c = w->getConfirmWindow();
    ASSERT_NE(c, nullptr);
    // Load captions number the slot from 1 with two digits: slot 3 shows "04".
    EXPECT_EQ(c->caption->text, "Load : 04");
    EXPECT_EQ(c->chapter->text, "Three");
    EXPECT_NE(c->date->text, qel::kNoSummaryDate);
    clickOn(c->okButton);
    pump();
    // Confirming restores the saved value, closes the window and ends the command.
    EXPECT_EQ(vars.value, 11);
    EXPECT_EQ(load->getWindow(), nullptr);
    EXPECT_FALSE(load->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);
    // A load does not change the latest slot.
    EXPECT_EQ(qel::getLatestSlotId(), 30);
}

TEST_F(SaveWindowTest, AFailedSaveShowsABoxAndTheWindowWaitsForIt)
{
    SaveWindowWui* w = openWindow(*save);
    ASSERT_NE(w, nullptr);
    clickOn(w->slotButtons[0]);
    pump();
    ASSERT_NE(w->getConfirmWindow(), nullptr);
    // A folder named like the slot file makes the write fail.
    std::filesystem::create_directory(dir / "save00.kzd"); // cannot be written over
    tap(VK_RETURN);
    pump();
    EXPECT_EQ(w->getState(), SaveWindowWui::FailureShown);
    EXPECT_EQ(boxText(w->getFailureBox()).rfind("Failed to save game.\n", 0), 0u);
    // A failed save leaves the latest slot as it was.
    EXPECT_EQ(qel::getLatestSlotId(), -1);
    // The window takes no input now: the close button, and a right press or
    // Escape reaching the window itself, do nothing.
    clickOn(w->closeButton);
    pump();
    nuvo::imagecompo::RoutedEventArgs args(nuvo::imagecompo::RoutedMouseEvent {});
    w->onMouseRButtonDown(args);
    // Unhandled means the right press was ignored, not taken as a request to close.
    EXPECT_FALSE(args.handled);
    nuvo::imagecompo::KeyEvent escape {};
    escape.kind = nuvo::imagecompo::kKeyDown;
    escape.code = VK_ESCAPE;
    w->onKeyDown(escape);
    pump();
    EXPECT_TRUE(w->isOpen());
    EXPECT_EQ(w->getState(), SaveWindowWui::FailureShown);
    answerBox(w->getFailureBox());
    // Answering the box returns the window to Idle and turns mouse input back on.
    EXPECT_EQ(w->getState(), SaveWindowWui::Idle);
    EXPECT_EQ(w->getFailureBox(), nullptr);
    EXPECT_TRUE(w->mouseEnabled);
    // A right press inside the idle window closes it.
    rightPress(centreOf(w->caption).x, centreOf(w->caption).y);
    EXPECT_EQ(save->getWindow(), nullptr);
    EXPECT_EQ(pause.getPauseCount(), 0);
}

TEST_F(SaveWindowTest, ThePointerHoversOnlyEnabledSlots)
{
    // Slots 1 and 2 hold saves; slot 0 stays empty.
    saveSlot(1, "One", "");
    saveSlot(2, "Two", "");
    SaveWindowWui* w = openWindow(*load);
    ASSERT_NE(w, nullptr);
    // Nothing is hovered until the pointer moves over a slot.
    EXPECT_EQ(w->getHoveredSlot(), -1);
    move(centreOf(w->slotButtons[1]).x, centreOf(w->slotButtons[1]).y);
    pump();
    EXPECT_EQ(w->getHoveredSlot(), 1);
    move(centreOf(w->slotButtons[2]).x, centreOf(w->slotButtons[2]).y);
    pump();
    EXPECT_EQ(w->getHoveredSlot(), 2);
    // Hovering one slot takes the hover off the slot hovered before.
    EXPECT_FALSE(w->slotButtons[1]->model.hovered);
    // Slot 0 is empty and so disabled in the load window: leaving slot 2 for
    // it hovers nothing.
    move(centreOf(w->slotButtons[0]).x, centreOf(w->slotButtons[0]).y);
    pump();
    EXPECT_EQ(w->getHoveredSlot(), -1);
}

TEST_F(SaveWindowTest, TheCloseButtonAndARightPressCloseTheIdleWindow)
{
    // Both ways of closing must end the command and release its pause.
    for (int how : {0, 1}) {
        SCOPED_TRACE(how);
        SaveWindowWui* w = openWindow(*load);
        ASSERT_NE(w, nullptr);
        if (how == 0)
            clickOn(w->closeButton);
        else
            rightPress(centreOf(w).x, centreOf(w).y);
        pump();
        EXPECT_EQ(load->getWindow(), nullptr);
        EXPECT_FALSE(load->isRunning());
        EXPECT_EQ(pause.getPauseCount(), 0);
    }
}

TEST_F(SaveWindowTest, ConfirmationKeysAndPressesDecide)
{
    struct Case {
        const char* what;
        int input; // 0 Enter, 1 Escape, 2 right press outside, 3 cancel button
        bool confirmed;
    };
    const Case cases[] = {{"Enter", 0, true}, {"Escape", 1, false}, {"right press", 2, false}, {"cancel", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each window is made with new and freed with release after it has closed.
        auto* w = new SaveConfirmWindowWui(&root, false);
        EXPECT_EQ(w->getId(), "load-confirm-window");
        EXPECT_EQ(w->getClassName(), "save-confirm-window");
        w->open(true);
        pump();
        // Each case sends one input and checks that the window closes, confirmed only by Enter.
        if (c.input == 0)
            tap(VK_RETURN);
        else if (c.input == 1)
            tap(VK_ESCAPE);
        else if (c.input == 2)
            rightPress(2, 2);
        else
            clickOn(w->cancelButton);
        pump();
        EXPECT_FALSE(w->isOpen());
        EXPECT_EQ(w->isConfirmed(), c.confirmed);
        w->release();
    }
}

TEST_F(SaveWindowTest, TheSaveConfirmationRunsAClockAndLimitsTheComment)
{
    // The current summary is filled from the rig's manager, so it carries this chapter.
    rig.chapter.setText("Now");
    auto* w = new SaveConfirmWindowWui(&root, true);
    EXPECT_EQ(w->getId(), "save-confirm-window");
    ASSERT_TRUE(qel::fillFromCurrentSummary(*w, *rig.manager));
    EXPECT_EQ(w->chapter->text, "Now");
    w->open(true);
    pump();
    // The clock ticks every 200 ms: after 199 ms the date is untouched, and at 200 ms it shows the
    // time again.
    w->date->setText("stale");
    advance(199);
    EXPECT_EQ(w->date->text, "stale");
    advance(1);
    EXPECT_EQ(w->date->text.size(), 19u);
    w->date->setText("stale");
    advance(200);
    EXPECT_NE(w->date->text, "stale");

    // 20 single-byte and 6 double-byte characters: 24 characters are kept.
    const std::string ascii(20, 'a');
    const std::string kana = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9";
    qel::ContextSummary summary {{"comment", std::make_shared<qel::ContextSummaryString>(ascii + kana)}};
    w->fill(summary);
    EXPECT_EQ(w->getCommentText(), ascii + kana.substr(0, 8));
    // The edit's limit is 24 characters.
    EXPECT_EQ(w->commentEdit->getMaxLength(), 24);
    w->close();
    pump();
    w->release();

    // The load kind shows the stored date and comment whole, and no clock.
    auto* l = new SaveConfirmWindowWui(&root, false);
    qel::ContextSummary stored {{"comment", std::make_shared<qel::ContextSummaryString>(ascii + kana)}};
    l->fill(stored);
    EXPECT_EQ(l->getCommentText(), ascii + kana);
    // With no date item the load kind shows the dashed text.
    EXPECT_EQ(l->date->text, qel::kNoSummaryDate);
    l->open(true);
    advance(400);
    // No clock runs in the load kind, so the dashes stay after 400 ms.
    EXPECT_EQ(l->date->text, qel::kNoSummaryDate);
    l->close();
    pump();
    l->release();
}

TEST_F(SaveWindowTest, QuickLoadWithoutAFileSaysSoAndKeepsThePauseUntilTheBoxCloses)
{
    EXPECT_TRUE(manager.execute("QuickLoad"));
    pump();
    // Without a quick file no confirmation opens, only this box.
    EXPECT_EQ(boxText(quickLoad->getMessageBox()), "There are no quick saved data.");
    EXPECT_EQ(findConfirm(), nullptr);
    // The game (and a movie playing in it) stays paused under the box.
    EXPECT_TRUE(quickLoad->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 1);
    // Asked again meanwhile: nothing new.
    EXPECT_FALSE(manager.execute("QuickLoad"));
    pump();
    EXPECT_EQ(pause.getPauseCount(), 1);
    answerBox(quickLoad->getMessageBox());
    // Answering the box ends the command and releases the pause.
    EXPECT_FALSE(quickLoad->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);
}

TEST_F(SaveWindowTest, QuickSaveThenQuickLoadThroughTheirConfirmations)
{
    // The variable at 5 goes into the snapshot that the quick save writes.
    vars.value = 5;
    rig.manager->takeSnapshot();
    EXPECT_TRUE(manager.execute("QuickSave"));
    pump();
    ASSERT_NE(quickSave->getConfirmWindow(), nullptr);
    EXPECT_EQ(quickSave->getConfirmWindow()->caption->text, "Quick Save Confirmation");
    // Cancelled: nothing written.
    tap(VK_ESCAPE);
    pump();
    EXPECT_FALSE(quickSave->isRunning());
    // Escape on the confirmation writes nothing and ends the command.
    EXPECT_FALSE(std::filesystem::exists(dir / "quick.kzd"));
    EXPECT_EQ(pause.getPauseCount(), 0);

    EXPECT_TRUE(manager.execute("QuickSave"));
    pump();
    tap(VK_RETURN);
    pump();
    EXPECT_TRUE(std::filesystem::exists(dir / "quick.kzd"));
    EXPECT_FALSE(quickSave->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);

    // The variable is reset, so a load that works shows 5 again.
    vars.value = 0;
    EXPECT_TRUE(manager.execute("QuickLoad"));
    pump();
    ASSERT_NE(quickLoad->getConfirmWindow(), nullptr);
    EXPECT_EQ(quickLoad->getConfirmWindow()->caption->text, "Quick Load Confirmation");
    // The quick load pauses the game while its confirmation is open.
    EXPECT_EQ(pause.getPauseCount(), 1);
    tap(VK_ESCAPE);
    pump();
    // Escape keeps the current state; Enter on a second run loads the saved 5.
    EXPECT_EQ(vars.value, 0);
    EXPECT_FALSE(quickLoad->isRunning());
    EXPECT_TRUE(manager.execute("QuickLoad"));
    pump();
    tap(VK_RETURN);
    pump();
    EXPECT_EQ(vars.value, 5);
    EXPECT_FALSE(quickLoad->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);
}

TEST_F(SaveWindowTest, AFailedQuickSaveKeepsThePauseUntilItsBoxCloses)
{
    EXPECT_TRUE(manager.execute("QuickSave"));
    pump();
    // Put in the way once the confirmation is open (a folder there before
    // would be asked about first, as a file that cannot be loaded).
    std::filesystem::create_directory(dir / "quick.kzd");
    tap(VK_RETURN);
    pump();
    // After the failure the command keeps running and holds its pause until its box is answered.
    EXPECT_TRUE(quickSave->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 1);
    // The quick save's headline ends in "!", the window's in "."
    EXPECT_EQ(boxText(quickSave->getFailureBox()).rfind("Failed to save game!\n", 0), 0u);
    answerBox(quickSave->getFailureBox());
    EXPECT_FALSE(quickSave->isRunning());
    EXPECT_EQ(pause.getPauseCount(), 0);
}

// The log's warnings while it lives.
class WarningCapture {
public:
    // Keeps each text written to the log in order.
    struct Output : nuvo::util::Output {
        std::vector<std::string> texts;
        void write(const char* text) override { texts.emplace_back(text); }
    };
    // Registered under a fixed name with level 3; the destructor removes the entry it finds by
    // that same name, so the two must match.
    WarningCapture() { nuvo::util::addReportOutput("SaveFailureTest", output, 3); }
    ~WarningCapture()
    {
        auto& outputs = nuvo::util::getReportOutputs();
        // findReportOutput's result is used as an index into the output list.
        outputs.erase(outputs.begin() + static_cast<ptrdiff_t>(nuvo::util::findReportOutput("SaveFailureTest")));
    }
    boost::shared_ptr<Output> output = boost::make_shared<Output>();
};

// A failed save says why and which file, in its box and in the log; the
// program goes on.
TEST_F(SaveWindowTest, FailedSavesNameTheCauseAndTheFile)
{
    struct Case {
        const char* what;
        // Makes the target path fail a write; mendIt undoes it.
        std::function<void(const std::filesystem::path& target)> breakIt;
        std::function<void()> mendIt;
        const char* cause;
    };
    // A write past the file-size limit fails with EFBIG, as the program sees
    // it with SIGXFSZ ignored: a file too large, not a full disk.
    rlimit saved{};
    // The current limits are kept so mendIt can put them back exactly.
    getrlimit(RLIMIT_FSIZE, &saved);
    const Case cases[] = {
        {"a folder in the way", [](const std::filesystem::path& t) { std::filesystem::create_directory(t); },
         [] {}, "There is no permission to write the file."},
        {"the file-size limit",
         [&](const std::filesystem::path&) {
             // SIGXFSZ would end the process by default, so it is ignored while the 64-byte limit
             // stands.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = saved;
             // A 64-byte soft limit fails any longer save; the hard limit is left as it was.
             small.rlim_cur = 64;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         "The file is larger than the system allows."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Leftovers from the previous case are removed, so a folder left there is not asked about
        // as an unloadable file.
        for (const char* file : {"quick.kzd", "save00.kzd"})
            std::filesystem::remove_all(dir / file);
        WarningCapture log;
        EXPECT_TRUE(manager.execute("QuickSave"));
        pump();
        // The target is broken only after the quick save's confirmation is open, so the failure
        // shows up when the file is written.
        c.breakIt(dir / "quick.kzd");
        tap(VK_RETURN);
        pump();
        const std::string quickText = boxText(quickSave->getFailureBox());
        answerBox(quickSave->getFailureBox());

        SaveWindowWui* w = openWindow(*save);
        ASSERT_NE(w, nullptr);
        clickOn(w->slotButtons[0]);
        pump();
        // The quick case is undone and its leftover removed before the slot file is broken the
        // same way while the slot's confirmation is open.
        c.mendIt();
        std::filesystem::remove_all(dir / "quick.kzd");
        c.breakIt(dir / "save00.kzd");
        tap(VK_RETURN);
        pump();
        const std::string slotText = boxText(w->getFailureBox());
        // The break is undone right after the failed write, before the box is answered.
        c.mendIt();
        answerBox(w->getFailureBox());
        w->close();
        pump();

        for (const auto& [text, headline, file] :
             {std::tuple{quickText, "Failed to save game!", "quick.kzd"},
              std::tuple{slotText, "Failed to save game.", "save00.kzd"}}) {
            // Each box text has the headline, the cause and then a bracketed part ending in the
            // file name and "]".
            EXPECT_EQ(text.rfind(std::string(headline) + "\n" + c.cause + "\n[", 0), 0u) << text;
            EXPECT_NE(text.find(std::string(file) + "]"), std::string::npos) << text;
        }
        int logged = 0;
        for (const std::string& line : log.output->texts)
            logged += line.find(c.cause) != std::string::npos && line.find(".kzd") != std::string::npos;
        // One log line per failure names both the cause and a .kzd file, two in all.
        EXPECT_EQ(logged, 2);
        EXPECT_FALSE(quickSave->isRunning());
        EXPECT_EQ(pause.getPauseCount(), 0);
    }
}

TEST(SaveFailureText, EachCauseHasItsOwnWords)
{
    // Success gives an empty text.
    EXPECT_EQ(qel::describeWriteError(ERROR_SUCCESS), "");
    EXPECT_EQ(qel::describeWriteError(ERROR_DISK_FULL), "The disk is full.");
    EXPECT_EQ(qel::describeWriteError(ERROR_FILE_TOO_LARGE), "The file is larger than the system allows.");
    EXPECT_EQ(qel::describeWriteError(ERROR_ACCESS_DENIED), "There is no permission to write the file.");
    EXPECT_EQ(qel::describeWriteError(ERROR_WRITE_PROTECT), "The folder is read-only.");
    // A code without words of its own gets a general text with its number, here 1117.
    EXPECT_EQ(qel::describeWriteError(ERROR_IO_DEVICE), "The file could not be written (error 1117).");
    // A folder of the path that cannot be made because a file has its name.
    EXPECT_EQ(qel::describeWriteError(ERROR_ALREADY_EXISTS), "A file stands where a folder of the path belongs.");
    EXPECT_EQ(qel::describeWriteError(ERROR_FILE_EXISTS), "A file stands where a folder of the path belongs.");
    // A save folder deleted while the game runs, or one that is a file.
    EXPECT_EQ(qel::describeWriteError(ERROR_PATH_NOT_FOUND),
              "A folder of the path is missing, or a file stands in its place.");
    // A full disk and a file-size limit reach the program as causes of their own.
    EXPECT_EQ(compat::errorFromErrno(ENOSPC), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(compat::errorFromErrno(EFBIG), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(compat::errorFromErrno(EROFS), static_cast<DWORD>(ERROR_WRITE_PROTECT));
}

// With the program's catalogue a cause without words of its own names its
// number in each of the catalogue's languages.
TEST(SaveFailureText, TheNumberOfAnUnnamedCauseIsFilledInEveryLanguage)
{
    // The current catalogue is a global, so the old one is kept and set back as soon as the text
    // is made.
    const nuvo::util::MessageCatalog* saved = nuvo::util::getCurrentMessageCatalog();
    ASSERT_TRUE(nuvo::util::loadMessageCatalog("ID_GMO_", "RO2SYS"));
    nuvo::util::selectMessageCatalog("RO2SYS");
    const std::string text = qel::describeWriteError(ERROR_IO_DEVICE);
    nuvo::util::setCurrentMessageCatalog(saved);
    // The number fills the placeholder, leaving no "%u" behind.
    EXPECT_EQ(text.find("%u"), std::string::npos) << text;
    EXPECT_NE(text.find("The file could not be written (error 1117)."), std::string::npos) << text;
    // Different first and last positions of "1117" show that the number appears at least twice.
    EXPECT_NE(text.find("1117"), text.rfind("1117")) << "the number in both languages: " << text;
}

TEST_F(SaveWindowTest, DefaultCommandsFollowTheMethodSetting)
{
    qel::SettingItemDefaultSaveLoadMethod item(&method);
    EXPECT_EQ(item.getKey(), "DefaultSaveLoadMethod");
    EXPECT_EQ(item.getKind(), qel::SettingItem::kChoice);
    EXPECT_STREQ(item.getChoiceText(0), "DefaultSaveLoadMethod:Normal");
    EXPECT_STREQ(item.getChoiceText(1), "DefaultSaveLoadMethod:Quick");
    // Value 1 is the quick method, which method starts with.
    EXPECT_EQ(item.getValue(), 1);

    EXPECT_TRUE(manager.execute("DefaultSave"));
    pump();
    // DefaultSave hands over to the quick save and ends at once itself.
    EXPECT_FALSE(defaultSave->isRunning());
    EXPECT_TRUE(quickSave->isRunning());
    tap(VK_ESCAPE);
    pump();
    EXPECT_FALSE(quickSave->isRunning());

    item.setValue(0);
    // 5 is not a choice: method keeps the 0 set just before.
    item.setValue(5);
    EXPECT_EQ(method, 0);
    EXPECT_EQ(item.getValue(), 0);
    EXPECT_TRUE(manager.execute("DefaultSave"));
    pump();
    // With the normal method DefaultSave opens the save window.
    ASSERT_NE(save->getWindow(), nullptr);
    save->getWindow()->close();
    pump();
    EXPECT_FALSE(save->isRunning());

    // With saving disabled by the script the default command is disabled too;
    // run directly it starts nothing and still ends.
    rig.proxy->getSaveGroup()->setEnabled(false);
    EXPECT_FALSE(defaultSave->isEnabled());
    EXPECT_FALSE(manager.execute("DefaultSave"));
    // running is forced on so the direct call shows that it still ends the command.
    defaultSave->running = true;
    defaultSave->execute();
    EXPECT_FALSE(defaultSave->isRunning());
    EXPECT_EQ(save->getWindow(), nullptr);
    EXPECT_EQ(pause.getPauseCount(), 0);
    method = 7;
    // method 7 is not a choice, so the item reports 0.
    EXPECT_EQ(item.getValue(), 0);
}

} // namespace

namespace {

// Adds saves made through the save window to the corpus of fuzz/context_file.
// Disabled; run as RO2_CORPUS_DIR=fuzz/corpus test_player
// --gtest_also_run_disabled_tests --gtest_filter='*WriteSaveWindowFuzzCorpus*'
TEST_F(SaveWindowTest, DISABLED_WriteSaveWindowFuzzCorpus)
{
    // The corpus folder comes only from RO2_CORPUS_DIR; without it the test fails.
    const char* corpus = std::getenv("RO2_CORPUS_DIR");
    ASSERT_NE(corpus, nullptr);
    const std::filesystem::path out = std::filesystem::absolute(std::filesystem::path(corpus) / "context_file");
    std::filesystem::create_directories(out);
    nuvo::wui::Panel area(nullptr, "", "");
    // A visible 64 x 48 panel is the area that the thumbnail summarizer takes, at 8 x 6.
    area.setRect(nuvo::math::Rect(0, 0, 64, 48));
    area.setVisible(true);
    rig.thumbnail = qel::ContextSummarizerThumbnail(&area, 8, 6);
    rig.chapter.setText("\x91\xe6\x88\xea\x8f\xcd"); // a chapter title in code page 932
    vars.value = 3;
    // A new snapshot is taken after the chapter, thumbnail and variable change, so the save
    // carries them.
    rig.manager->takeSnapshot();
    SaveWindowWui* w = openWindow(*save);
    ASSERT_NE(w, nullptr);
    // The third slot of page 0 is written as save02.kzd, the file copied below.
    clickOn(w->slotButtons[2]);
    pump();
    ASSERT_NE(w->getConfirmWindow(), nullptr);
    w->getConfirmWindow()->commentEdit->setText("\x82\xa0\x82\xa2 twenty-four characters");
    tap(VK_RETURN);
    pump();
    // A file from an earlier run is replaced.
    std::filesystem::copy_file(dir / "save02.kzd", out / "window-slot.kzd",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace
