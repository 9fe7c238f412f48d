// The common channel descriptors and the conversions of channel values.
#include "scene/LayerChannelInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Channels 0 to 16 each need a descriptor matching the table row of the same index, and ids past
// the table must give null.
TEST(LayerChannelInfoTest, CommonTable)
{
    struct Expect {
        bool discrete;
        int32_t kind;
        int32_t scale;
    };
    // Row n belongs to channel n: only channel 0 is of kind 1, channels 11 and 12 scale by 2048,
    // channel 15 by 10, and every other channel by 1.
    const Expect table[17] = {{true, 1, 1},   {false, 0, 1},  {false, 0, 1},  {false, 0, 1},    {true, 0, 1},
                              {true, 0, 1},   {true, 0, 1},   {true, 0, 1},   {true, 0, 1},     {true, 0, 1},
                              {false, 0, 1},  {false, 0, 2048}, {false, 0, 2048}, {false, 0, 1}, {false, 0, 1},
                              {false, 0, 10}, {false, 0, 1}};
    for (uint32_t ch = 0; ch < 17; ++ch) {
        const qel::LayerChannelInfo* info = qel::getLayerChannelInfo(ch);
        ASSERT_NE(info, nullptr) << ch;
        EXPECT_EQ(info->discrete, table[ch].discrete) << ch;
        EXPECT_EQ(info->kind, table[ch].kind) << ch;
        EXPECT_EQ(info->scale, table[ch].scale) << ch;
    }
    // Null holds from 17 upward, including 0xFFFFFFFF, so a huge id must not wrap back into the
    // table.
    for (uint32_t ch : {17u, 23u, 24u, 64u, 0xFFFFFFFFu})
        EXPECT_EQ(qel::getLayerChannelInfo(ch), nullptr) << ch;
    // Equal properties share one object.
    EXPECT_EQ(qel::getLayerChannelInfo(1), qel::getLayerChannelInfo(16));
    EXPECT_EQ(qel::getLayerChannelInfo(11), &qel::kChannelInfoFixed);
}

TEST(LayerChannelInfoTest, ParametersScaleToValues)
{
    // paramToValue divides by the scale: 1024 / 2048 = 0.5 on channel 11, 450 / 10 = 45 on channel
    // 15, and scale 1 keeps -7.
    EXPECT_DOUBLE_EQ(qel::getLayerChannelInfo(11)->paramToValue(1024), 0.5);
    EXPECT_DOUBLE_EQ(qel::getLayerChannelInfo(15)->paramToValue(450), 45.0);
    EXPECT_DOUBLE_EQ(qel::getLayerChannelInfo(1)->paramToValue(-7), -7.0);
    // INT32_MIN / 2048 is exactly -1048576, so the most negative parameter converts without
    // overflow.
    EXPECT_DOUBLE_EQ(qel::kChannelInfoFixed.paramToValue(INT32_MIN), -1048576.0);
}

TEST(LayerChannelInfoTest, ValueConversions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int32_t asInt;
        uint32_t asUInt;
        bool flag;
    };
    // channelToInt truncates toward zero and saturates, with NaN going to INT32_MIN. channelToUInt
    // truncates non-negative values below 4294967296 directly (3e9 stays 3000000000) and wraps
    // negatives through the int (-2.9 gives -2, then 0xFFFFFFFE). Otherwise it falls back to the
    // int result, so NaN, both infinities and 4294967296 give 0x80000000 or 0x7FFFFFFF.
    // channelToFlag is false only for zero of either sign.
    const Case cases[] = {
        {0.0, 0, 0, false},
        {-0.0, 0, 0, false},
        {2.9, 2, 2, true},
        {-2.9, -2, 0xFFFFFFFEu, true},
        {0.25, 0, 0, true},
        {nan, INT32_MIN, 0x80000000u, true},
        {inf, INT32_MAX, 0x7FFFFFFFu, true},
        {-inf, INT32_MIN, 0x80000000u, true},
        {3e9, INT32_MAX, 3000000000u, true},
        {4294967295.0, INT32_MAX, 0xFFFFFFFFu, true},
        {4294967296.0, INT32_MAX, 0x7FFFFFFFu, true},
        {-1.0, -1, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::channelToInt(c.v), c.asInt) << c.v;
        EXPECT_EQ(qel::channelToUInt(c.v), c.asUInt) << c.v;
        EXPECT_EQ(qel::channelToFlag(c.v), c.flag) << c.v;
    }
}

} // namespace
