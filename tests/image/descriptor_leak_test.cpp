// Reading image files again and again keeps the number of open descriptors:
// an iar archive entry and a pxg record, valid, cut short and missing.
#include "image/IarReader.h"
#include "image/ImageMemory.h"
#include "image/PxgReader.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/open_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace nuvo::image;
using namespace testsupport;

namespace {

// Enough repetitions that even one descriptor left open per load shows up plainly in the count.
constexpr int kLoads = 2000;

// Calls load once before counting, so any descriptor that the first call leaves open for later
// calls is part of the baseline. The count is then compared before and after kLoads more loads.
void expectNoDescriptorLeak(const char* what, const std::function<void()>& load)
{
    SCOPED_TRACE(what);
    load();
    const size_t before = openDescriptorCount();
    for (int i = 0; i < kLoads; ++i)
        load();
    EXPECT_EQ(openDescriptorCount(), before);
}

// Takes the bytes by value and drops the last drop bytes; drop must not exceed the size.
std::vector<uint8_t> cutShort(std::vector<uint8_t> bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

TEST(DescriptorLeak, ImageFilesCloseOnEveryPath)
{
    TempDir dir;
    IarArchive archive;
    // Entry 1 is last in the archive, so cutting bytes from the end of the file damages it, as the
    // fixture check below confirms.
    archive.entries.push_back(iarBitmap(0x002, 4, 3, 12, std::vector<uint8_t>(36, 0x5A)));
    archive.entries.push_back(iarBitmap(0x002, 2, 2, 6, std::vector<uint8_t>(12, 0x33)));
    const auto iar = writeIar(archive);
    // A 4 × 3 record with 3 bytes per pixel and a 12-byte pitch, hence 36 pixel bytes.
    PxgRecord record;
    record.kind = 2;
    record.bytesPerPixel = 3;
    record.width = 4;
    record.height = 3;
    record.pitch = 12;
    record.pixels.assign(36, 0x77);
    const auto pxg = writePxg({record});

    const std::string goodIar = (dir / "good.iar").string(), cutIar = (dir / "cut.iar").string();
    const std::string goodPxg = (dir / "good.pxg").string(), cutPxg = (dir / "cut.pxg").string();
    writeFileBytes(goodIar, iar);
    writeFileBytes(cutIar, cutShort(iar, 5));
    writeFileBytes(goodPxg, pxg);
    writeFileBytes(cutPxg, cutShort(pxg, 5));
    const std::string missing = (dir / "missing").string();

    // The fixtures are what they claim to be.
    ASSERT_TRUE(readIarImageFile(goodIar.c_str(), 0));
    ASSERT_FALSE(readIarImageFile(cutIar.c_str(), 1));
    ASSERT_TRUE(readPxgImageFile(goodPxg.c_str(), 0));
    ASSERT_FALSE(readPxgImageFile(cutPxg.c_str(), 0));

    expectNoDescriptorLeak("valid iar entry", [&] { readIarImageFile(goodIar.c_str(), 1); });
    expectNoDescriptorLeak("cut iar entry", [&] { readIarImageFile(cutIar.c_str(), 1); });
    // Index 9 is past the two entries, so the file is opened but no picture results.
    expectNoDescriptorLeak("iar entry past the count", [&] { readIarImageFile(goodIar.c_str(), 9); });
    expectNoDescriptorLeak("missing iar", [&] { readIarImageFile(missing.c_str(), 0); });
    // Counting opens and reads the archive too, so it must close it as well.
    expectNoDescriptorLeak("iar count", [&] { countIarImageFile(goodIar.c_str()); });
    expectNoDescriptorLeak("valid pxg record", [&] { readPxgImageFile(goodPxg.c_str(), 0); });
    expectNoDescriptorLeak("cut pxg record", [&] { readPxgImageFile(cutPxg.c_str(), 0); });
    expectNoDescriptorLeak("missing pxg", [&] { readPxgImageFile(missing.c_str(), 0); });
}

} // namespace
