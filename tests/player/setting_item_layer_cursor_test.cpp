// The layer cursor switch as a setting item.
#include "player/SettingItemLayerCursorEnabled.h"

#include "compat/testing/cursor.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

// The item wraps the cursor manager's enabled flag as a boolean setting. A fresh manager reads as
// 1. Writing 0 disables it and sets the arrow cursor exactly once. A second 0 sets no cursor, 7 is
// ignored so the value stays 0, and 1 enables it again.
TEST(SettingItemLayerCursorEnabledTest, ReadsAndWritesTheManagersFlag)
{
    auto layers = boost::make_shared<qel::LayerManager>();
    auto cursors = boost::make_shared<qel::LayerCursorManager>(nullptr, nullptr, layers);
    qel::SettingItemLayerCursorEnabled item(cursors);
    EXPECT_EQ(item.getKey(), "LayerCursorEnabled");
    EXPECT_EQ(item.getDisplayName(), "");
    EXPECT_EQ(item.getKind(), qel::SettingItem::kBool);
    EXPECT_EQ(item.getValue(), 1);
    // The set-cursor counter is global, so it is sampled here and later checks compare against
    // this baseline instead of an absolute count.
    const uint64_t shown = compat::testing::getSetCursorCount();
    item.setValue(0);
    EXPECT_FALSE(cursors->isEnabled());
    EXPECT_EQ(compat::testing::getShownCursor(), cursors->getArrowCursor());
    EXPECT_EQ(compat::testing::getSetCursorCount(), shown + 1);
    item.setValue(0);
    EXPECT_EQ(compat::testing::getSetCursorCount(), shown + 1) << "the same value changes nothing";
    item.setValue(7);
    EXPECT_EQ(item.getValue(), 0) << "only 0 and 1 are values";
    item.setValue(1);
    EXPECT_TRUE(cursors->isEnabled());
}

} // namespace
