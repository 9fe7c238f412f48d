// Movie recording: the bottom-up frame buffer, the three compressors read back
// with ffprobe and ffmpeg, and the one message box of each failure.
#include "game/stage/AviWriter.h"

#include "compat/testing/messagebox.h"
#include "compat/testing/vfw.h"
#include "field/FieldGameSide.h"
#include "tests/support/avi_probe.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using compat::testing::VfwCall;
using ro2::AviWriter;

// mmioFOURCC packs four characters into a DWORD. These are the three compressor choices the tests
// queue: uncompressed DIB, Motion JPEG and FFV1.
constexpr DWORD kDib = mmioFOURCC('D', 'I', 'B', ' ');
constexpr DWORD kMjpg = mmioFOURCC('M', 'J', 'P', 'G');
constexpr DWORD kFfv1 = mmioFOURCC('F', 'F', 'V', '1');

class AviWriterTest : public ::testing::Test {
protected:
    // Drains message boxes and choose-dialog records left by earlier tests and clears queued
    // choices and injected failures, so each test sees only its own.
    void SetUp() override
    {
        compat::testing::takeMessageBoxes();
        compat::testing::takeCompressorChooseCalls();
        compat::testing::clearCompressorChoices();
        compat::testing::clearVfwFailures();
    }
    // Clears queued choices and failures again, so one left unused can't reach the next test.
    void TearDown() override
    {
        compat::testing::clearCompressorChoices();
        compat::testing::clearVfwFailures();
    }

    // Queues the compressor the choose dialog will return and then creates a 60 fps writer at
    // path(); 800 by 600 unless the test gives a size.
    std::shared_ptr<AviWriter> make(DWORD handler, int width = 800, int height = 600)
    {
        compat::testing::queueCompressorChoice(handler);
        return AviWriter::create(path(), width, height, 60);
    }
    std::string path() const { return (dir_ / "play.avi").string(); }

    // The boxes shown since the last call: their texts, each checked for caption and owner.
    static std::vector<std::string> boxes()
    {
        std::vector<std::string> texts;
        for (const auto& box : compat::testing::takeMessageBoxes()) {
            EXPECT_EQ(box.caption, "Error Report");
            EXPECT_EQ(box.type, MB_OK);
            texts.push_back(box.text);
        }
        return texts;
    }

    testsupport::TempDir dir_;
};

TEST_F(AviWriterTest, FrameBufferRowsArePaddedToFourBytes)
{
    // strideFor rounds a row of 3-byte pixels up to a multiple of four bytes. 800 pixels take 2400
    // bytes, already aligned; 801 take 2403, rounded to 2404; 1 takes 3, rounded to 4.
    EXPECT_EQ(AviWriter::strideFor(800), 2400);
    EXPECT_EQ(AviWriter::strideFor(801), 2404);
    EXPECT_EQ(AviWriter::strideFor(1), 4);
    auto writer = make(kDib);
    ASSERT_FALSE(writer->failed());
    // The buffer is height times stride: 600 × 2400 = 1,440,000 bytes.
    EXPECT_EQ(writer->getFrameBufferSize(), 600 * 2400);
    // No choice is queued for this writer, so its choice is cancelled, yet the buffer size still
    // follows its width and height.
    auto odd = AviWriter::create((dir_ / "odd.avi").string(), 801, 3, 60);
    EXPECT_EQ(odd->getFrameBufferSize(), 3 * 2404);
    // Takes the cancel box so it is not left for a later test.
    boxes();
}

TEST_F(AviWriterTest, ChoiceIsAskedWithKeyFrameAndDataRateOptions)
{
    auto writer = make(kMjpg);
    const auto calls = compat::testing::takeCompressorChooseCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The dialog is asked once, with the key-frame and data-rate options, and a choice was made.
    EXPECT_EQ(calls[0].flags, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE);
    EXPECT_TRUE(calls[0].chosen);
    EXPECT_TRUE(boxes().empty());
}

class AviWriterHandlerTest : public AviWriterTest, public ::testing::WithParamInterface<DWORD> {};

// 120 frames, the first red on top and blue below; read back as an upright picture.
TEST_P(AviWriterHandlerTest, WritesEveryFrameUpright)
{
    {
        // The writer lives only inside this block, so it is destroyed and the file finished before
        // ffprobe reads it.
        auto writer = make(GetParam());
        ASSERT_FALSE(writer->failed());
        auto image = writer->getFrameImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 800);
        EXPECT_EQ(image->height, 600);
        for (int i = 0; i < 120; ++i) {
            // Only frame 0 has a red top half; later frames are green on top. Only the first frame
            // is decoded below, so red on top proves the bottom-up buffer came out upright.
            image->fillRectOpaque(0, 0, 800, 300, i == 0 ? 0xff0000u : 0x00ff00u);
            image->fillRectOpaque(0, 300, 800, 300, 0x0000ffu);
            ASSERT_TRUE(writer->writeFrame()) << i;
        }
    }
    EXPECT_TRUE(boxes().empty());
    const auto probe = testsupport::probeMovie(path());
    EXPECT_EQ(probe.frames, 120);
    EXPECT_EQ(probe.width, 800);
    EXPECT_EQ(probe.height, 600);
    // ffprobe gives the frame rate as a fraction; "60/1" is 60 fps.
    EXPECT_EQ(probe.rate, "60/1");
    const auto rgb = testsupport::decodeFirstFrame(path());
    // The decoded frame is packed RGB, three bytes a pixel, with rows from top to bottom.
    ASSERT_EQ(rgb.size(), 800u * 600u * 3u);
    // The 12-level tolerance per channel leaves room for lossy Motion JPEG.
    auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
    for (int x : {0, 400, 799}) {
        const unsigned char* top = &rgb[static_cast<size_t>(x) * 3];
        EXPECT_TRUE(near(top[0], 255) && near(top[1], 0) && near(top[2], 0))
            << x << ": " << int(top[0]) << "," << int(top[1]) << "," << int(top[2]);
        // Row 599 is the bottom row, so pixel x sits at byte (599 × 800 + x) × 3.
        const unsigned char* bottom = &rgb[(static_cast<size_t>(599) * 800 + x) * 3];
        EXPECT_TRUE(near(bottom[0], 0) && near(bottom[1], 0) && near(bottom[2], 255))
            << x << ": " << int(bottom[0]) << "," << int(bottom[1]) << "," << int(bottom[2]);
    }
}

// Names each instance Dib, Mjpg or Ffv1 by its FOURCC.
INSTANTIATE_TEST_SUITE_P(Handlers, AviWriterHandlerTest, ::testing::Values(kDib, kMjpg, kFfv1),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                             return info.param == kDib ? std::string("Dib")
                                                       : info.param == kMjpg ? std::string("Mjpg")
                                                                             : std::string("Ffv1");
                         });

TEST_F(AviWriterTest, DroppedWriterLeavesACompleteMovie)
{
    {
        auto writer = make(kMjpg, 64, 48);
        for (int i = 0; i < 30; ++i) {
            // Each frame has its own green level, i × 8 shifted into the green byte (0 up to 232).
            writer->getFrameImage()->fillRectOpaque(0, 0, 64, 48, static_cast<uint32_t>(i * 8) << 8);
            writer->writeFrame();
        }
    }
    // Dropping the writer, with no other call, leaves all 30 frames readable.
    EXPECT_EQ(testsupport::probeMovie(path()).frames, 30);
}

TEST_F(AviWriterTest, FieldManagerCreatorMakesTheWriter)
{
    compat::testing::queueCompressorChoice(kDib);
    // Uses the DIB choice queued above and builds a writer for a 32 by 16 frame.
    auto writer = lumo::createFieldMovieWriter(path(), 32, 16, 60);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->failed());
    ASSERT_TRUE(writer->getFrameImage());
    EXPECT_EQ(writer->getFrameImage()->width, 32);
}

TEST_F(AviWriterTest, ReadOnlyTargetReportsOpenFailureOnly)
{
    // A folder stands where the file would go: no one can open it for writing.
    std::filesystem::create_directory(path());
    auto writer = make(kDib);
    EXPECT_TRUE(writer->failed());
    // Exactly one box is shown for the open failure, with no follow-on box from the later setup
    // calls.
    EXPECT_EQ(boxes(), std::vector<std::string>{"AVIFileOpen failed."});
    // A failed writer refuses frames without showing another box.
    EXPECT_FALSE(writer->writeFrame());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(AviWriterTest, ReadOnlyFolderReportsOpenFailure)
{
    const auto folder = dir_ / "locked";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    // If the folder is still writable, as it can be for a privileged user, its mode is restored
    // and the test is skipped.
    if (::access(folder.c_str(), W_OK) == 0) {
        ::chmod(folder.c_str(), 0755);
        GTEST_SKIP() << "permissions do not hold for this user";
    }
    compat::testing::queueCompressorChoice(kDib);
    // The folder's mode is restored right after create and before the checks, so a failing check
    // can't leave a folder the temp dir can't remove.
    auto writer = AviWriter::create((folder / "m.avi").string(), 64, 48, 60);
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(writer->failed());
    EXPECT_EQ(boxes(), std::vector<std::string>{"AVIFileOpen failed."});
}

TEST_F(AviWriterTest, CancelledChoiceStopsBeforeTheFile)
{
    auto writer = AviWriter::create(path(), 64, 48, 60); // nothing queued: cancel
    EXPECT_TRUE(writer->failed());
    EXPECT_EQ(boxes(), std::vector<std::string>{"You did not choose the compression method. Cancel AVI output."});
    // Cancelling stops before any file is created.
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_FALSE(writer->writeFrame());
}

TEST_F(AviWriterTest, EachSetupFailureShowsItsOneMessage)
{
    // Each setup call paired with the one message its failure shows.
    const std::pair<VfwCall, const char*> cases[] = {
        {VfwCall::FileOpen, "AVIFileOpen failed."},
        {VfwCall::CreateStream, "AVICreateStream failed."},
        {VfwCall::MakeCompressedStream, "AVIMakeCompressedStream failed."},
        {VfwCall::SetFormat, "AVIStreamSetFormat failed."},
    };
    for (const auto& [call, text] : cases) {
        // Only the next call of that kind fails, so each case injects its own failure.
        compat::testing::failVfwCallOnce(call);
        auto writer = make(kDib, 64, 48);
        EXPECT_TRUE(writer->failed()) << text;
        EXPECT_EQ(boxes(), std::vector<std::string>{text});
        EXPECT_FALSE(writer->writeFrame());
        EXPECT_TRUE(boxes().empty()) << text;
    }
}

TEST_F(AviWriterTest, FailedWriteStopsTheRecording)
{
    {
        auto writer = make(kDib, 64, 48);
        // Two frames go through before the write failure is injected.
        ASSERT_TRUE(writer->writeFrame());
        ASSERT_TRUE(writer->writeFrame());
        // The third write fails, which marks the writer failed and shows one box.
        compat::testing::failVfwCallOnce(VfwCall::StreamWrite);
        EXPECT_FALSE(writer->writeFrame());
        EXPECT_TRUE(writer->failed());
        EXPECT_EQ(boxes(), std::vector<std::string>{"AVIStreamWrite failed. Cannot write a picture frame."});
        // Later writes return false and show no further box.
        EXPECT_FALSE(writer->writeFrame());
        EXPECT_FALSE(writer->writeFrame());
        EXPECT_TRUE(boxes().empty());
    }
    // The finished movie holds only the two frames written before the failure.
    EXPECT_EQ(testsupport::probeMovie(path()).frames, 2);
}

} // namespace
