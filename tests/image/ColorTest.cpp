/*
 * Checks that Color packs alpha, red, green and blue a byte each, top first, into one ARGB word,
 * and defaults to zero.
 */
#include "image/Color.h"

#include <gtest/gtest.h>

using nuvo::image::Color;

TEST(Color, OneWordWithABytePerChannel)
{
    constexpr Color c(0x80FF4010u);
    EXPECT_EQ(c.getARGB(), 0x80FF4010u);
    EXPECT_EQ(c.getAlpha(), 0x80);
    EXPECT_EQ(c.getRed(), 0xFF);
    EXPECT_EQ(c.getGreen(), 0x40);
    EXPECT_EQ(c.getBlue(), 0x10);
    EXPECT_EQ(Color(0x80, 0xFF, 0x40, 0x10), c);
    EXPECT_EQ(Color().getARGB(), 0u);
}
