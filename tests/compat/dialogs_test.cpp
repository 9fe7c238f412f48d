#include "compat/testing/clipboard.h"
#include "compat/testing/codepage.h"
#include "compat/testing/debug_output.h"
#include "compat/testing/file_dialog.h"
#include "compat/testing/messagebox.h"
#include "compat/windows.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

TEST(MessageBox, HeadlessAnswersTheDefaultButtonAndRecords)
{
    compat::testing::takeMessageBoxes();
    struct Case {
        UINT type;
        int answer;
    };
    // Without a queued answer, the default button answers. An MB_DEFBUTTONn beyond the buttons
    // present falls back to the first, as MB_OK | MB_DEFBUTTON3 shows.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OK | MB_DEFBUTTON3, IDOK}, // no third button: the first
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const Case& k : cases)
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", k.type), k.answer) << k.type;
    std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), std::size(cases));
    // The type is recorded as passed: MB_ICONERROR 0x10 | MB_TASKMODAL 0x2000 | MB_SETFOREGROUND
    // 0x10000 | MB_TOPMOST 0x40000 gives 0x52010.
    EXPECT_EQ(boxes[1].type, 0x52010u);
    EXPECT_EQ(boxes[1].text, "text");
    EXPECT_EQ(boxes[1].caption, "caption");
    // Case 4 is MB_YESNO | MB_DEFBUTTON2, so its record holds IDNO.
    EXPECT_EQ(boxes[4].answer, IDNO);
}

TEST(MessageBox, QueuedAnswersComeFirst)
{
    compat::testing::ScopedCodePage pin(932);
    // The queued IDNO serves only the first box; the second falls back to the default IDYES.
    compat::testing::queueMessageBoxAnswer(IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "\x95\x5C", "\x81", MB_YESNO), IDNO); // texts need not convert
    EXPECT_EQ(MessageBoxA(nullptr, "t", nullptr, MB_YESNO), IDYES);
    std::vector<compat::testing::MessageBoxRecord> boxes = compat::testing::takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "\x95\x5C");
    // A null caption is recorded as Error.
    EXPECT_EQ(boxes[1].caption, "Error");
}

TEST(DebugOutput, HookSeesEveryTextWhateverTheSwitch)
{
    std::vector<std::string> seen;
    // The hook receives each string whether output is on or off. The null string reaches neither
    // the hook nor stderr, so only two are seen.
    compat::testing::setDebugStringHook([&](const std::string& t) { seen.push_back(t); });
    compat::setDebugOutputEnabled(false);
    OutputDebugStringA("quiet");
    testing::internal::CaptureStderr();
    compat::setDebugOutputEnabled(true);
    OutputDebugStringA("loud\n");
    compat::setDebugOutputEnabled(false);
    std::string err = testing::internal::GetCapturedStderr();
    OutputDebugStringA(nullptr);
    compat::testing::setDebugStringHook({});
    EXPECT_EQ(seen, (std::vector<std::string>{"quiet", "loud\n"}));
    EXPECT_EQ(err, "loud\n");
}

TEST(GlobalMemory, BlocksLockAndFree)
{
    // Counted relative to blocks other tests may leave alive.
    size_t before = compat::testing::liveGlobalBlocks();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    // GMEM_ZEROINIT zeroes the whole block, checked at its last byte.
    EXPECT_EQ(bytes[15], 0);
    EXPECT_FALSE(GlobalUnlock(block)); // the last lock: FALSE with no error
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(compat::testing::liveGlobalBlocks(), before + 1);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(compat::testing::liveGlobalBlocks(), before);
    int notABlock = 0;
    // A pointer that is no block cannot be locked, and GlobalFree hands it back unchanged; it
    // returns null only on success.
    EXPECT_EQ(GlobalLock(&notABlock), nullptr);
    EXPECT_EQ(GlobalFree(&notABlock), &notABlock);
}

TEST(Clipboard, CallsNeedAnOpenClipboard)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 2);
    std::memcpy(GlobalLock(block), "x", 2);
    GlobalUnlock(block);
    // Every clipboard call fails before OpenClipboard.
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)); // already open
    EXPECT_EQ(SetClipboardData(2, block), nullptr); // only CF_TEXT
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_EQ(GlobalFree(block), block); // the clipboard's now
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(compat::testing::clipboardUtf8(), "x");
}

TEST(FileDialog, ResultOffsetsAndArgumentChecks)
{
    compat::testing::ScopedCodePage pin(932);
    compat::testing::takeFileDialogs();
    char file[260] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "kzd";
    // The UTF-8 answer becomes code page 932 bytes, and .kzd is added since the name has none.
    // "/d/" is bytes 0 to 2, the directory 3 and 4, '/' 5. So the name starts at 6, the dot is at
    // 10 and kzd at 11.
    compat::testing::queueFileDialogAnswer("/d/表/name");
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_STREQ(file, "/d/\x95\x5C/name.kzd");
    EXPECT_EQ(ofn.nFileOffset, 6);
    EXPECT_EQ(ofn.nFileExtension, 11);
    // A missing lpstrFilter is recorded as an empty filter.
    EXPECT_EQ(compat::testing::takeFileDialogs()[0].filter, "");

    // A wrong structure size or a missing buffer fails without a dialog.
    ofn.lStructSize = 88;
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_FALSE(GetOpenFileNameA(nullptr));
    // Calls that fail record no dialog.
    EXPECT_TRUE(compat::testing::takeFileDialogs().empty());
}

// Stand-ins for zenity and kdialog on PATH: each logs its arguments, one a line,
// and answers with a fixed path (or fails).
class DialogProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        // Only scripts in bin_ can be found. An unset PATH is restored as an empty one.
        setenv("PATH", bin_.path().c_str(), 1);
        compat::testing::setFileDialogUsesPrograms(true);
    }
    void TearDown() override
    {
        compat::testing::setFileDialogUsesPrograms(false);
        setenv("PATH", savedPath_.c_str(), 1);
    }

    void addProgram(const std::string& name, const std::string& answer, int status)
    {
        // The script logs each argument on its own line, prints the answer and exits with status.
        // The answer sits in single quotes, so it must hold none.
        std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                             (bin_ / (name + ".log")).string() + "'\nprintf '%s\\n' '" + answer + "'\nexit " +
                             std::to_string(status) + "\n";
        testsupport::writeFile(bin_ / name, script);
        chmod((bin_ / name).c_str(), 0755);
    }
    std::string log(const std::string& name) { return testsupport::readFile(bin_ / (name + ".log")); }

    BOOL run(bool save, char (&file)[260])
    {
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof(ofn);
        // Description and pattern pairs, ended by an empty string.
        ofn.lpstrFilter = "Saved game data file(*.kzd)\0*.kzd\0\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = file;
        ofn.nMaxFile = 260;
        ofn.lpstrTitle = "Save \x95\x5C";
        ofn.Flags = save ? 0x0Eu : 0x100Cu;
        ofn.lpstrDefExt = save ? "kzd" : nullptr;
        return save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    }

    testsupport::TempDir bin_;
    compat::testing::ScopedCodePage pin_{932};

private:
    std::string savedPath_;
};

TEST_F(DialogProgramTest, ZenityGetsAnArgumentVector)
{
    addProgram("zenity", "/home/u/new save", 0);
    // The backslash of the starting name becomes a slash in --filename, and .kzd is appended to
    // the answer.
    char file[260] = "dir\\old.kzd";
    ASSERT_TRUE(run(true, file));
    EXPECT_STREQ(file, "/home/u/new save.kzd");
    EXPECT_EQ(log("zenity"), "--file-selection\n--save\n--confirm-overwrite\n--title=Save 表\n"
                             "--filename=dir/old.kzd\n--file-filter=Saved game data file(*.kzd) | *.kzd\n");
}

TEST_F(DialogProgramTest, KdialogWhenZenityIsMissing)
{
    // With zenity absent, kdialog answers. It takes the start directory, filter and title as
    // separate arguments, with the filter written pattern first.
    testsupport::writeFile(bin_ / "chosen.kzd", "x");
    addProgram("kdialog", (bin_ / "chosen.kzd").string(), 0);
    char file[260] = "";
    ASSERT_TRUE(run(false, file));
    EXPECT_EQ(std::string(file), (bin_ / "chosen.kzd").string());
    EXPECT_EQ(log("kdialog"), "--getopenfilename\n.\n*.kzd|Saved game data file(*.kzd)\n--title\nSave 表\n");
}

TEST_F(DialogProgramTest, CancelAndNoProgramGiveFalse)
{
    char file[260] = "keep";
    EXPECT_FALSE(run(true, file)); // neither program exists
    EXPECT_STREQ(file, "keep");
    // zenity's exit status 1 counts as a cancel, and the buffer keeps "keep".
    addProgram("zenity", "/ignored", 1);
    addProgram("kdialog", "/ignored", 0);
    EXPECT_FALSE(run(true, file)); // zenity ran and was cancelled: kdialog is not asked
    EXPECT_FALSE(std::filesystem::exists(bin_ / "kdialog.log"));
}

} // namespace
