/*
 * Tests the sound readers: plain PCM WAV files, compressed WAV through the ACM reader, Ogg Vorbis
 * files, and entries of war archives. Fixture files are generated from WaveSpec and WarSpec into a
 * temp dir, and readAll drains a reader in fixed-size chunks. Tests check which files open and the
 * WaveProblem recorded in issue(). They also check format and loop fields, frame-based seek and
 * tell, and that a reader which failed to open reports empty values. OggReaderTest captures report
 * output to show that the readers write nothing to the log themselves.
 */
#include "media/sound/AcmWavFileReader.h"
#include "media/sound/OggFileReader.h"
#include "media/sound/PlainWavFileReader.h"
#include "media/sound/WarFileReader.h"
#include "platform/util/Report.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nuvo::dsound::AcmWavFileReader;
using nuvo::dsound::OggFileReader;
using nuvo::dsound::PcmFormat;
using nuvo::dsound::PlainWavFileReader;
using nuvo::dsound::WarFileReader;
using nuvo::dsound::WaveProblem;
using nuvo::dsound::WaveReader;
using testsupport::WaveSpec;

// Stops at the first read that yields no bytes. A failed read leaves got at -1 and ends the loop
// too, after the failure is recorded.
std::vector<uint8_t> readAll(WaveReader& reader, uint32_t chunk = 4096)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    while (true) {
        int32_t got = -1;
        EXPECT_TRUE(reader.read(buffer.data(), chunk, &got));
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

class WaveReaderTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        testsupport::writeFile(dir / name, bytes);
        return (dir / name).string();
    }
    testsupport::TempDir dir;
};

struct WaveCase {
    const char* name;
    WaveSpec desc;
    bool plainOpens;
    WaveProblem problem; // why the plain reader refuses it
};

// indexedPcm sizes the data from channels and bits, 100 frames by default.
WaveSpec withData(WaveSpec s, uint32_t frames = 100)
{
    s.data = testsupport::indexedPcm(frames, s.channels, s.bits);
    return s;
}

TEST_F(WaveReaderTest, OpensOrRefusesTheFixtures)
{
    auto desc = [](auto change) {
        WaveSpec s;
        change(s);
        return withData(s);
    };
    // The canonical header is 12 bytes of RIFF, 24 of fmt and an 8-byte data header, 44 in all.
    // Cutting to 36 therefore removes the whole data header, and cutting to 11 leaves the WAVE id
    // incomplete. The unpadded odd LIST must still be skipped correctly.
    const WaveCase cases[] = {
        {"plain 16-bit stereo", desc([](WaveSpec&) {}), true, WaveProblem::None},
        {"8-bit mono", desc([](WaveSpec& s) { s.bits = 8; s.channels = 1; }), true, WaveProblem::None},
        {"odd LIST padded", desc([](WaveSpec& s) { s.listBytes = 11; }), true, WaveProblem::None},
        {"odd LIST unpadded", desc([](WaveSpec& s) { s.listBytes = 11; s.pad = false; }), true, WaveProblem::None},
        {"even LIST", desc([](WaveSpec& s) { s.listBytes = 12; }), true, WaveProblem::None},
        {"fmt not first", desc([](WaveSpec& s) { s.listBytes = 12; s.formatFirst = false; }), false,
         WaveProblem::FormatNotFirst},
        {"tag 2", desc([](WaveSpec& s) { s.tag = 2; }), false, WaveProblem::UnsupportedFormat},
        {"block align 0", desc([](WaveSpec& s) { s.blockAlign = 0; }), false, WaveProblem::DamagedFormat},
        {"no channels", desc([](WaveSpec& s) { s.channels = 0; s.blockAlign = 4; }), false,
         WaveProblem::DamagedFormat},
        {"cut in the header", desc([](WaveSpec& s) { s.cutTo = 30; }), false, WaveProblem::DamagedFormat},
        {"cut before data", desc([](WaveSpec& s) { s.cutTo = 44 - 8; }), false, WaveProblem::NoData},
        {"RIFF size ends before data", desc([](WaveSpec& s) { s.riffSize = 20; }), false, WaveProblem::NoData},
        {"not WAVE", desc([](WaveSpec& s) { s.cutTo = 11; }), false, WaveProblem::NotWave},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write("case.wav", testsupport::waveFile(c.desc));
        PlainWavFileReader reader;
        EXPECT_EQ(reader.open(path), c.plainOpens);
        EXPECT_EQ(reader.isOpen(), c.plainOpens);
        EXPECT_EQ(reader.issue().problem, c.problem);
        if (c.plainOpens) {
            // Every file that opens holds 100 frames. Reading in 333-byte chunks, which do not
            // divide 400, must still return the data exactly.
            EXPECT_EQ(reader.getLength(), 100);
            std::vector<uint8_t> all = readAll(reader, 333);
            EXPECT_EQ(std::string(all.begin(), all.end()), c.desc.data);
            EXPECT_TRUE(reader.isEnd());
        }
    }
}

TEST_F(WaveReaderTest, FormatChunkLargerThanTheFileIsRefused)
{
    WaveSpec s = withData(WaveSpec{});
    std::string file = testsupport::waveFile(s);
    // Bytes 16..19 hold the little-endian size of the format chunk, right after the RIFF header
    // and the fmt id. Setting its top byte makes the chunk claim far more than the file holds.
    file[16] = '\xF0'; // format chunk size 0xF0000010
    file[19] = '\xF0';
    PlainWavFileReader reader;
    EXPECT_FALSE(reader.open(write("big.wav", file)));
}

TEST_F(WaveReaderTest, ShortDataChunkReadsWhatTheFileHolds)
{
    WaveSpec s = withData(WaveSpec{}, 100);
    std::string file = testsupport::waveFile(s);
    // 40 bytes is 10 frames of 4 bytes. The file still opens, with problem CutShort and a length
    // of 90 frames (360 bytes).
    file.resize(file.size() - 40); // 10 frames missing
    PlainWavFileReader reader;
    ASSERT_TRUE(reader.open(write("short.wav", file)));
    EXPECT_EQ(reader.issue().problem, WaveProblem::CutShort);
    EXPECT_EQ(reader.getLength(), 90);
    EXPECT_EQ(readAll(reader).size(), 360u);
    EXPECT_TRUE(reader.isEnd());
}

TEST_F(WaveReaderTest, ReadsSeeksAndTells)
{
    // 1250 stereo 16-bit frames is 5000 bytes.
    WaveSpec s = withData(WaveSpec{}, 1250); // 5000 bytes
    PlainWavFileReader reader;
    ASSERT_TRUE(reader.open(write("a.wav", testsupport::waveFile(s))));
    PcmFormat f = reader.getFormat();
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 44100u);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(reader.getLoopStart(), 0);
    EXPECT_EQ(reader.getLoopEnd(), 1250);
    EXPECT_EQ(reader.getLoopCount(), 0);

    // Seek and tell count frames: frame 1000 is byte 4000, which leaves 1000 bytes.
    ASSERT_TRUE(reader.seek(1000)); // 1000 bytes left
    EXPECT_EQ(reader.tell(), 1000);
    std::vector<uint8_t> buffer(4096);
    int32_t got = 0;
    ASSERT_TRUE(reader.read(buffer.data(), 4096, &got));
    EXPECT_EQ(got, 1000);
    EXPECT_EQ(std::memcmp(buffer.data(), s.data.data() + 4000, 1000), 0);
    ASSERT_TRUE(reader.read(buffer.data(), 4096, &got));
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(reader.isEnd());
    EXPECT_EQ(reader.tell(), 1250);

    // Seeking to the length is allowed. Seeking past it, or to a negative frame, is refused.
    EXPECT_TRUE(reader.seek(1250));
    EXPECT_FALSE(reader.seek(1251));
    EXPECT_FALSE(reader.seek(-1));
    EXPECT_FALSE(reader.open(write("b.wav", testsupport::waveFile(s)))); // already open
    reader.close();
    // After close, read fails and isEnd is false.
    EXPECT_FALSE(reader.read(buffer.data(), 4, &got));
    EXPECT_FALSE(reader.isEnd());
}

TEST_F(WaveReaderTest, PathsFindFilesWithBackslashesAndAnotherCase)
{
    testsupport::writeFile(dir / "Sound" / "Voice.wav", testsupport::waveFile(withData(WaveSpec{})));
    PlainWavFileReader reader;
    // The path uses backslashes and different case from the file on disk, yet open still finds it.
    EXPECT_TRUE(reader.open((dir.path().string() + "\\SOUND\\voice.WAV")));
}

TEST_F(WaveReaderTest, StreamedAboveThreeSeconds)
{
    // 132300 frames is exactly three seconds at the default 44100 Hz. Streaming is preferred only
    // above it.
    for (uint32_t frames : {132300u, 132301u}) {
        WaveSpec s;
        s.channels = 1;
        s.bits = 8;
        s.data.assign(frames, '\x80');
        PlainWavFileReader reader;
        ASSERT_TRUE(reader.open(write("len.wav", testsupport::waveFile(s))));
        EXPECT_EQ(reader.isStreamPreferred(), frames > 132300u) << frames;
    }
}

// One A-law byte as a 16-bit sample (G.711).
int16_t alawSample(uint8_t a)
{
    // XOR with 0x55 undoes the inverted even bits. The low 4 bits are the step and bits 4..6 the
    // segment; 8 or 0x108 adds the half-step bias before the segment shift. A set top bit gives a
    // positive sample. Example: 0xD5 becomes 0x80, so t is 8 and the result is +8.
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int segment = (a & 0x70) >> 4;
    t += segment == 0 ? 8 : 0x108;
    if (segment > 1)
        t <<= segment - 1;
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// The chunk after an 11-byte "LIST" chunk, in files written with and without
// the pad byte. Without pads, a data size whose low byte is printable (356 =
// 0x164) makes the four bytes one past the chunk read "atad", like an id.
TEST_F(WaveReaderTest, ChunkAfterAnOddChunkIsFoundWithOrWithoutThePad)
{
    for (uint32_t dataBytes : {356u, 400u})
        for (bool pad : {true, false}) {
            SCOPED_TRACE(std::to_string(dataBytes) + (pad ? " padded" : " unpadded"));
            WaveSpec s;
            s.listBytes = 11;
            s.pad = pad;
            s.data = testsupport::indexedPcm(dataBytes / 4, 2, 16);
            std::string file = testsupport::waveFile(s);
            // 12 bytes of RIFF, 24 of fmt, 19 of LIST (8-byte header plus 11), an optional pad, 8
            // of data header, then the data. 356 bytes is 89 frames and 400 is 100.
            ASSERT_EQ(file.size(), 12 + 24 + 19 + (pad ? 1u : 0u) + 8 + dataBytes);
            PlainWavFileReader plain;
            ASSERT_TRUE(plain.open(write("pcm.wav", file)));
            EXPECT_EQ(plain.getLength(), static_cast<int32_t>(dataBytes / 4));
            std::vector<uint8_t> all = readAll(plain, 100);
            EXPECT_EQ(std::string(all.begin(), all.end()), s.data);

            // The same layout in A-law through the compressed reader: one
            // byte a sample, every byte value in turn.
            WaveSpec a = s;
            // A-law is tag 6, mono, 8 bits at 8000 Hz, so each byte is one frame. Since 7 is odd,
            // i * 7 mod 256 takes every byte value in any 256 consecutive i. Decoding to 16 bits
            // doubles the size.
            a.tag = 6;
            a.channels = 1;
            a.bits = 8;
            a.rate = 8000;
            a.data.clear();
            for (uint32_t i = 0; i < dataBytes; ++i)
                a.data.push_back(static_cast<char>(i * 7));
            AcmWavFileReader acm;
            ASSERT_TRUE(acm.open(write("alaw.wav", testsupport::waveFile(a))));
            EXPECT_EQ(acm.getLength(), static_cast<int32_t>(dataBytes));
            std::vector<uint8_t> decoded = readAll(acm, 100);
            ASSERT_EQ(decoded.size(), dataBytes * 2);
            for (uint32_t i = 0; i < dataBytes; ++i) {
                int16_t sample;
                std::memcpy(&sample, decoded.data() + 2 * i, 2);
                ASSERT_EQ(sample, alawSample(static_cast<uint8_t>(i * 7))) << "sample " << i;
            }
        }
}

// ---- Ogg Vorbis ------------------------------------------------------------

class ReportCapture : public nuvo::util::Output {
public:
    void write(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

class OggReaderTest : public WaveReaderTest {
protected:
    void SetUp() override
    {
        // The capture is registered under the name "ogg test" at level 3. TearDown finds it by
        // that name and erases it, so later tests do not write into it.
        capture = boost::make_shared<ReportCapture>();
        nuvo::util::addReportOutput("ogg test", capture, 3);
    }
    void TearDown() override
    {
        auto& outputs = nuvo::util::getReportOutputs();
        outputs.erase(outputs.begin() + static_cast<long>(nuvo::util::findReportOutput("ogg test")));
    }
    bool reported(const std::string& text) const
    {
        for (const std::string& t : capture->texts)
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }
    boost::shared_ptr<ReportCapture> capture;
};

TEST_F(OggReaderTest, FileAndWarEntryDecodeTheSame)
{
    // 100000 stereo 16-bit frames decode to 400000 bytes.
    std::string ogg = testsupport::oggTone(100000, 2, 44100);
    OggFileReader file;
    ASSERT_TRUE(file.open(write("tone.ogg", ogg)));
    EXPECT_EQ(file.getLength(), 100000);
    PcmFormat f = file.getFormat();
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 44100u);
    EXPECT_EQ(f.avgBytesPerSec, 176400u);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bitsPerSample, 16);
    std::vector<uint8_t> fromFile = readAll(file, 1000);
    EXPECT_EQ(fromFile.size(), 400000u);
    EXPECT_TRUE(file.isEnd());

    // The Ogg data sits in entry 1 between two PCM entries. Reading it by index in 777-byte chunks
    // must match the standalone file byte for byte.
    testsupport::WarSpec war;
    war.sounds.resize(3);
    war.sounds[0].format = testsupport::pcmFormatBody(1, 8000, 8);
    war.sounds[0].data = "abcd";
    war.sounds[1].kind = 2;
    war.sounds[1].data = ogg;
    war.sounds[2].format = war.sounds[0].format;
    war.sounds[2].data = "efgh";
    WarFileReader entry;
    ASSERT_TRUE(entry.open(write("a.war", testsupport::warArchive(war)), 1));
    EXPECT_EQ(entry.getLength(), 100000);
    EXPECT_EQ(readAll(entry, 777), fromFile);

    // Frame 44100 is byte 176400 of the decoded data, so the tail must equal fromFile from that
    // point.
    ASSERT_TRUE(file.seek(44100));
    EXPECT_EQ(file.tell(), 44100);
    EXPECT_FALSE(file.isEnd());
    std::vector<uint8_t> tail = readAll(file);
    ASSERT_EQ(tail.size(), fromFile.size() - 44100 * 4);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), fromFile.begin() + 44100 * 4));
}

// The reader says why (the player names the file in the log); it writes
// nothing itself, so a sound that fails at every use fills no log.
TEST_F(OggReaderTest, TellsWhyItCannotOpenOrDecode)
{
    OggFileReader missing;
    EXPECT_FALSE(missing.open((dir / "missing.ogg").string()));
    EXPECT_EQ(missing.issue().problem, WaveProblem::CannotOpenFile);
    OggFileReader zeros;
    // 4096 zero bytes give NotOgg. The reader stays closed: read fails and tell stays 0.
    EXPECT_FALSE(zeros.open(write("zeros.ogg", std::string(4096, '\0'))));
    EXPECT_EQ(zeros.issue().problem, WaveProblem::NotOgg);
    EXPECT_FALSE(zeros.isOpen());
    int32_t got = 0;
    uint8_t b[4];
    EXPECT_FALSE(zeros.read(b, 4, &got));
    EXPECT_EQ(zeros.tell(), 0);
    EXPECT_TRUE(capture->texts.empty());
}

TEST_F(OggReaderTest, TruncatedStreamEndsEarlyWithoutFault)
{
    std::string ogg = testsupport::oggTone(50000, 1, 22050);
    OggFileReader reader;
    // Half of the file may fail to open, so the checks run only if it opens. 50000 mono 16-bit
    // frames would be 100000 bytes, and fewer must come out before the reader reports its end.
    if (reader.open(write("cut.ogg", ogg.substr(0, ogg.size() / 2)))) {
        EXPECT_LT(readAll(reader).size(), 100000u);
        EXPECT_TRUE(reader.isEnd());
    }
}

// ---- war archives -----------------------------------------------------------

testsupport::WarSpec fiveSounds()
{
    // Entry i has 100 * (i + 1) frames and loop count i, with the loop 10..50 on every entry.
    testsupport::WarSpec war;
    for (int i = 0; i < 5; ++i) {
        testsupport::WarSound s;
        s.format = testsupport::pcmFormatBody(2, 22050, 16);
        s.data = testsupport::indexedPcm(static_cast<uint32_t>(100 * (i + 1)), 2, 16);
        s.loopStart = 10;
        s.loopEnd = 50;
        s.loopCount = i;
        war.sounds.push_back(s);
    }
    return war;
}

TEST_F(WaveReaderTest, WarEntriesOpenByIndex)
{
    testsupport::WarSpec war = fiveSounds();
    war.sounds[3].flags = 1;
    std::string path = write("five.war", testsupport::warArchive(war));
    WarFileReader reader;
    // Entry 3 has 400 frames and loop count 3, and its flags 1 make it prefer streaming. Entry 0
    // keeps the default flags and does not.
    ASSERT_TRUE(reader.open(path, 3));
    EXPECT_EQ(reader.getLength(), 400);
    EXPECT_EQ(reader.getLoopStart(), 10);
    EXPECT_EQ(reader.getLoopEnd(), 50);
    EXPECT_EQ(reader.getLoopCount(), 3);
    EXPECT_TRUE(reader.isStreamPreferred());
    EXPECT_EQ(reader.getFormat().samplesPerSec, 22050u);
    std::vector<uint8_t> all = readAll(reader);
    EXPECT_EQ(std::string(all.begin(), all.end()), war.sounds[3].data);
    ASSERT_TRUE(reader.seek(399));
    EXPECT_EQ(reader.tell(), 399);

    WarFileReader other;
    ASSERT_TRUE(other.open(path, 0));
    EXPECT_FALSE(other.isStreamPreferred());
    // Only indices 0..4 exist.
    for (int32_t bad : {5, -1, 1000}) {
        WarFileReader r;
        EXPECT_FALSE(r.open(path, bad)) << bad;
    }
}

TEST_F(WaveReaderTest, WarLoopEndZeroMeansTheLength)
{
    testsupport::WarSpec war;
    testsupport::WarSound s;
    s.kind = 2;
    s.data = testsupport::oggTone(60000, 1, 44100);
    s.loopStart = 44100;
    s.loopEnd = 0;
    s.loopCount = -1;
    war.sounds.push_back(s);
    WarFileReader reader;
    // A loop end of 0 is reported as the entry's length, 60000 frames.
    ASSERT_TRUE(reader.open(write("loop.war", testsupport::warArchive(war)), 0));
    EXPECT_EQ(reader.getLoopStart(), 44100);
    EXPECT_EQ(reader.getLoopEnd(), 60000);
    EXPECT_EQ(reader.getLoopCount(), -1);
}

TEST_F(WaveReaderTest, BrokenArchivesFail)
{
    testsupport::WarSpec badMagic = fiveSounds();
    badMagic.magic = "wav ";
    testsupport::WarSpec shortTable = fiveSounds();
    std::string full = testsupport::warArchive(shortTable);
    shortTable.cutTo = static_cast<int64_t>(full.size()) - 10;
    testsupport::WarSpec kind3 = fiveSounds();
    kind3.sounds[0].kind = 3;
    testsupport::WarSpec zeroAlign = fiveSounds();
    // Offset 12 of the format body holds the low byte of block alignment. For 2-channel 16-bit
    // that value is 4, so clearing the byte makes it 0.
    zeroAlign.sounds[0].format[12] = 0;
    testsupport::WarSpec shortFormat = fiveSounds();
    shortFormat.sounds[0].format.resize(8);
    struct Case {
        const char* name;
        std::string bytes;
        int32_t index;
        WaveProblem problem;
    } cases[] = {
        {"bad magic", testsupport::warArchive(badMagic), 0, WaveProblem::DamagedArchive},
        {"short table", testsupport::warArchive(shortTable), 4, WaveProblem::DamagedArchive},
        {"header only", full.substr(0, 10), 0, WaveProblem::DamagedArchive},
        {"index past the table", full, 5, WaveProblem::NoSuchEntry},
        {"kind 3", testsupport::warArchive(kind3), 0, WaveProblem::UnknownKind},
        {"block align 0", testsupport::warArchive(zeroAlign), 0, WaveProblem::DamagedFormat},
        {"format under 16 bytes", testsupport::warArchive(shortFormat), 0, WaveProblem::DamagedFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarFileReader reader;
        EXPECT_FALSE(reader.open(write("bad.war", c.bytes), c.index));
        EXPECT_EQ(reader.issue().problem, c.problem);
        EXPECT_FALSE(reader.isOpen());
        // After a failed open the reader reports end of data, an all-zero format, length 0 and
        // tell 0, and it refuses to seek.
        EXPECT_TRUE(reader.isEnd());
        PcmFormat zero{};
        PcmFormat f = reader.getFormat();
        EXPECT_EQ(std::memcmp(&f, &zero, sizeof f), 0);
        EXPECT_EQ(reader.getLength(), 0);
        EXPECT_EQ(reader.tell(), 0);
        EXPECT_FALSE(reader.seek(0));
    }
}

} // namespace
