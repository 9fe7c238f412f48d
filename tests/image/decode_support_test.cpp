#include "image/DecodeSupport.h"
#include "tests/support/lz_encoder.h"

#include <gtest/gtest.h>

#include <vector>

using nuvo::image::decode::unpack;

namespace {

// An LZ stream that ends before the block is full leaves zeros after what it
// wrote, whatever the block held before; a stream cut short does the same.
TEST(DecodeSupport, LzBlockEndsInZerosAfterTheStream)
{
    const std::vector<uint8_t> data{1, 2, 3, 1, 2, 3, 1, 2, 9};
    const auto packed = testsupport::lzCompress(data);
    struct Case {
        const char* name;
        size_t storedSize;
        bool ok;
    };
    for (const Case& c : {Case{"whole stream", packed.size(), true}, Case{"stream cut short", packed.size() - 3, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block(40, 0xAA);
        EXPECT_EQ(unpack(packed.data(), c.storedSize, block.size(), true, block.data()), c.ok);
        size_t same = 0;
        while (same < data.size() && block[same] == data[same])
            ++same;
        if (c.ok) {
            EXPECT_EQ(same, data.size());
        }
        for (size_t i = same; i < block.size(); ++i)
            ASSERT_EQ(block[i], 0) << i;
    }
}

} // namespace
