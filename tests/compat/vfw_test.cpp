// The AVI writing calls: the compressor choice, argument checks, reference
// counting of files and streams, padded rows and injected failures.
#include "compat/vfw/vfw.h"

#include "compat/testing/vfw.h"
#include "tests/support/avi_probe.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using compat::testing::VfwCall;

// FOURCC codes of the two compressors that these tests can open.
constexpr DWORD kMjpg = mmioFOURCC('M', 'J', 'P', 'G');
constexpr DWORD kFfv1 = mmioFOURCC('F', 'F', 'V', '1');

// Builds a bottom-up BI_RGB header whose image size uses rows padded to 4 bytes. For width 5: 15
// bytes, (15 + 3) & ~3 = 16, times 3 rows = 48.
BITMAPINFOHEADER bitmapOf(int width, int height, WORD bits = 24)
{
    BITMAPINFOHEADER b{};
    b.biSize = sizeof(b);
    b.biWidth = width;
    b.biHeight = height;
    b.biPlanes = 1;
    b.biBitCount = bits;
    b.biCompression = BI_RGB;
    b.biSizeImage = static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
    return b;
}

// The frame rate is dwRate / dwScale. A rate of 0 is used to check that a stream is refused.
AVISTREAMINFOA videoInfo(DWORD handler, DWORD rate = 60)
{
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = handler;
    info.dwScale = 1;
    info.dwRate = rate;
    return info;
}

// Every test starts with the library initialised, no injected failures, no queued compressor
// choices and no recorded choose calls, so state from one test cannot leak into the next. TearDown
// clears the injections again before AVIFileExit.
class VfwTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AVIFileInit();
        compat::testing::clearVfwFailures();
        compat::testing::clearCompressorChoices();
        compat::testing::takeCompressorChooseCalls();
    }
    void TearDown() override
    {
        compat::testing::clearVfwFailures();
        compat::testing::clearCompressorChoices();
        AVIFileExit();
    }
    // Every movie goes into this test's own temporary folder.
    std::string path(const char* name = "m.avi") const { return (dir_ / name).string(); }

    // File, stream and compressed stream with the format set; false on any failure.
    bool open(DWORD handler, int width, int height, PAVIFILE& file, PAVISTREAM& stream, PAVISTREAM& compressed)
    {
        // The out parameters are nulled first, so the caller can tell which step stopped when
        // false comes back.
        file = nullptr;
        stream = compressed = nullptr;
        if (AVIFileOpenA(&file, path().c_str(), OF_CREATE | OF_WRITE | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK)
            return false;
        AVISTREAMINFOA info = videoInfo(handler);
        if (AVIFileCreateStreamA(file, &stream, &info) != AVIERR_OK)
            return false;
        AVICOMPRESSOPTIONS options{};
        options.fccType = streamtypeVIDEO;
        options.fccHandler = handler;
        if (AVIMakeCompressedStream(&compressed, stream, &options, nullptr) != AVIERR_OK)
            return false;
        BITMAPINFOHEADER b = bitmapOf(width, height);
        // The format is set on the compressed stream, and it must be set before any frame can be
        // written.
        return AVIStreamSetFormat(compressed, 0, &b, sizeof(b)) == AVIERR_OK;
    }

    testsupport::TempDir dir_;
};

TEST_F(VfwTest, StructuresKeepTheirSizes)
{
    EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
    // The four characters are packed low byte first: 'v' 0x76 ends up in the lowest byte, giving
    // 0x73646976.
    EXPECT_EQ(mmioFOURCC('v', 'i', 'd', 's'), 0x73646976u);
    // The Windows flag values OR together as 0x1000 | 0x1 | 0x40 = 4161.
    EXPECT_EQ(OF_CREATE | OF_WRITE | OF_SHARE_DENY_NONE, 4161u);
}

TEST_F(VfwTest, HeadlessChoiceAnswersFromTheQueue)
{
    COMPVARS cv{};
    cv.cbSize = sizeof(cv);
    cv.fccHandler = comptypeDIB;
    BITMAPINFOHEADER b = bitmapOf(8, 8);
    // With nothing queued the headless choice behaves like a cancel and leaves cv untouched.
    EXPECT_FALSE(ICCompressorChoose(nullptr, ICMF_CHOOSE_KEYFRAME, &b, nullptr, &cv, nullptr)) << "nothing queued";
    EXPECT_EQ(cv.fccHandler, comptypeDIB) << "a cancel leaves the settings";

    compat::testing::queueCompressorChoice(kFfv1);
    // The queue is first in, first out: the next call takes kFfv1, and the call after it takes 0
    // as a cancel.
    compat::testing::queueCompressorChoice(0);
    ASSERT_TRUE(ICCompressorChoose(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, &b, nullptr, &cv, nullptr));
    EXPECT_EQ(cv.fccHandler, kFfv1);
    EXPECT_EQ(cv.fccType, ICTYPE_VIDEO);
    // A successful choice also fills the type, a key-frame interval of 1 and the valid flag.
    EXPECT_EQ(cv.lKey, 1);
    EXPECT_TRUE(cv.dwFlags & ICMF_COMPVARS_VALID);
    // Frees what the choice stored in cv before cv is reused.
    ICCompressorFree(&cv);
    EXPECT_FALSE(ICCompressorChoose(nullptr, 0, &b, nullptr, &cv, nullptr)) << "0 queued: cancel";

    COMPVARS wrongSize{};
    wrongSize.cbSize = 12;
    compat::testing::queueCompressorChoice(kMjpg);
    // A COMPVARS of the wrong size is refused without taking or recording anything. Three calls
    // are recorded, kMjpg stays queued, and so the queue is cleared at the end.
    EXPECT_FALSE(ICCompressorChoose(nullptr, 0, &b, nullptr, &wrongSize, nullptr));

    const auto calls = compat::testing::takeCompressorChooseCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[0].chosen);
    EXPECT_TRUE(calls[1].chosen);
    EXPECT_EQ(calls[1].handler, kFfv1);
    EXPECT_EQ(calls[1].flags, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE);
    EXPECT_FALSE(calls[2].chosen);
    compat::testing::clearCompressorChoices();
}

TEST_F(VfwTest, RefusesWhatItCannotWrite)
{
    PAVIFILE file = nullptr;
    // Files are opened only for writing; a read-only open fails and leaves the handle null.
    EXPECT_NE(AVIFileOpenA(&file, path().c_str(), OF_READ, nullptr), AVIERR_OK);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(AVIFileOpenA(&file, (dir_ / "no/such/folder.avi").string().c_str(), OF_CREATE | OF_WRITE, nullptr),
              AVIERR_FILEOPEN);
    ASSERT_EQ(AVIFileOpenA(&file, path().c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);

    AVISTREAMINFOA noRate = videoInfo(comptypeDIB, 0);
    PAVISTREAM stream = nullptr;
    EXPECT_NE(AVIFileCreateStreamA(file, &stream, &noRate), AVIERR_OK);
    AVISTREAMINFOA info = videoInfo(comptypeDIB);
    ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &info), AVIERR_OK);
    PAVISTREAM second = nullptr;
    // A file takes one stream; a second one is unsupported.
    EXPECT_EQ(AVIFileCreateStreamA(file, &second, &info), AVIERR_UNSUPPORTED);

    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioFOURCC('X', 'V', 'I', 'D');
    PAVISTREAM compressed = nullptr;
    // An unknown compressor is refused, while comptypeDIB, the uncompressed form, is accepted.
    EXPECT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_NOCOMPRESSOR);
    options.fccHandler = comptypeDIB;
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, stream, &options, nullptr), AVIERR_OK);

    // 64 bytes is 4 padded rows of 16 bytes for a 5-pixel-wide, 24-bit image.
    std::vector<uint8_t> frame(16 * 4, 0);
    EXPECT_NE(AVIStreamWrite(compressed, 0, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK)
        << "no format yet";
    BITMAPINFOHEADER bits32 = bitmapOf(5, 4, 32);
    // Only 24-bit frames are accepted.
    EXPECT_EQ(AVIStreamSetFormat(compressed, 0, &bits32, sizeof(bits32)), AVIERR_BADFORMAT);
    BITMAPINFOHEADER b = bitmapOf(5, 4);
    // 20 bytes is shorter than the 40-byte header.
    EXPECT_NE(AVIStreamSetFormat(compressed, 0, &b, 20), AVIERR_OK) << "short header";
    ASSERT_EQ(AVIStreamSetFormat(compressed, 0, &b, sizeof(b)), AVIERR_OK);
    // A frame must be exactly the padded image size: 63 is one byte short of 64.
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, frame.data(), 63, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADSIZE);
    LONG samples = -1, bytes = -1;
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, frame.data(), 64, AVIIF_KEYFRAME, &samples, &bytes), AVIERR_OK);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bytes, 64);

    // The file goes first: the streams keep it open until they are released.
    AVIFileRelease(file);
    AVIStreamRelease(stream);
    // Releases are counted: the file stays open until the last stream goes, and that last release
    // returns 0.
    EXPECT_EQ(AVIStreamRelease(compressed), 0u);
    EXPECT_EQ(testsupport::probeMovie(path()).frames, 1);
}

TEST_F(VfwTest, PaddedRowsOfAnOddWidthDecodeUpright)
{
    PAVIFILE file;
    PAVISTREAM stream, compressed;
    ASSERT_TRUE(open(comptypeDIB, 5, 3, file, stream, compressed));
    // Bottom-up rows of 16 bytes (15 used): the last stored row is the top one.
    std::vector<uint8_t> frame(16 * 3, 0);
    for (int x = 0; x < 5; ++x) {
        // Pixels are stored blue, green, red, so offset +2 is red and +0 is blue.
        frame[2 * 16 + x * 3 + 2] = 200; // top row red
        frame[0 * 16 + x * 3 + 0] = 100; // bottom row blue
    }
    ASSERT_EQ(AVIStreamWrite(compressed, 0, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    const auto rgb = testsupport::decodeFirstFrame(path());
    // The decoder returns tightly packed RGB rows from top to bottom, with the padding removed: 5
    // × 3 pixels × 3 bytes.
    ASSERT_EQ(rgb.size(), 5u * 3u * 3u);
    for (int x = 0; x < 5; ++x) {
        // Row 0 must be the red top row and row 2 the blue bottom row, while the untouched middle
        // row has no green.
        EXPECT_EQ(rgb[x * 3 + 0], 200) << x;
        EXPECT_EQ(rgb[(2 * 5 + x) * 3 + 2], 100) << x;
        EXPECT_EQ(rgb[(1 * 5 + x) * 3 + 1], 0) << x;
    }
}

TEST_F(VfwTest, InjectedFailuresHappenOnce)
{
    // The injection fails only the next FileOpen call; later opens succeed.
    compat::testing::failVfwCallOnce(VfwCall::FileOpen);
    PAVIFILE file = nullptr;
    EXPECT_NE(AVIFileOpenA(&file, path().c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
    EXPECT_EQ(file, nullptr);

    PAVISTREAM stream, compressed;
    compat::testing::failVfwCallOnce(VfwCall::StreamWrite);
    // The write failure is armed before open, and open makes no write, so it hits the first
    // AVIStreamWrite.
    ASSERT_TRUE(open(kMjpg, 16, 16, file, stream, compressed));
    std::vector<uint8_t> frame(48 * 16, 90);
    EXPECT_NE(AVIStreamWrite(compressed, 0, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    EXPECT_NE(AVIStreamWrite(compressed, 1, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK)
        << "a failed stream stays failed";
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);

    // Reopening the same path replaces the earlier movie, so the probe sees only the one frame
    // written here.
    ASSERT_TRUE(open(kMjpg, 16, 16, file, stream, compressed)) << "the failures were used up";
    EXPECT_EQ(AVIStreamWrite(compressed, 0, 1, frame.data(), LONG(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    EXPECT_EQ(testsupport::probeMovie(path()).frames, 1);
}

} // namespace
