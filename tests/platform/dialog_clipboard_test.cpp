#include "compat/testing/clipboard.h"
#include "compat/testing/codepage.h"
#include "compat/testing/file_dialog.h"
#include "compat/testing/messagebox.h"
#include "compat/windows.h"
#include "platform/core/Clipboard.h"
#include "platform/core/FileDialog.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using compat::testing::FileDialogRecord;

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        compat::testing::clearFileDialogAnswers();
        compat::testing::takeFileDialogs();
    }
    void TearDown() override { compat::testing::clearFileDialogAnswers(); }

    const std::string description = "Saved game data file(*.kzd)";
    const std::string filter = std::string("Saved game data file(*.kzd)\0*.kzd\0\0", 35);
};

TEST_F(FileDialogTest, OpenDialogRequestAndAnswer)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "save01.kzd", "data");
    const std::string chosen = (dir / "save01.kzd").string();
    compat::testing::queueFileDialogAnswer(chosen);
    EXPECT_EQ(nuvo::core::showOpenFileDialog("Load Game Data", description, "kzd", "default.kzd"), chosen);
    std::vector<FileDialogRecord> records = compat::testing::takeFileDialogs();
    ASSERT_EQ(records.size(), 1u);
    const FileDialogRecord& r = records[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.structSize, sizeof(OPENFILENAMEA));
    EXPECT_EQ(r.owner, nullptr);
    EXPECT_EQ(r.filter, filter);
    EXPECT_EQ(r.filterIndex, 1u);
    EXPECT_EQ(r.maxFile, 260u);
    EXPECT_EQ(r.flags, 0x100Cu);
    EXPECT_EQ(r.defaultExtension, "");
    EXPECT_EQ(r.initialFile, "default.kzd");
    EXPECT_EQ(r.initialDir, "");
    EXPECT_EQ(r.title, "Load Game Data");
}

TEST_F(FileDialogTest, SaveDialogRequestAndDefaultExtension)
{
    testsupport::TempDir dir;
    compat::testing::queueFileDialogAnswer((dir / "slot").string());
    compat::testing::queueFileDialogAnswer((dir / "slot.dat").string());
    EXPECT_EQ(nuvo::core::showSaveFileDialog("Save Game Data", description, "kzd", ""), (dir / "slot.kzd").string());
    EXPECT_EQ(nuvo::core::showSaveFileDialog("Save Game Data", description, "kzd", ""), (dir / "slot.dat").string());
    std::vector<FileDialogRecord> records = compat::testing::takeFileDialogs();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].save);
    EXPECT_EQ(records[0].flags, 0x0Eu);
    EXPECT_EQ(records[0].defaultExtension, "kzd");
    EXPECT_EQ(records[0].filter, filter);
    EXPECT_EQ(records[0].title, "Save Game Data");
}

TEST_F(FileDialogTest, CancelAndFailuresGiveEmpty)
{
    testsupport::TempDir dir;
    compat::testing::ScopedCodePage pin(932);
    // Empty queue and an explicit cancel.
    EXPECT_EQ(nuvo::core::showSaveFileDialog("t", description, "kzd", "x.kzd"), "");
    compat::testing::queueFileDialogAnswer(std::nullopt);
    EXPECT_EQ(nuvo::core::showOpenFileDialog("t", description, "kzd", "x.kzd"), "");
    // The open dialog wants an existing file.
    compat::testing::queueFileDialogAnswer((dir / "missing.kzd").string());
    EXPECT_EQ(nuvo::core::showOpenFileDialog("t", description, "kzd", ""), "");
    // A name outside the code page, and one that does not fit 260 bytes.
    compat::testing::queueFileDialogAnswer((dir / "\xF0\x9F\x98\x80.kzd").string());
    EXPECT_EQ(nuvo::core::showSaveFileDialog("t", description, "kzd", ""), "");
    compat::testing::queueFileDialogAnswer("/" + std::string(255, 'n') + ".kzd");
    EXPECT_EQ(nuvo::core::showSaveFileDialog("t", description, "kzd", ""), "");
    EXPECT_EQ(compat::testing::takeFileDialogs().size(), 5u);
}

TEST_F(FileDialogTest, AnswersComeBackInTheCodePage)
{
    testsupport::TempDir dir;
    compat::testing::ScopedCodePage pin(932);
    testsupport::writeFile(dir / "表.kzd", "data");
    compat::testing::queueFileDialogAnswer((dir / "表.kzd").string());
    EXPECT_EQ(nuvo::core::showOpenFileDialog("t", description, "kzd", ""), dir.path().string() + "/\x95\x5C.kzd");
}

TEST_F(FileDialogTest, LongInitialFileGivesEmptyWithoutADialog)
{
    compat::testing::queueFileDialogAnswer("/tmp/answer.kzd");
    EXPECT_EQ(nuvo::core::showOpenFileDialog("t", description, "kzd", std::string(260, 'f')), "");
    EXPECT_EQ(nuvo::core::showSaveFileDialog("t", description, "kzd", std::string(260, 'f')), "");
    EXPECT_TRUE(compat::testing::takeFileDialogs().empty());
    // 259 bytes still fit.
    EXPECT_EQ(nuvo::core::showSaveFileDialog("t", description, "kzd", std::string(259, 'f')), "/tmp/answer.kzd");
    std::vector<FileDialogRecord> records = compat::testing::takeFileDialogs();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].initialFile, std::string(259, 'f'));
}

// A desktop without a dialog program: the save dialog cannot be shown at
// all, so the file goes to the fallback folder under a name of its own and the
// player is told where; a dialog the player cancels still cancels.
TEST_F(FileDialogTest, SaveDialogThatCannotBeShownWritesToTheFallbackFolder)
{
    testsupport::TempDir programs;
    testsupport::TempDir saves;
    testsupport::ScopedEnv path("PATH", programs.path().string());
    compat::testing::setFileDialogUsesPrograms(true);
    testsupport::ReportCapture reports;

    // Without a fallback folder nothing is chosen, as before.
    nuvo::core::setSaveFileFallbackFolder("");
    EXPECT_EQ(nuvo::core::showSaveFileDialog("Movie", "Movie files(*.avi)", "avi", ""), "");
    EXPECT_TRUE(reports.texts().empty());

    const std::string folder = saves.path().string() + "/";
    nuvo::core::setSaveFileFallbackFolder(folder);
    const std::string first = nuvo::core::showSaveFileDialog("Movie", "Movie files(*.avi)", "avi", "");
    ASSERT_EQ(first.rfind(folder, 0), 0u) << first;
    // The local date and time, then the extension: 20261216-061502.avi.
    const std::string name = first.substr(folder.size());
    ASSERT_EQ(name.size(), 19u) << name;
    for (size_t i = 0; i < 15; ++i)
        EXPECT_TRUE(i == 8 ? name[i] == '-' : std::isdigit(static_cast<unsigned char>(name[i])) != 0) << name;
    EXPECT_EQ(name.substr(15), ".avi");
    ASSERT_EQ(reports.texts().size(), 1u);
    EXPECT_NE(reports.texts()[0].find(first), std::string::npos) << reports.texts()[0];
    // The file is not there yet; once it is, the next answer takes another name.
    EXPECT_FALSE(std::filesystem::exists(first));
    std::ofstream(first) << "movie";
    const std::string second = nuvo::core::showSaveFileDialog("Movie", "Movie files(*.avi)", "avi", "");
    EXPECT_NE(second, first);
    EXPECT_EQ(second.rfind(folder, 0), 0u) << second;
    // The open dialog has no fallback.
    EXPECT_EQ(nuvo::core::showOpenFileDialog("t", description, "kzd", ""), "");

    // A dialog program that runs and is cancelled: nothing is written anywhere.
    const std::filesystem::path zenity = programs.path() / "zenity";
    std::ofstream(zenity) << "#!/bin/sh\nexit 1\n";
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    reports.clear();
    EXPECT_EQ(nuvo::core::showSaveFileDialog("Movie", "Movie files(*.avi)", "avi", ""), "");
    EXPECT_TRUE(reports.texts().empty());

    compat::testing::setFileDialogUsesPrograms(false);
    nuvo::core::setSaveFileFallbackFolder("");
}

// The folder as the program names it (its own separators): the player is
// told the file's place as this system writes it, in a box without a time stamp.
TEST_F(FileDialogTest, TheFallbackFileIsToldWithSlashesAndNoTimeStamp)
{
    testsupport::TempDir programs;
    testsupport::TempDir saves;
    std::filesystem::create_directories(saves.path() / "ro2" / "Demo");
    testsupport::ScopedEnv path("PATH", programs.path().string());
    compat::testing::setFileDialogUsesPrograms(true);
    compat::testing::takeMessageBoxes();

    nuvo::core::setSaveFileFallbackFolder(saves.path().string() + "\\ro2\\Demo\\");
    const std::string chosen = nuvo::core::showSaveFileDialog("Movie", "Movie files(*.avi)", "avi", "");
    ASSERT_FALSE(chosen.empty());
    const std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& text = boxes[0].text;
    EXPECT_EQ(text.rfind("No file dialog can be shown", 0), 0u) << text;
    const std::string shown = (saves.path() / "ro2" / "Demo").string() + "/" + chosen.substr(chosen.size() - 19);
    EXPECT_NE(text.find(shown), std::string::npos) << text;
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;

    compat::testing::setFileDialogUsesPrograms(false);
    nuvo::core::setSaveFileFallbackFolder("");
}

TEST(Clipboard, TextReachesTheSystemClipboardAsUtf8)
{
    compat::testing::ScopedCodePage pin(932);
    nuvo::core::setClipboardText("\x93\xFA\x96\x7B\x8C\xEA"); // 日本語
    EXPECT_EQ(compat::testing::clipboardUtf8(), "日本語");
    nuvo::core::setClipboardText("plain \x95\x5C");
    EXPECT_EQ(compat::testing::clipboardUtf8(), "plain 表");
}

TEST(Clipboard, FailuresFreeTheBlock)
{
    compat::testing::ScopedCodePage pin(932);
    nuvo::core::setClipboardText("before");
    size_t blocks = compat::testing::liveGlobalBlocks();

    compat::testing::setOpenClipboardFails(true);
    nuvo::core::setClipboardText("not set");
    compat::testing::setOpenClipboardFails(false);
    EXPECT_EQ(compat::testing::liveGlobalBlocks(), blocks);
    EXPECT_EQ(compat::testing::clipboardUtf8(), "before");

    // Text that does not convert is refused by SetClipboardData (after the
    // clipboard was emptied): the caller's block is freed, the clipboard's too.
    nuvo::core::setClipboardText("\x81");
    EXPECT_EQ(compat::testing::liveGlobalBlocks(), blocks - 1);
    EXPECT_EQ(compat::testing::clipboardUtf8(), "");

    // A new text replaces the clipboard's block.
    nuvo::core::setClipboardText("after");
    EXPECT_EQ(compat::testing::liveGlobalBlocks(), blocks);
    EXPECT_EQ(compat::testing::clipboardUtf8(), "after");
}

} // namespace
