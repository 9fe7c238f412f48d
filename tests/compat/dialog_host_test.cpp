// The dialog host (templates, procedure messages, list boxes, answers) and text extents.
#include "compat/testing/dialog.h"
#include "compat/testing/resources.h"
#include "compat/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A plain-text template, registered below as resource 300. Each control line gives id, x, y,
// width, height and text. The tests expect the '#' line to be skipped, the CR to be dropped, and
// the '+' line to join the LTEXT text after a newline, giving "First text\nsecond line".
const char kTemplate[] =
    "# a comment\n"
    "DIALOG 0 0 200 100 Test dialog\n"
    "FONT 9 Some Face\n"
    "DEFPUSHBUTTON 2 10 80 40 14 Stop\n"
    "PUSHBUTTON 1 60 80 40 14 Go on\n"
    "LISTBOX 10 5 20 190 50\n"
    "LTEXT -1 5 5 190 10 First text\r\n"
    "+ second line\n";

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// State shared between a test and testProc through the dialog's DWLP_USER slot. The test owns it,
// so it must outlive the DialogBoxParamA call.
struct ProcLog {
    std::vector<UINT> messages;
    std::vector<WPARAM> commands;
    bool endOnCommand = true;
    LRESULT font = 0;
};

// The ProcLog pointer arrives only as WM_INITDIALOG's lParam, so it is stored before being read
// back. Any message before WM_INITDIALOG finds no log and returns FALSE without being recorded.
INT_PTR testProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* log = reinterpret_cast<ProcLog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!log)
        return FALSE;
    log->messages.push_back(message);
    if (message == WM_INITDIALOG) {
        // Added unsorted: the record expects them back as Alpha, alpha2, beta, gamma, sorted
        // regardless of case.
        for (const char* line : {"beta", "Alpha", "gamma", "alpha2"})
            SendDlgItemMessageA(dialog, 10, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        SendMessageA(GetDlgItem(dialog, 10), LB_SETHORIZONTALEXTENT, 321, 0);
        log->font = SendDlgItemMessageA(dialog, 10, WM_GETFONT, 0, 0);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        log->commands.push_back(wParam);
        if (log->endOnCommand)
            EndDialog(dialog, LOWORD(wParam) + 100);
        return TRUE;
    }
    return FALSE;
}

class DialogHostTest : public ::testing::Test {
protected:
    // Drains dialog records and queued answers left by earlier tests, so each test starts empty.
    DialogHostTest() : resource_("5", "300", bytesOf(kTemplate))
    {
        compat::testing::takeDialogs();
        compat::testing::clearDialogAnswers();
    }
    INT_PTR run(ProcLog& log)
    {
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(300), nullptr, testProc,
                               reinterpret_cast<LPARAM>(&log));
    }

    compat::testing::ScopedResource resource_;
};

TEST_F(DialogHostTest, AnswersReachTheProcedureAsCommands)
{
    struct Case {
        int queued; // 0: nothing queued
        int chosen;
    };
    // The close box, Escape and an empty queue all pick IDCANCEL, while a queued 1 or 2 clicks
    // that button. Each choice reaches testProc as one BN_CLICKED WM_COMMAND, so run returns
    // chosen + 100.
    const Case cases[] = {
        {0, IDCANCEL},
        {1, 1},
        {2, 2},
        {compat::testing::kDialogCloseBox, IDCANCEL},
        {compat::testing::kDialogEscape, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        if (c.queued)
            compat::testing::queueDialogAnswer(c.queued);
        ProcLog log;
        EXPECT_EQ(run(log), c.chosen + 100);
        EXPECT_EQ(log.messages, (std::vector<UINT>{WM_INITDIALOG, WM_COMMAND}));
        ASSERT_EQ(log.commands.size(), 1u);
        EXPECT_EQ(LOWORD(log.commands[0]), c.chosen);
        EXPECT_EQ(HIWORD(log.commands[0]), BN_CLICKED);
        EXPECT_EQ(log.font, reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT)));
        EXPECT_NE(log.font, 0);
        auto records = compat::testing::takeDialogs();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].caption, "Test dialog");
        EXPECT_EQ(records[0].texts, std::vector<std::string>{"First text\nsecond line"});
        EXPECT_EQ(records[0].lines, (std::vector<std::string>{"Alpha", "alpha2", "beta", "gamma"}));
        EXPECT_EQ(records[0].horizontalExtent, 321);
        // Button ids in template order: the default push button 2, then 1.
        EXPECT_EQ(records[0].buttons, (std::vector<int>{2, 1}));
        EXPECT_EQ(records[0].chosen, c.chosen);
    }
}

TEST_F(DialogHostTest, AProcedureThatIgnoresTheChoiceStillEndsHeadless)
{
    ProcLog log;
    log.endOnCommand = false;
    compat::testing::queueDialogAnswer(1);
    // testProc never calls EndDialog here, so the host ends the dialog itself and returns the bare
    // choice, 1, not 101.
    EXPECT_EQ(run(log), 1);
}

TEST_F(DialogHostTest, HandlesLiveOnlyWhileTheDialogRuns)
{
    // Statics, because the lambda must capture nothing to convert to the procedure pointer; they
    // carry the handles out of the running dialog.
    static HWND seen = nullptr;
    static HWND item = nullptr;
    auto proc = [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            seen = dialog;
            item = GetDlgItem(dialog, 10);
            EXPECT_EQ(GetDlgItem(dialog, 77), nullptr);
            EXPECT_EQ(SendMessageA(item, LB_GETCOUNT, 0, 0), 0);
            // This procedure adds nothing, so the first string lands at index 0. LB_GETTEXT then
            // returns its length 1, and an index past the end gives LB_ERR.
            EXPECT_EQ(SendMessageA(item, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), 0);
            char text[8] = {};
            EXPECT_EQ(SendMessageA(item, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 1);
            EXPECT_STREQ(text, "x");
            EXPECT_EQ(SendMessageA(item, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(text)), LB_ERR);
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(300), nullptr, proc, 0), IDCANCEL);
    ASSERT_NE(item, nullptr);
    // Once DialogBoxParamA returns, its handles are dead: EndDialog fails, the item lookup gives
    // null and the list box counts nothing.
    EXPECT_FALSE(EndDialog(seen, 1));
    EXPECT_EQ(GetDlgItem(seen, 10), nullptr);
    EXPECT_EQ(SendMessageA(item, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(DialogHostTest, MissingOrBrokenTemplatesFail)
{
    // The DIALOG line lacks size and caption and LTEXT lacks coordinates, while 302 is never
    // registered. Both give -1 before any message reaches the procedure and leave no record.
    compat::testing::ScopedResource broken("5", "301", bytesOf("DIALOG 0 0\nLTEXT x\n"));
    ProcLog log;
    for (int id : {301, 302}) {
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(id), nullptr, testProc, reinterpret_cast<LPARAM>(&log)),
                  -1);
    }
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(compat::testing::takeDialogs().empty());
}

TEST(TextExtent, WidthsAddUpAndHeightIsTheFonts)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // A negative height asks for a character height of 20, in a code page 932 character set so
    // double-byte text can be measured.
    HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "MS Gothic");
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    // none starts at -1, so its zero width shows the empty string was really measured.
    SIZE a{}, b{}, ab{}, none{-1, -1};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "W", 1, &a));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "i", 1, &b));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Wi", 2, &ab));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "", 0, &none));
    EXPECT_GT(a.cx, 0);
    EXPECT_EQ(ab.cx, a.cx + b.cx);
    EXPECT_EQ(ab.cy, tm.tmHeight);
    EXPECT_EQ(none.cx, 0);
    // One double-byte character (a full-width A in code page 932) is one glyph, wider than a half-width one.
    SIZE wide{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "\x82\x60", 2, &wide));
    EXPECT_GT(wide.cx, 0);
    EXPECT_LE(wide.cx, 2 * tm.tmMaxCharWidth);
    // A null SIZE pointer and a handle that is no device context both fail.
    EXPECT_FALSE(GetTextExtentPoint32A(dc, "x", 1, nullptr));
    EXPECT_FALSE(GetTextExtentPoint32A(reinterpret_cast<HDC>(uintptr_t(12345)), "x", 1, &a));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    EXPECT_EQ(GetStockObject(99), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
}

} // namespace
