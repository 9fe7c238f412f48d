/*
 * Tests reading pictures from iar archives, both by file path and from a registered resource. A
 * sample archive holding every picture kind is written for versions 1 to 3, stored and LZ-packed.
 * Each entry is checked for format, origin, size, raw rows or rendered pixels, palette and
 * difference patches. Further cases cover difference placement by origins, path matching, the
 * largest accepted area, a table of damaged archives that must give an empty pointer, and the
 * failure cause each read reports. Archives come from the support writer and are placed in a
 * Fixture that owns a temporary directory and the written file.
 */
#include "compat/testing/resources.h"
#include "image/IarReader.h"
#include "image/ImageBARGB.h"
#include "image/ImageBI.h"
#include "image/ImageBRGB.h"
#include "image/ImageBS.h"
#include "image/ImageCARGB.h"
#include "image/ImageCRGB.h"
#include "image/ImageMemory.h"
#include "tests/support/image_file_writer.h"
#include "tests/support/run_data_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

using namespace nuvo::image;
using namespace testsupport;

namespace {

// Deterministic by seed: each byte is (rng() % 7) * 37, one of seven values from 0 to 222.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = static_cast<uint8_t>(rng() % 7 * 37); // compressible
    }
    return v;
}

// The pixel rows of a bitmap (width * bytes per pixel each).
std::vector<uint8_t> rowsOf(const Image& img)
{
    // Copies each row from getPixelAddress, so padding past width * bytes per pixel is left out
    // and images of different pitch compare equal.
    std::vector<uint8_t> out;
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* p = img.getPixelAddress(0, y);
        out.insert(out.end(), p, p + size_t(img.width) * img.getBytesPerPixel());
    }
    return out;
}

// Draws any image onto a fresh RGB canvas: compares run-coded images too.
std::vector<uint8_t> rendered(const Image& img)
{
    // The canvas starts at 0x5A5A5A, so pixels left untouched by the draw have a fixed value.
    // Byte-format images are returned as raw rows instead of being drawn.
    auto canvas = createImageBRGB(img.width, img.height);
    canvas->fillRectOpaque(0, 0, img.width, img.height, 0x5A5A5A);
    if (img.getFormat() == kFormatByte) {
        return rowsOf(img);
    }
    canvas->draw(&img, -img.originX, -img.originY, -img.originX, -img.originY, img.width, img.height);
    return rowsOf(*canvas);
}

struct Fixture {
    TempDir dir;
    std::string path;
    std::vector<uint8_t> bytes;
    // dir is declared before path, so the directory exists when path is built from it. The file is
    // written inside dir at construction.
    explicit Fixture(std::vector<uint8_t> b) : path((dir / "ARCHIVE.IAR").string()), bytes(std::move(b))
    {
        writeFileBytes(path, bytes);
    }
};

// A sample archive: every kind, with the given version and compression.
IarArchive sampleArchive(int version, bool lz)
{
    // Nine entries, all 5 × 4: indexed, mask, RGB with pitch 17, ARGB, run-coded RGB and ARGB, two
    // RGB differences and one ARGB difference.
    IarArchive a;
    a.version = version;
    const int w = 5, h = 4;
    // 0: indexed with palette
    IarEntry indexed = iarBitmap(0x201, w, h, 8, randomBytes(8 * h, 1));
    indexed.palette = {10, 20, 30, 40, 1, 2, 3, 4, 250, 251, 252, 253};
    indexed.paletteCount = 3;
    indexed.lzPalette = lz;
    a.entries.push_back(indexed);
    // 1: 8-bit mask
    a.entries.push_back(iarBitmap(0x002, w, h, 6, randomBytes(6 * h, 2)));
    // 2: RGB with a padded pitch
    a.entries.push_back(iarBitmap(0x01C, w, h, 17, randomBytes(17 * h, 3)));
    // 3: ARGB
    a.entries.push_back(iarBitmap(0x03C, w, h, 20, randomBytes(20 * h, 4)));
    // 4, 5: run-coded
    auto sprite = randomBytes(20 * h, 5);
    a.entries.push_back(iarRuns(0x11C, w, h, runDataRgbFromArgb(sprite.data(), w, h, 20)));
    a.entries.push_back(iarRuns(0x13C, w, h, runDataArgbFromArgb(sprite.data(), w, h, 20)));
    // 6: RGB difference over 2; 7: difference over 6
    IarEntry diff = iarBitmap(0x81C, w, h, 0,
                              iarDifferenceData(2, 1, {{{1, {1, 2, 3, 4, 5, 6}}}, {{0, {7, 8, 9}}, {3, {9, 9, 9}}}}, 3));
    a.entries.push_back(diff);
    IarEntry diff2 = iarBitmap(0x81C, w, h, 0, iarDifferenceData(6, 3, {{{4, {0xAA, 0xBB, 0xCC}}}}, 3));
    a.entries.push_back(diff2);
    // 8: ARGB difference over 3
    a.entries.push_back(iarBitmap(0x83C, w, h, 0, iarDifferenceData(3, 0, {{{2, {1, 2, 3, 4}}}}, 4)));
    for (size_t i = 0; i < a.entries.size(); ++i) {
        a.entries[i].lzPixels = lz;
        // Origins on the plain entries; the difference chain keeps its bases aligned.
        if (i != 2 && i != 3 && i < 6) {
            // Applies to entries 0, 1, 4 and 5: originX moves by i - 3 and originY becomes 1 - i.
            // For example, entry 0 gets originX - 3 and originY 1, and entry 5 gets originX + 2
            // and originY -4.
            a.entries[i].originX += int(i) - 3;
            a.entries[i].originY = 1 - int(i);
        }
    }
    return a;
}

TEST(IarReader, EveryKindVersionAndCompressionDecodes)
{
    for (int version : {1, 2, 3}) {
        for (bool lz : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << version << (lz ? " LZ" : " stored"));
            const IarArchive a = sampleArchive(version, lz);
            Fixture f(writeIar(a));
            // Registers the same bytes as resource SAMPLE of type IAR, so readIarImageResource
            // must yield the same pictures as the file.
            compat::testing::ScopedResource res("IAR", "SAMPLE", f.bytes);
            ASSERT_EQ(countIarImageFile(f.path.c_str()), 9);
            // Expected getFormat per entry; the RGB and ARGB differences report the same formats
            // as the RGB and ARGB bitmaps.
            const int formats[] = {0, 0, 8, 9, 12, 13, 8, 8, 9};
            for (int i = 0; i < 9; ++i) {
                SCOPED_TRACE(i);
                ImagePtr img = readIarImageFile(f.path.c_str(), i);
                ImagePtr fromRes = readIarImageResource("SAMPLE", nullptr, i);
                ASSERT_TRUE(img);
                ASSERT_TRUE(fromRes);
                EXPECT_EQ(img->getFormat(), formats[i]);
                EXPECT_EQ(img->originX, a.entries[i].originX);
                EXPECT_EQ(img->originY, a.entries[i].originY);
                EXPECT_EQ(img->width, 5);
                EXPECT_EQ(rendered(*img), rendered(*fromRes));
                // Plain bitmaps keep the stored pitch and bytes exactly; run-coded and difference
                // entries are compared only through rendering.
                if (i < 4) {
                    EXPECT_EQ(img->getPitch(), a.entries[i].pitch);
                    EXPECT_EQ(std::vector<uint8_t>(img->pixels, img->pixels + a.entries[i].pixels.size()),
                              a.entries[i].pixels);
                }
            }
            ImagePtr indexed = readIarImageFile(f.path.c_str(), 0);
            auto* bi = dynamic_cast<ImageBI*>(indexed.get());
            ASSERT_NE(bi, nullptr);
            // Palette bytes 10, 20, 30, 40 become 0xFF0A141E: the first three fill the colour bits
            // in order, alpha is forced to 0xFF, and the fourth byte is dropped. Index 3 lies past
            // the count of 3 and reads 0.
            EXPECT_EQ(bi->palette[0], 0xFF0A141Eu);
            EXPECT_EQ(bi->palette[2], 0xFFFAFBFCu);
            EXPECT_EQ(bi->palette[3], 0u);
            EXPECT_NE(dynamic_cast<ImageBS*>(readIarImageFile(f.path.c_str(), 1).get()), nullptr);
            EXPECT_NE(dynamic_cast<ImageCRGB*>(readIarImageFile(f.path.c_str(), 4).get()), nullptr);
            EXPECT_NE(dynamic_cast<ImageCARGB*>(readIarImageFile(f.path.c_str(), 5).get()), nullptr);

            // The difference over a difference: rows 1, 2 patched from entry 6, row 3 from 7.
            ImagePtr base = readIarImageFile(f.path.c_str(), 2);
            ImagePtr d2 = readIarImageFile(f.path.c_str(), 7);
            ASSERT_TRUE(base && d2);
            // Neither difference touches row 0, so entry 7's first 15 bytes (5 pixels × 3) match
            // base entry 2.
            EXPECT_EQ(0, std::memcmp(d2->getPixelAddress(0, 0), base->getPixelAddress(0, 0), 15));
            EXPECT_EQ(d2->getPixelAddress(4, 3)[0], 0xAA);
            EXPECT_EQ(d2->getPixelAddress(4, 3)[2], 0xCC);
            ImagePtr d1 = readIarImageFile(f.path.c_str(), 6);
            ASSERT_TRUE(d1);
            // Entry 6 starts at row 1, where six bytes at pixel 1 cover pixels 1 and 2. In row 2,
            // the second patch lands on pixel 4, three pixels after the end of the one-pixel first
            // patch.
            EXPECT_EQ(d1->getPixelAddress(1, 1)[0], 1);
            EXPECT_EQ(d1->getPixelAddress(2, 1)[2], 6);
            EXPECT_EQ(d1->getPixelAddress(0, 2)[0], 7);
            EXPECT_EQ(d1->getPixelAddress(4, 2)[1], 9);
            ImagePtr d3 = readIarImageFile(f.path.c_str(), 8);
            ASSERT_TRUE(d3);
            // Entry 8 patches pixel 2 of row 0 with four bytes, so byte 3 of that pixel is 4.
            EXPECT_EQ(d3->getPixelAddress(2, 0)[3], 4);
        }
    }
}

TEST(IarReader, DifferencePlacesTheBaseByReferencePoints)
{
    IarArchive a;
    IarEntry base = iarBitmap(0x01C, 2, 1, 6, {1, 1, 1, 2, 2, 2});
    base.originX = 0;
    IarEntry diff = iarBitmap(0x81C, 3, 1, 0, iarDifferenceData(0, 0, {}, 3));
    diff.originX = 1; // the base's pixel 0 lands on the result's pixel 1
    a.entries = {base, diff};
    Fixture f(writeIar(a));
    ImagePtr img = readIarImageFile(f.path.c_str(), 1);
    ASSERT_TRUE(img);
    // Result pixel 0 has no base pixel under it and stays 0; pixels 1 and 2 take the base's two
    // pixels.
    const std::vector<uint8_t> expected = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(rowsOf(*img), expected);

    // Reference points at the ends of the range: the base lands far outside.
    a.entries[0].originX = INT32_MIN + 1;
    // The distance between the two origins is close to 2^32, far beyond the 3-pixel width, so none
    // of the base is copied and the result is all zeros.
    a.entries[1].originX = INT32_MAX;
    Fixture far(writeIar(a));
    img = readIarImageFile(far.path.c_str(), 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(rowsOf(*img), std::vector<uint8_t>(9, 0));
}

TEST(IarReader, CountOfANonArchiveIsMinusOne)
{
    TempDir dir;
    // Fourteen bytes that do not form an archive header.
    writeFileBytes((dir / "x.iar").string(), {'n', 'o', 't', ' ', 'i', 'a', 'r', 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(countIarImageFile((dir / "x.iar").c_str()), -1);
    EXPECT_EQ(countIarImageFile((dir / "missing.iar").c_str()), -1);
    EXPECT_FALSE(readIarImageFile((dir / "missing.iar").c_str(), 0));
    EXPECT_FALSE(readIarImageResource("NO SUCH", nullptr, 0));
}

TEST(IarReader, PathRulesApply)
{
    IarArchive a;
    a.entries.push_back(iarBitmap(0x002, 1, 1, 1, {7}));
    TempDir dir;
    std::filesystem::create_directories(dir / "data" / "img");
    writeFileBytes((dir / "data" / "img" / "a.iar").string(), writeIar(a));
    // The file is stored as data/img/a.iar in lower case; asking with other letter case and
    // backslash separators still finds it.
    const std::string asked = (dir / "Data\\IMG\\A.IAR").string();
    EXPECT_TRUE(readIarImageFile(asked.c_str(), 0));
}

TEST(IarReader, LargestAreaBelowTheLimitDecodes)
{
    IarArchive a;
    // 4096 × 4095 is accepted, while the 4096 × 4096 case among the bad entries is rejected.
    IarEntry e = iarBitmap(0x002, 4096, 4095, 4096, std::vector<uint8_t>(size_t(4096) * 4095, 3));
    e.lzPixels = true;
    a.entries.push_back(e);
    Fixture f(writeIar(a));
    ImagePtr img = readIarImageFile(f.path.c_str(), 0);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->height, 4095);
    EXPECT_EQ(img->getPixelAddress(4095, 4094)[0], 3);
}

// change edits the valid archive before it is written, index is the entry asked for, and patch,
// when set, edits the written bytes afterwards.
struct BadCase {
    const char* name;
    std::function<void(IarArchive&)> change;
    int index = 0;
    std::function<void(std::vector<uint8_t>&)> patch = nullptr;
};

TEST(IarReader, BadEntriesGiveAnEmptyPointer)
{
    // A valid version-3 archive with one 3 × 2 RGB entry of pitch 9 (18 bytes), the starting point
    // of every case.
    auto plain = [] {
        IarArchive a;
        a.version = 3;
        a.entries.push_back(iarBitmap(0x01C, 3, 2, 9, randomBytes(18, 9)));
        return a;
    };
    const BadCase cases[] = {
        {"version 4", [](IarArchive& a) { a.version = 4; }},
        {"version 0", [](IarArchive& a) { a.version = 0; }},
        {"header size 11", [](IarArchive& a) { a.headerSize = 11; }},
        {"index record size 19", [](IarArchive& a) { a.indexSize = 19; }},
        {"capacity below count", [](IarArchive& a) { a.capacity = 0; }},
        {"index equal to count", [](IarArchive&) {}, 1},
        {"negative index", [](IarArchive&) {}, -1},
        {"v3 offset with negative high part", [](IarArchive& a) { a.offsetHigh = {0x80000000u}; }},
        {"v3 offset with a high part", [](IarArchive& a) { a.offsetHigh = {1}; }},
        {"width 0x20000", [](IarArchive& a) { a.entries[0].width = 0x20000; }},
        {"negative height", [](IarArchive& a) { a.entries[0].height = -1; }},
        {"area 4096 x 4096",
         [](IarArchive& a) {
             a.entries[0] = iarBitmap(0x002, 4096, 4096, 4096, std::vector<uint8_t>(size_t(4096) * 4096));
             a.entries[0].lzPixels = true;
         }},
        {"palette bit with size not count * 4",
         [](IarArchive& a) {
             a.entries[0].type = 0x21C;
             a.entries[0].palette = {1, 2, 3, 4, 5, 6, 7, 8};
             a.entries[0].paletteCount = 3;
         }},
        {"unknown kind", [](IarArchive& a) { a.entries[0].type = 0x03D; }},
        {"type with low bits 0", [](IarArchive& a) { a.entries[0].type = 0x100; }},
        {"compression byte 2", [](IarArchive& a) { a.entries[0].pixelCompression = 2; }},
        {"pixel size 0", [](IarArchive& a) { a.entries[0].pixelSize = 0; }},
        {"pixel size 0x4000000", [](IarArchive& a) { a.entries[0].pixelSize = 0x4000000; }},
        {"stored data shorter than unpacked", [](IarArchive& a) { a.entries[0].pixelSize = 100; }},
        {"stored size past the file", [](IarArchive& a) { a.entries[0].pixelStored = 0x3000000; }},
        {"pitch below width * 3", [](IarArchive& a) { a.entries[0].pitch = 8; }},
        {"rows past the block",
         [](IarArchive& a) {
             // A pitch of 9 over 3 rows needs 27 bytes, but the entry holds 18.
             a.entries[0].pitch = 9;
             a.entries[0].height = 3;
         }},
        {"broken runs",
         [](IarArchive& a) {
             // Run data whose single transparent run has length 5, for a 1 × 1 picture.
             a.entries[0] = iarRuns(0x13C, 1, 1, writeRunDataArgb({{{ArgbRunKind::Transparent, 5, {}}}}));
         }},
        {"LZ data that does not decode",
         [](IarArchive& a) {
             // The stored bytes are raw, so marking them as LZ gives data that does not decode.
             a.entries[0].pixelCompression = 1;
         }},
        {"difference based on itself",
         [](IarArchive& a) { a.entries[0] = iarBitmap(0x81C, 3, 2, 0, iarDifferenceData(0, 0, {}, 3)); }},
        {"difference cycle",
         [](IarArchive& a) {
             a.entries[0] = iarBitmap(0x81C, 3, 2, 0, iarDifferenceData(1, 0, {}, 3));
             a.entries.push_back(iarBitmap(0x81C, 3, 2, 0, iarDifferenceData(0, 0, {}, 3)));
         }},
        {"difference base missing",
         [](IarArchive& a) { a.entries[0] = iarBitmap(0x81C, 3, 2, 0, iarDifferenceData(7, 0, {}, 3)); }},
        {"rows 10..19 of 15",
         [](IarArchive& a) {
             a.entries.push_back(iarBitmap(0x81C, 3, 15, 0,
                                           iarDifferenceData(0, 10, std::vector<std::vector<IarPatch>>(10), 3)));
         },
         1},
        {"first row + row count wraps",
         [](IarArchive& a) {
             auto data = iarDifferenceData(0, 0xFFFFFFFFu, {}, 3);
             data[8] = 2; // row count 2
             a.entries.push_back(iarBitmap(0x81C, 3, 2, 0, data));
         },
         1},
        {"patch leaves its row",
         [](IarArchive& a) {
             // Six bytes from pixel 2 run two pixels past the end of the 3-pixel row.
             a.entries.push_back(iarBitmap(0x81C, 3, 2, 0, iarDifferenceData(0, 0, {{{2, {1, 2, 3, 4, 5, 6}}}}, 3)));
         },
         1},
        {"patch past the data",
         [](IarArchive& a) {
             auto data = iarDifferenceData(0, 0, {{{0, {1, 2, 3}}}}, 3);
             // Dropping the last byte leaves the 3-byte patch one byte short.
             data.pop_back();
             a.entries.push_back(iarBitmap(0x81C, 3, 2, 0, data));
         },
         1},
        {"difference over a base at the lowest origin",
         [](IarArchive& a) {
             a.entries[0].originX = INT32_MIN;
             a.entries.push_back(iarBitmap(0x81C, 3, 2, 0, iarDifferenceData(0, 0, {}, 3)));
         },
         1},
        {"difference over a base at the lowest origin, vertically",
         [](IarArchive& a) {
             a.entries[0].originY = INT32_MIN;
             a.entries.push_back(iarBitmap(0x83C, 3, 2, 0, iarDifferenceData(0, 0, {}, 4)));
         },
         1},
        {"difference data too short",
         [](IarArchive& a) { a.entries.push_back(iarBitmap(0x81C, 3, 2, 0, {0, 0, 0, 0})); }, 1},
        {"entry offset past the end", [](IarArchive&) {}, 0,
         [](std::vector<uint8_t>& b) {
             b[32] = 0xFF;
             b[33] = 0xFF;
         }},
        {"file cut inside the entry", [](IarArchive&) {}, 0, [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"file cut inside the header", [](IarArchive&) {}, 0, [](std::vector<uint8_t>& b) { b.resize(10); }},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        IarArchive a = plain();
        c.change(a);
        std::vector<uint8_t> bytes = writeIar(a);
        if (c.patch) {
            c.patch(bytes);
        }
        Fixture f(bytes);
        // Each case must fail three ways: as a plain read, as a read whose reported cause is not
        // None, and as the same bytes read from a resource.
        EXPECT_FALSE(readIarImageFile(f.path.c_str(), c.index));
        ImageReadFailure why = ImageReadFailure::None;
        EXPECT_FALSE(readIarImageFile(f.path.c_str(), c.index, why));
        EXPECT_NE(why, ImageReadFailure::None);
        compat::testing::ScopedResource res("IAR", "BAD", bytes);
        EXPECT_FALSE(readIarImageResource("BAD", nullptr, c.index));
    }
    // The plain archive itself decodes both ways.
    Fixture ok(writeIar(plain()));
    EXPECT_TRUE(readIarImageFile(ok.path.c_str(), 0));
}

// What the log tells of an archive that does not give a picture: the cause
// of the file as a whole (the same for every picture asked of it), or of the
// one picture.
TEST(IarReader, AFailedReadTellsItsCause)
{
    // A version-2, LZ-packed sample archive that the damaged variants start from.
    const std::vector<uint8_t> whole = writeIar(sampleArchive(2, true));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int index;
        ImageReadFailure why;
    };
    std::vector<Case> cases = {
        {"empty", {}, 0, ImageReadFailure::EmptyFile},
        {"random bytes", randomBytes(whole.size(), 77), 0, ImageReadFailure::NotAnArchive},
        {"three bytes of the magic", {'i', 'a', 'r'}, 0, ImageReadFailure::CutShort},
        {"cut inside the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 10), 0,
         ImageReadFailure::CutShort},
        {"cut in half", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), 8,
         ImageReadFailure::CutShort},
        {"index equal to count", whole, 9, ImageReadFailure::ImageNotFound},
    };
    std::vector<uint8_t> version = whole;
    for (int i = 4; i < 8; ++i)
        version[i] = i == 7 ? 0x7F : 0xFF; // the word 0x7FFFFFFF at 4
    cases.push_back({"version word 0x7FFFFFFF", version, 0, ImageReadFailure::UnsupportedVersion});
    std::vector<uint8_t> index = whole;
    // The index record size lives in bytes 12..15, little endian, and is set to 3 here.
    index[12] = 3; // index record size 3
    index[13] = index[14] = index[15] = 0;
    cases.push_back({"index record of 3 bytes", index, 0, ImageReadFailure::DamagedArchive});
    IarArchive a = sampleArchive(2, false);
    // Entry 3 gets an unknown kind, so entry 8, a difference over it, fails with the same
    // per-picture cause.
    a.entries[3].type = 0x03D;
    cases.push_back({"unknown kind", writeIar(a), 3, ImageReadFailure::DamagedImage});
    cases.push_back({"difference over an unknown kind", writeIar(a), 8, ImageReadFailure::DamagedImage});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.bytes);
        ImageReadFailure why = ImageReadFailure::None;
        EXPECT_FALSE(readIarImageFile(f.path.c_str(), c.index, why));
        EXPECT_EQ(why, c.why);
        // ImageNotFound and DamagedImage concern a single picture; isWholeFileFailure must report
        // every other cause as coming from the file.
        const bool wholeFile = c.why != ImageReadFailure::ImageNotFound && c.why != ImageReadFailure::DamagedImage;
        EXPECT_EQ(isWholeFileFailure(why), wholeFile);
        if (wholeFile) {
            // The count fails the same way, except where the header is whole.
            ImageReadFailure counted = ImageReadFailure::None;
            const int count = countIarImageFile(f.path.c_str(), counted);
            // When the header is readable, as in the half-cut file, the count succeeds with cause
            // None even though the read failed.
            EXPECT_TRUE(count == -1 ? counted == c.why : counted == ImageReadFailure::None) << count;
        }
    }

    TempDir dir;
    ImageReadFailure why = ImageReadFailure::None;
    // A missing file reports FileNotFound for both the read and the count.
    EXPECT_FALSE(readIarImageFile((dir / "missing.iar").c_str(), 0, why));
    EXPECT_EQ(why, ImageReadFailure::FileNotFound);
    EXPECT_EQ(countIarImageFile((dir / "missing.iar").c_str(), why), -1);
    EXPECT_EQ(why, ImageReadFailure::FileNotFound);
    Fixture ok(whole);
    // A successful read resets why to None, overwriting the FileNotFound left by the previous
    // call.
    EXPECT_TRUE(readIarImageFile(ok.path.c_str(), 4, why));
    EXPECT_EQ(why, ImageReadFailure::None);
}

} // namespace
