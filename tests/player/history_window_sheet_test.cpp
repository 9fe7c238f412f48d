// The message history window under the built-in style sheet: the box takes
// the sheet's sizes, the window fits the screen and opens at the end.
#include "text/TextHistoryWindow.h"

#include "media/sound/AudioManager.h"
#include "tests/player/player_screen_kit.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

class HistoryWindowSheetTest : public playertest::PlayerScreenTest {};

TEST_F(HistoryWindowSheetTest, BuiltInSheetGivesAWorkingWindow)
{
    qel::TextHistoryBuffer buffer;
    for (int i = 0; i < 40; ++i) {
        buffer.putString("line " + std::to_string(i));
        buffer.putLineEnd();
    }
    qel::PauseState pause;
    qel::AudioManager audio(nullptr);
    auto cmd = boost::make_shared<qel::UserCmdMsgHistWui>(&root, &buffer, &pause, &audio, qel::MsgHistOptions());
    ASSERT_TRUE(cmd->run(nullptr));
    pump();
    qel::TextHistoryWindowWui* w = cmd->getWindow();
    ASSERT_NE(w, nullptr);
    qel::TextHistoryBox* box = w->getBox();
    EXPECT_TRUE(box->getRenderer());
    EXPECT_EQ(box->getViewLineCount(), 12);
    EXPECT_EQ(box->getLineHeight(), 20);
    EXPECT_EQ(box->getLineSpaceHeight(), 6);
    EXPECT_EQ(box->getLineTextWidth(), 440);
    EXPECT_EQ(box->getLines()->size(), 41u);
    EXPECT_EQ(box->maxTop(), 35);
    EXPECT_EQ(w->getLineNumberText()->text, "  35/  35");
    // The window lies inside the screen and the box is as large as it asks.
    const nuvo::math::Rect r = w->getRect();
    nuvo::math::Point o(0, 0);
    ASSERT_TRUE(nuvo::imagecompo::Component::convertPoint(w, o, &root));
    EXPECT_GE(o.x, 0);
    EXPECT_GE(o.y, 0);
    EXPECT_LE(o.x + r.width, 640);
    EXPECT_LE(o.y + r.height, 480);
    EXPECT_GE(box->getRect().width, 24 + 8 + 440);
    EXPECT_GE(box->getRect().height, 12 * 20 + 11 * 6);
    tap(wuitest::kVkEscape);
    EXPECT_EQ(cmd->getWindow(), nullptr);
    EXPECT_EQ(pause.getPauseCount(), 0);
}

} // namespace
