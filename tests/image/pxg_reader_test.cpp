/*
 * Tests the PXG archive reader. Each test builds an archive with writePxg, writes it to a
 * temporary file, registers the same bytes as a named resource, and reads images by index through
 * readPxgImageFile and readPxgImageResource. Valid archives must give the expected format, class,
 * origin, pitch and pixels, both with and without flag 2 on their records. decodePxgRecord must
 * honour a record's data offset. Each damaged archive or record must give an empty pointer from
 * every entry point and set an ImageReadFailure cause, and the last test pins which cause each
 * failure reports.
 */
#include "compat/testing/resources.h"
#include "image/ImageBI.h"
#include "image/ImageBS.h"
#include "image/PxgReader.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/run_data_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace nuvo::image;
using namespace testsupport;

namespace {

// Every field not set here keeps PxgRecord's default, and each test then changes the ones it
// needs.
PxgRecord record(uint16_t kind, uint16_t bpp, int w, int h, uint16_t pitch, std::vector<uint8_t> pixels)
{
    PxgRecord r;
    r.kind = kind;
    r.bytesPerPixel = bpp;
    r.width = w;
    r.height = h;
    r.pitch = pitch;
    r.pixels = std::move(pixels);
    return r;
}

std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        // i * 5 % 3 * 40 cycles 0, 80, 40: i = 1 gives 5 % 3 = 2 and so 80, and i = 2 gives 10 % 3
        // = 1 and so 40.
        v[i] = static_cast<uint8_t>(i * 5 % 3 * 40);
    }
    return v;
}

TEST(PxgReader, EveryPairGivesItsClass)
{
    std::vector<uint8_t> argb = pattern(4 * 3 * 2);
    // Zeroes byte 3 of pixels 0, 2 and 4 (i = 3, 11, 19) of the 3 × 2 four-byte image before it is
    // turned into run data.
    for (size_t i = 3; i < argb.size(); i += 8) {
        argb[i] = 0;
    }
    // All records are 3 × 2. The raw ones use pitch 9, 12 and 4. The two run-data records, built
    // from the same source with pitch 12, have pitch 0.
    std::vector<PxgRecord> records = {
        record(2, 3, 3, 2, 9, pattern(18)),
        record(6, 4, 3, 2, 12, pattern(24)),
        record(1, 3, 3, 2, 0, runDataRgbFromArgb(argb.data(), 3, 2, 12)),
        record(5, 4, 3, 2, 0, runDataArgbFromArgb(argb.data(), 3, 2, 12)),
        record(2, 1, 3, 2, 4, pattern(8)),
        record(2, 1, 3, 2, 4, pattern(8)),
    };
    // Records 4 and 5 differ only in this field: record 4 must read as ImageBS and record 5 as
    // ImageBI.
    records[5].indexedField = 1;
    records[1].originX = -7;
    records[1].originY = 9;
    const int formats[] = {8, 9, 12, 13, 0, 0};
    for (bool lz : {false, true}) {
        for (auto& r : records) {
            // Flag 2 is the LZ storage the trace names, and all six reads must give the same
            // results either way.
            r.flags = lz ? 2 : 0;
        }
        const auto bytes = writePxg(records);
        TempDir dir;
        const std::string path = (dir / "images.pxg").string();
        writeFileBytes(path, bytes);
        compat::testing::ScopedResource res("PXG", "IMAGES", bytes);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << i << (lz ? " LZ" : ""));
            ImagePtr img = readPxgImageFile(path.c_str(), i);
            ImagePtr fromRes = readPxgImageResource("IMAGES", nullptr, i);
            ASSERT_TRUE(img);
            ASSERT_TRUE(fromRes);
            EXPECT_EQ(img->getFormat(), formats[i]);
            EXPECT_EQ(fromRes->getFormat(), formats[i]);
            EXPECT_EQ(img->originX, records[i].originX);
            EXPECT_EQ(img->originY, records[i].originY);
            // Only bitmap images are compared against the record's pitch and raw bytes.
            if (img->isBitmap()) {
                EXPECT_EQ(img->getPitch(), records[i].pitch);
                EXPECT_EQ(std::vector<uint8_t>(img->pixels, img->pixels + records[i].pixels.size()),
                          records[i].pixels);
            }
        }
        EXPECT_NE(dynamic_cast<ImageBS*>(readPxgImageFile(path.c_str(), 4).get()), nullptr);
        ImagePtr indexed = readPxgImageFile(path.c_str(), 5);
        auto* bi = dynamic_cast<ImageBI*>(indexed.get());
        ASSERT_NE(bi, nullptr);
        for (uint32_t c : bi->palette) {
            EXPECT_EQ(c, 0u);
        }
    }
}

TEST(PxgReader, DataOffsetLeavesAGap)
{
    PxgRecord r = record(2, 3, 1, 1, 3, {1, 2, 3});
    r.dataOffset = 16;
    const auto bytes = writePxg({r});
    // Record at 12; data at record offset 64.
    ASSERT_EQ(bytes[12 + 64], 1);
    // decodePxgRecord gets only a pointer to the record and the bytes left in the file, and must
    // still find the pixel data past the gap.
    ImagePtr img = decodePxgRecord(bytes.data() + 12, bytes.size() - 12);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels[2], 3);
}

TEST(PxgReader, BadRecordsGiveAnEmptyPointer)
{
    struct Case {
        const char* name;
        std::function<void(PxgRecord&)> change;
        // index defaults to 0 and magic to PXG0, so most cases change only the record.
        int index = 0;
        const char* magic = "PXG0";
    };
    const Case cases[] = {
        {"kind 3", [](PxgRecord& r) { r.kind = 3; }},
        {"kind 2 with 4 bytes", [](PxgRecord& r) { r.bytesPerPixel = 4; }},
        {"other magic", [](PxgRecord&) {}, 0, "PXG1"},
        {"index equal to count", [](PxgRecord&) {}, 1},
        {"negative index", [](PxgRecord&) {}, -1},
        {"unpacked size 0", [](PxgRecord& r) { r.unpackedSize = 0; }},
        {"stored shorter than unpacked", [](PxgRecord& r) { r.unpackedSize = 40; }},
        {"stored size past the file", [](PxgRecord& r) { r.storedSize = 0x10000000; }},
        {"data offset past the file", [](PxgRecord& r) { r.dataOffset = 0; r.storedSize = 0xFFFFFFF0u; }},
        {"pitch below width * 3", [](PxgRecord& r) { r.pitch = 5; }},
        {"rows past the block", [](PxgRecord& r) { r.height = 3; }},
        {"negative width", [](PxgRecord& r) { r.width = -2; }},
        {"width 0x20000", [](PxgRecord& r) { r.width = 0x20000; }},
        {"broken runs", [](PxgRecord& r) { r.kind = 1; }},
        {"broken LZ", [](PxgRecord& r) { r.pixels = {0xFF, 0xFF, 0xFF}; r.flags = 2; r.storedSize = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base record is valid: 2 × 2 at 3 bytes per pixel, pitch 6, 12 bytes of pixels. "rows
        // past the block" then needs 3 × 6 = 18 bytes, and "pitch below width * 3" drops the pitch
        // to 5 against 6.
        PxgRecord r = record(2, 3, 2, 2, 6, pattern(12));
        c.change(r);
        const auto bytes = writePxg({r}, c.magic);
        TempDir dir;
        const std::string path = (dir / "bad.pxg").string();
        writeFileBytes(path, bytes);
        // Each case goes through the plain file read, the read that reports a cause, and the
        // resource read.
        EXPECT_FALSE(readPxgImageFile(path.c_str(), c.index));
        ImageReadFailure why = ImageReadFailure::None;
        EXPECT_FALSE(readPxgImageFile(path.c_str(), c.index, why));
        EXPECT_NE(why, ImageReadFailure::None);
        compat::testing::ScopedResource res("PXG", "BAD", bytes);
        EXPECT_FALSE(readPxgImageResource("BAD", nullptr, c.index));
    }
    EXPECT_FALSE(readPxgImageFile("/nonexistent/x.pxg", 0));
}

TEST(PxgReader, AFailedReadTellsItsCause)
{
    const std::vector<uint8_t> whole = writePxg({record(2, 3, 2, 2, 6, pattern(12)), record(2, 3, 2, 2, 6, pattern(12))});
    PxgRecord bad = record(2, 3, 2, 2, 6, pattern(12));
    bad.kind = 3;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int index;
        ImageReadFailure why;
    };
    const Case cases[] = {
        {"empty", {}, 0, ImageReadFailure::EmptyFile},
        {"another magic", writePxg({bad}, "PXG1"), 0, ImageReadFailure::NotAnArchive},
        {"cut inside the count", std::vector<uint8_t>(whole.begin(), whole.begin() + 6), 0, ImageReadFailure::CutShort},
        {"cut inside the last record", std::vector<uint8_t>(whole.begin(), whole.end() - 3), 1,
         ImageReadFailure::CutShort},
        {"index equal to count", whole, 2, ImageReadFailure::ImageNotFound},
        {"kind 3", writePxg({bad}), 0, ImageReadFailure::DamagedImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = (dir / "a.pxg").string();
        writeFileBytes(path, c.bytes);
        ImageReadFailure why = ImageReadFailure::None;
        EXPECT_FALSE(readPxgImageFile(path.c_str(), c.index, why));
        EXPECT_EQ(why, c.why);
    }
    // A path that does not exist reports FileNotFound, which stays distinct from EmptyFile for an
    // existing zero-length file.
    ImageReadFailure why = ImageReadFailure::None;
    EXPECT_FALSE(readPxgImageFile("/nonexistent/x.pxg", 0, why));
    EXPECT_EQ(why, ImageReadFailure::FileNotFound);
}

} // namespace
