// The runtime file checker dialog.
#include "player/RuntimeFileCheckerWindow.h"

#include "compat/testing/dialog.h"
#include "tests/support/cp932_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Measures the pixel width of text in the stock GUI font on the screen's device context, then puts
// back the old font and releases the context; the tests compare it with the horizontal extent the
// dialog records.
LONG widthOf(const std::string& text)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size));
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

class RuntimeFileCheckerTest : public ::testing::Test {
protected:
    RuntimeFileCheckerTest()
    {
        // Any dialog records and queued answers left by earlier tests are taken and thrown away,
        // so each test sees only its own dialog and answers.
        compat::testing::takeDialogs();
        compat::testing::clearDialogAnswers();
    }
};

TEST_F(RuntimeFileCheckerTest, ListsTheLinesSortedAndScrollsToTheWidest)
{
    const std::string longLine = "voice.war (/games/scenario/data/sound/voice/a/very/long/folder/voice.war)";
    const std::vector<std::string> lines = {"movie.hob (/games/scenario/movie.hob)", longLine,
                                            "bgm.war (/games/scenario/bgm.war)"};
    qel::RuntimeFileCheckerWindow window(lines);
    // No answer is queued, so the recorded dialog gives the result that the next test expects for
    // an empty queue, 2, which here must equal kAbort.
    EXPECT_EQ(window.showModal(nullptr), qel::RuntimeFileCheckerWindow::kAbort);
    auto records = compat::testing::takeDialogs();
    ASSERT_EQ(records.size(), 1u);
    // The dialog lists the lines in sorted order, not in the order given.
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(records[0].lines, sorted);
    // Every line is measured and the longest path must be the widest; the recorded extent is that
    // width plus the width of the vertical scroll bar.
    LONG widest = 0;
    for (const std::string& l : lines)
        widest = std::max(widest, widthOf(l));
    EXPECT_EQ(widest, widthOf(longLine));
    EXPECT_EQ(records[0].horizontalExtent, widest + GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(records[0].buttons, (std::vector<int>{2, 1}));
    EXPECT_EQ(records[0].caption, testsupport::toCp932("ランタイムファイルチェッカー"));
    ASSERT_EQ(records[0].texts.size(), 2u);
    EXPECT_EQ(records[0].texts[0], testsupport::toCp932("実行に必要な以下のファイルが見つかりませんでした。"));
    EXPECT_EQ(records[0].texts[1],
              testsupport::toCp932("インストールをやり直す等してファイルを用意してから再度実行してください。\n"
                                   "続行すると予期しない不具合が発生する恐れがあります。"));
}

TEST_F(RuntimeFileCheckerTest, TheAnswerIsTheButtonChosen)
{
    struct Case {
        int queued;
        int result;
    };
    // A queued 1 comes back as 1; a queued 0 is never queued, because of the if below, so the
    // empty queue's 2 comes back; 2, the close box and Escape all give 2.
    const Case cases[] = {
        {0, 2},
        {1, 1},
        {2, 2},
        {compat::testing::kDialogCloseBox, 2},
        {compat::testing::kDialogEscape, 2},
    };
    const std::vector<std::string> lines = {"a.war (/x/a.war)"};
    for (const Case& c : cases) {
        // Each case builds a fresh window, so only the answer queued in that pass is used.
        SCOPED_TRACE(c.queued);
        if (c.queued)
            compat::testing::queueDialogAnswer(c.queued);
        qel::RuntimeFileCheckerWindow window(lines);
        EXPECT_EQ(window.showModal(nullptr), c.result);
    }
}

TEST_F(RuntimeFileCheckerTest, OtherCommandsLeaveTheDialogToTheHost)
{
    // An empty list is enough to build the window here, since only its message handling is
    // checked.
    const std::vector<std::string> lines;
    qel::RuntimeFileCheckerWindow window(lines);
    // A command id the dialog does not know and WM_CLOSE both return false, which leaves those
    // messages to the host's own dialog handling.
    EXPECT_FALSE(window.handleDialogMessage(nullptr, WM_COMMAND, MAKEWPARAM(1000, 0), 0));
    EXPECT_FALSE(window.handleDialogMessage(nullptr, WM_CLOSE, 0, 0));
}

} // namespace
