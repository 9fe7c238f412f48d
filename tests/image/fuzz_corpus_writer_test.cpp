// Writes the corpora of fuzz/iar_reader and fuzz/pxg_reader. Disabled; run as
// RO2_CORPUS_DIR=fuzz/corpus test_image --gtest_also_run_disabled_tests
// --gtest_filter='*WriteImageFuzzCorpus*'
#include "tests/support/image_file_writer.h"
#include "tests/support/run_data_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace testsupport;

namespace {

// Deterministic filler ((i * 7 + seed) % 5) * 60, so every byte is one of 0, 60, 120, 180 or 240
// and the pattern repeats every five bytes.
std::vector<uint8_t> bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>((i * 7 + seed) % 5 * 60);
    }
    return v;
}

// Needs RO2_CORPUS_DIR and fails at the ASSERT without it. It writes iar files under iar_reader
// and pxg files under pxg_reader.
TEST(FuzzCorpus, DISABLED_WriteImageFuzzCorpus)
{
    const char* root = std::getenv("RO2_CORPUS_DIR");
    ASSERT_NE(root, nullptr);
    const std::filesystem::path iarDir = std::filesystem::path(root) / "iar_reader";
    const std::filesystem::path pxgDir = std::filesystem::path(root) / "pxg_reader";
    std::filesystem::create_directories(iarDir);
    std::filesystem::create_directories(pxgDir);

    // A 4 × 3 picture of 4-byte pixels with a 16-byte pitch. The loop sets the fourth byte of each
    // pixel to 0, 255 or 128 in turn (i = 3 gives 0, 7 gives 255, 11 gives 128), so the run
    // encoders see all three values.
    std::vector<uint8_t> sprite = bytes(4 * 4 * 3, 1);
    for (size_t i = 3; i < sprite.size(); i += 4) {
        sprite[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 128);
    }
    struct Kind {
        const char* name;
        IarEntry entry;
    };
    // A 16-byte palette for 4 entries, four bytes each, which is the size the reader accepts with
    // the palette bit.
    IarEntry indexed = iarBitmap(0x201, 4, 3, 4, bytes(12, 2));
    indexed.palette = bytes(16, 3);
    indexed.paletteCount = 4;
    const Kind kinds[] = {
        {"indexed", indexed},
        {"mask", iarBitmap(0x002, 4, 3, 4, bytes(12, 4))},
        {"rgb", iarBitmap(0x01C, 4, 3, 13, bytes(39, 5))},
        {"argb", iarBitmap(0x03C, 4, 3, 16, bytes(48, 6))},
        {"runrgb", iarRuns(0x11C, 4, 3, runDataRgbFromArgb(sprite.data(), 4, 3, 16))},
        {"runargb", iarRuns(0x13C, 4, 3, runDataArgbFromArgb(sprite.data(), 4, 3, 16))},
    };
    // Each of the six kinds goes into its own one-entry archive for versions 1 to 3, giving
    // eighteen files named v1_indexed.iar through v3_runargb.iar.
    for (int version : {1, 2, 3}) {
        for (const Kind& k : kinds) {
            IarArchive a;
            a.version = version;
            a.entries.push_back(k.entry);
            const std::string number = std::to_string(version);
            writeFileBytes((iarDir / ("v" + number + "_" + k.name + ".iar")).string(), writeIar(a));
        }
    }
    // One archive with both LZ variants: the ARGB entry with packed pixels and the indexed entry
    // with a packed palette.
    IarArchive lz;
    lz.entries.push_back(kinds[3].entry);
    lz.entries[0].lzPixels = true;
    lz.entries.push_back(indexed);
    lz.entries[1].lzPalette = true;
    writeFileBytes((iarDir / "lz.iar").string(), writeIar(lz));
    // A version-3 archive with an RGB base at entry 0 followed by difference entries. Entry 1
    // patches row 1 of entry 0, and entry 2 builds on entry 1.
    IarArchive chain;
    chain.version = 3;
    chain.entries.push_back(kinds[2].entry);
    chain.entries.push_back(iarBitmap(0x81C, 4, 3, 0, iarDifferenceData(0, 1, {{{1, {1, 2, 3}}}}, 3)));
    chain.entries.push_back(iarBitmap(0x81C, 4, 3, 0, iarDifferenceData(1, 0, {{}, {{3, {9, 9, 9}}}}, 3)));
    chain.entries.push_back(iarBitmap(0x83C, 4, 3, 0, iarDifferenceData(3, 0, {}, 4)));
    writeFileBytes((iarDir / "difference_chain.iar").string(), writeIar(chain));

    // Every record is 4 × 3; only kind, bytes per pixel, pitch and pixels vary, and the run-coded
    // records use pitch 0.
    auto record = [](uint16_t kind, uint16_t bpp, uint16_t pitch, std::vector<uint8_t> pixels) {
        PxgRecord r;
        r.kind = kind;
        r.bytesPerPixel = bpp;
        r.width = 4;
        r.height = 3;
        r.pitch = pitch;
        r.pixels = std::move(pixels);
        return r;
    };
    std::vector<PxgRecord> records = {
        record(2, 3, 12, bytes(36, 7)),
        record(6, 4, 16, bytes(48, 8)),
        record(1, 3, 0, runDataRgbFromArgb(sprite.data(), 4, 3, 16)),
        record(5, 4, 0, runDataArgbFromArgb(sprite.data(), 4, 3, 16)),
        record(2, 1, 4, bytes(12, 9)),
    };
    records[4].indexedField = 1;
    records[1].dataOffset = 16;
    writeFileBytes((pxgDir / "all_kinds.pxg").string(), writePxg(records));
    // The same five records are written again with flags 2 to form the second file.
    for (auto& r : records) {
        r.flags = 2;
    }
    writeFileBytes((pxgDir / "all_kinds_lz.pxg").string(), writePxg(records));
}

} // namespace
