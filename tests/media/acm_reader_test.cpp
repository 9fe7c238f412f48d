/*
 * Checks the compressed-wave reader against files that the ffmpeg program encodes and decodes. A
 * suite fixture builds a swept test tone once for each codec, encodes it, and writes ffmpeg's
 * 16-bit decode beside it. The fixture tests then compare the reader's samples, length, seeking,
 * archive entries and handling of damaged headers with those files. Other tests build
 * extensible-PCM files, and ADPCM or extensible formats that no frame fits, by hand, and check
 * which problem the reader reports. Every TEST_F relies on the static directory that
 * SetUpTestSuite fills and TearDownTestSuite deletes.
 */
#include "compat/testing/audio.h"
#include "media/sound/AcmWavFileReader.h"
#include "media/sound/DirectSound.h"
#include "media/sound/PlainWavFileReader.h"
#include "media/sound/SoundBuffer.h"
#include "media/sound/WarFileReader.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using nuvo::dsound::AcmWavFileReader;
using nuvo::dsound::PcmFormat;
using testsupport::le32;
using testsupport::WaveParts;
using testsupport::waveParts;

// Reads a little-endian 16-bit value at byte offset at. Each char goes through uint8_t first, so a
// byte of 0x80 or more is not sign-extended into the high byte. at + 1 must lie inside s.
uint16_t le16(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// Copies the bytes as host-order 16-bit samples. An odd trailing byte is dropped, because out
// holds bytes.size() / 2 values and memcpy copies exactly that many pairs.
std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Callers also pass 4097, 3001 and 1001, which are not multiples of the 4-byte stereo frame.
std::vector<uint8_t> readAll(nuvo::dsound::WaveReader& reader, uint32_t chunk = 5000)
{
    return testsupport::readAll(reader, chunk);
}

// One row per codec: the fixture file name, the ffmpeg encoder, the source's channels and rate,
// the format tag the encoded file must carry, and the largest per-sample difference from ffmpeg's
// decode that still counts as equal.
struct Codec {
    const char* name;
    const char* encoder;
    uint16_t channels;
    uint32_t rate;
    uint16_t tag;
    int tolerance;
};

// Only the mp3 row allows a difference of 1; the others must match exactly. Later tests pick
// kCodecs[0] (msadpcm) and kCodecs[5] (mp3) by index, so reordering rows changes what they test.
const Codec kCodecs[] = {
    {"msadpcm", "adpcm_ms", 2, 44100, 0x0002, 0},
    {"imaadpcm", "adpcm_ima_wav", 2, 22050, 0x0011, 0},
    {"alaw", "pcm_alaw", 1, 8000, 0x0006, 0},
    {"mulaw", "pcm_mulaw", 2, 11025, 0x0007, 0},
    {"gsm", "libgsm_ms", 1, 8000, 0x0031, 0},
    {"mp3", "libmp3lame", 2, 44100, 0x0055, 1},
};

// Compressed wave files and their decodes, made once by the ffmpeg program.
class AcmFixtures : public ::testing::Test {
protected:
    // Runs once before the first AcmFixtures test. For each codec it writes a 16-bit source wave,
    // then one shell command encodes it and decodes the result to raw s16le; the && runs the
    // second ffmpeg only if the first succeeds.
    static void SetUpTestSuite()
    {
        dir = new testsupport::TempDir;
        for (const Codec& c : kCodecs) {
            // A 1.5 s sweep with a ramp, so that blocks differ.
            uint32_t frames = c.rate * 3 / 2;
            std::string pcm;
            for (uint32_t i = 0; i < frames; ++i)
                for (uint16_t ch = 0; ch < c.channels; ++ch) {
                    double t = static_cast<double>(i) / c.rate;
                    // The phase term (200 + 300t)t raises the pitch from 200 Hz at t = 0, and the
                    // second channel runs at twice the first's. A 997-frame sawtooth of ±0.1 is
                    // added, so |v| stays at or under 0.55 and v * 32767 fits in int16.
                    double v = 0.45 * std::sin(2 * std::numbers::pi * (200 + 300 * t) * t * (ch + 1)) +
                               0.2 * (static_cast<double>(i % 997) / 997 - 0.5);
                    auto s = static_cast<int16_t>(std::lround(v * 32767));
                    // Low byte first, the order in which a RIFF data chunk stores 16-bit samples.
                    pcm.push_back(static_cast<char>(s & 0xFF));
                    pcm.push_back(static_cast<char>((s >> 8) & 0xFF));
                }
            testsupport::WaveSpec desc;
            desc.channels = c.channels;
            desc.rate = c.rate;
            desc.data = pcm;
            std::string source = (*dir / (std::string(c.name) + "_src.wav")).string();
            testsupport::writeFile(source, testsupport::waveFile(desc));
            std::string encoded = path(c, ".wav");
            std::string decoded = path(c, ".raw");
            // Only the MP3 encoder gets a fixed 128k bit rate. The .raw file is ffmpeg's own
            // decode of the encoded file and serves as the reference.
            std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + source + "' -c:a " + c.encoder +
                                  (std::string(c.encoder) == "libmp3lame" ? " -b:a 128k" : "") + " '" + encoded +
                                  "' && ffmpeg -nostdin -loglevel error -y -i '" + encoded +
                                  "' -f s16le -c:a pcm_s16le '" + decoded + "'";
            // A nonzero status, such as ffmpeg missing or a failed encode, returns from setup at
            // this codec, and the message shows the whole command.
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    // Runs after the last test. dir is reset to null so the deleted directory cannot be reached
    // through it.
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // Builds <dir>/<name><suffix>. It dereferences dir, so it is usable only between suite setup
    // and teardown.
    static std::string path(const Codec& c, const char* suffix) { return (*dir / (c.name + std::string(suffix))).string(); }

    // Shared by every AcmFixtures test; the tests also write adpcm.war, broken.wav and long.wav
    // into it.
    static testsupport::TempDir* dir;
};

testsupport::TempDir* AcmFixtures::dir = nullptr;

TEST_F(AcmFixtures, DecodesLikeTheFfmpegProgram)
{
    for (const Codec& c : kCodecs) {
        SCOPED_TRACE(c.name);
        std::string file = testsupport::readFile(path(c, ".wav"));
        // Offset 0 of the fmt body is the format tag, so this confirms ffmpeg wrote the codec this
        // row expects.
        EXPECT_EQ(le16(waveParts(file).format, 0), c.tag);
        std::string raw = testsupport::readFile(path(c, ".raw"));
        // ffmpeg's s16le decode, read in host order just as samplesOf reads the reader's output.
        std::vector<int16_t> expected(raw.size() / 2);
        std::memcpy(expected.data(), raw.data(), expected.size() * 2);

        AcmWavFileReader reader;
        ASSERT_TRUE(reader.open(path(c, ".wav")));
        PcmFormat f = reader.getFormat();
        // Whatever the codec, the reader presents 16-bit PCM with tag 1, so block align is two
        // bytes per channel, e.g. 4 for stereo.
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        EXPECT_EQ(f.blockAlign, c.channels * 2);
        EXPECT_EQ(f.bitsPerSample, 16);
        std::vector<int16_t> got = samplesOf(readAll(reader, 4097));
        EXPECT_TRUE(reader.isEnd());
        // The length is the frames the "fact" chunk gives; the decode ends
        // there (an MP3 file's last frame holds more than the sound).
        WaveParts p = waveParts(file);
        ASSERT_TRUE(p.hasFact);
        EXPECT_EQ(reader.getLength(), static_cast<int32_t>(p.factFrames));
        // ffmpeg's decode can be longer than the fact count (the mp3 case). The reader must stop
        // at factFrames × channels samples, or at the end of ffmpeg's output if that is shorter.
        ASSERT_EQ(got.size(), std::min<size_t>(expected.size(), size_t{p.factFrames} * c.channels));
        size_t bad = 0;
        for (size_t i = 0; i < got.size(); ++i)
            bad += std::abs(got[i] - expected[i]) > c.tolerance;
        EXPECT_EQ(bad, 0u);
    }
}

TEST_F(AcmFixtures, SeekGoesToTheFrameItself)
{
    for (const Codec& c : kCodecs) {
        // Only the two ADPCM rows, tags 0x0002 and 0x0011, are seek-tested.
        if (c.tag != 0x0002 && c.tag != 0x0011)
            continue;
        SCOPED_TRACE(c.name);
        AcmWavFileReader reader;
        ASSERT_TRUE(reader.open(path(c, ".wav")));
        std::vector<uint8_t> full = readAll(reader);
        size_t frameBytes = c.channels * 2u;
        ASSERT_EQ(full.size(), static_cast<size_t>(reader.getLength()) * frameBytes);
        // The frames cover the start, points inside blocks, the middle, the last frame and
        // getLength() itself, where the tail read must be empty. Both ADPCM fixtures hold at least
        // 1.5 s × 22050 = 33075 frames, so 20000 lies inside each.
        for (int32_t frame : {0, 1, 7000, 20000, reader.getLength() / 2, reader.getLength() - 1, reader.getLength()}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(reader.seek(frame));
            EXPECT_EQ(reader.tell(), frame);
            std::vector<uint8_t> tail = readAll(reader, 3001);
            size_t from = static_cast<size_t>(frame) * frameBytes;
            // The tail must equal the full decode from that frame on, byte for byte, so a seek
            // must land on the frame itself and not on the start of its block.
            ASSERT_EQ(tail.size(), full.size() - from);
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), full.begin() + static_cast<long>(from)));
            EXPECT_TRUE(reader.isEnd());
        }
        // Seeking to getLength() was accepted above, but one frame past it must be refused.
        EXPECT_FALSE(reader.seek(reader.getLength() + 1));
    }
}

TEST_F(AcmFixtures, WarEntryOfKindOneDecodesTheSame)
{
    const Codec& c = kCodecs[0];
    std::string file = testsupport::readFile(path(c, ".wav"));
    WaveParts p = waveParts(file);
    testsupport::WarSpec war;
    testsupport::WarSound s;
    // A kind-1 entry holds the wave's fmt body and its data chunk bytes. Read as entry 0, it must
    // give the same length and decoded bytes as the MS ADPCM wave file.
    s.kind = 1;
    s.format = p.format;
    s.data = file.substr(p.dataAt, p.dataSize);
    war.sounds.push_back(s);
    testsupport::writeFile(*dir / "adpcm.war", testsupport::warArchive(war));
    nuvo::dsound::WarFileReader entry;
    ASSERT_TRUE(entry.open((*dir / "adpcm.war").string(), 0));
    AcmWavFileReader reader;
    ASSERT_TRUE(reader.open(path(c, ".wav")));
    EXPECT_EQ(entry.getLength(), reader.getLength());
    EXPECT_EQ(readAll(entry), readAll(reader));
}

TEST_F(AcmFixtures, OpensWhatThePlainReaderRefuses)
{
    const Codec& c = kCodecs[0];
    nuvo::dsound::PlainWavFileReader plain;
    // The plain reader refuses the MS ADPCM file that the compressed reader opens.
    EXPECT_FALSE(plain.open(path(c, ".wav")));
    AcmWavFileReader acm;
    EXPECT_TRUE(acm.open(path(c, ".wav")));

    // PCM itself is not something to convert; broken formats are refused.
    std::string file = testsupport::readFile(path(c, ".wav"));
    // Offsets follow the RIFF layout. The first chunk id sits at 12 and the fmt body starts at 20,
    // so 20+2 is the channel count, 20+8 the byte rate, 20+12 the block align and 20+16 the
    // extra-size field.
    struct Case {
        const char* name;
        size_t at;
        std::string bytes;
    } cases[] = {
        {"block align 0", 20 + 12, std::string(2, '\0')},
        {"no channels", 20 + 2, std::string(2, '\0')},
        {"no byte rate", 20 + 8, std::string(4, '\0')},
        {"unknown tag", 20, std::string("\x99\x01", 2)},
        {"not fmt first", 12, "junk"},
        {"extra size past the chunk", 20 + 16, std::string("\xFF\xFF", 2)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string broken = file;
        // The replacement has the same length as the bytes it overwrites, so the file size stays
        // the same and only the field changes.
        broken.replace(k.at, k.bytes.size(), k.bytes);
        testsupport::writeFile(*dir / "broken.wav", broken);
        AcmWavFileReader reader;
        bool opened = reader.open((*dir / "broken.wav").string());
        // This is the only case that must open; every other case must fail and leave the reader
        // closed.
        if (std::string(k.name) == "extra size past the chunk") {
            // The extra size is cut to the chunk: the file still decodes.
            EXPECT_TRUE(opened);
            // Reads to the end only to run the decoder with the clamped extra size; the output is
            // not checked.
            readAll(reader);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(reader.isOpen());
        }
    }
}

TEST_F(AcmFixtures, StaticBufferOfAnOverlongEstimateEndsInSilence)
{
    // Without a "fact" chunk an MP3 file's length is estimated from its byte
    // rate: half the rate doubles it, and the second half of the static
    // buffer gets no data from the decoder.
    const Codec& c = kCodecs[5];
    std::string file = testsupport::readFile(path(c, ".wav"));
    WaveParts p = waveParts(file);
    ASSERT_TRUE(p.hasFact);
    // Overwriting the fact chunk's id hides it, so the reader has to estimate the length from the
    // byte rate.
    file.replace(p.factAt, 4, "junk");
    // The byte rate sits at offset 28, the 20 header bytes plus 8 into the fmt body. Halving it,
    // e.g. 16000 to 8000 for 128k, doubles the estimate.
    uint32_t bytesPerSec = le32(file, 28);
    uint32_t half = bytesPerSec / 2;
    for (int i = 0; i < 4; ++i)
        file[28 + i] = static_cast<char>((half >> (8 * i)) & 0xFF);
    testsupport::writeFile(*dir / "long.wav", file);
    AcmWavFileReader reader;
    ASSERT_TRUE(reader.open((*dir / "long.wav").string()));
    std::string raw = testsupport::readFile(path(c, ".raw"));
    // Each stereo 16-bit frame is 4 bytes.
    uint32_t decodedFrames = static_cast<uint32_t>(raw.size() / 4);
    // The estimate must exceed the real decode by more than 1000 frames, so that there is a tail
    // to check for silence.
    ASSERT_GT(reader.getLength(), static_cast<int32_t>(decodedFrames) + 1000);

    // The device must open, the audio clock advances only by hand, and capture is on;
    // takeAudioCapture discards anything captured earlier.
    compat::testing::setAudioOpenFails(false);
    nuvo::dsound::DirectSound device;
    ASSERT_TRUE(device.create(nullptr));
    compat::testing::setManualAudioClock(true);
    compat::testing::setAudioCapture(true);
    compat::testing::takeAudioCapture();
    {
        // Scoped so that the buffer is destroyed before capture and the manual clock are switched
        // off.
        nuvo::dsound::StaticSoundBuffer buffer;
        ASSERT_TRUE(buffer.create(device, reader));
        ASSERT_TRUE(buffer.play());
        // Mixes exactly the estimated length; the capture holds two samples per frame for the
        // mp3's two channels.
        ASSERT_TRUE(compat::testing::mixAudioFrames(static_cast<uint32_t>(reader.getLength())));
        std::vector<int16_t> out = compat::testing::takeAudioCapture();
        ASSERT_EQ(out.size(), static_cast<size_t>(reader.getLength()) * 2);
        size_t loud = 0;
        // More than decodedFrames / 2 of the first decodedFrames × 2 samples must be nonzero, so
        // the decoded part carries sound.
        for (size_t i = 0; i < decodedFrames * 2; ++i)
            loud += out[i] != 0;
        EXPECT_GT(loud, decodedFrames / 2);
        // Every sample past the decoded frames must be exactly zero.
        for (size_t i = decodedFrames * 2; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << "sample " << i;
    }
    compat::testing::setAudioCapture(false);
    compat::testing::setManualAudioClock(false);
}

// WAVE_FORMAT_EXTENSIBLE with a PCM sub-format (what common tools write for
// more than two channels or more than 16 bits) is not for the plain reader,
// whose tag is 1; the compressed reader converts it to 16-bit PCM.
TEST(AcmExtensible, PcmSubFormatIsReadAsSixteenBitPcm)
{
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        uint16_t channels;
        uint16_t bits;
    } cases[] = {{"16-bit stereo", 2, 16}, {"24-bit stereo", 2, 24}, {"8-bit mono", 1, 8}, {"32-bit 6 channels", 6, 32}};
    const uint32_t frames = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each sample carries its frame and channel in its top 16 bits.
        std::string data;
        std::vector<int16_t> expected;
        for (uint32_t i = 0; i < frames; ++i)
            for (uint16_t ch = 0; ch < c.channels; ++ch) {
                // The top 16 bits vary with frame and channel. Frame 1 of channel 1 gives (7 +
                // 1000) % 30000 − 15000 = −13993 after the unsigned wrap and the int16 cast.
                auto top = static_cast<int16_t>((i * 7 + ch * 1000) % 30000 - 15000);
                // An 8-bit sample keeps only the top byte, so its expected 16-bit value has a zero
                // low byte.
                if (c.bits == 8)
                    top = static_cast<int16_t>(static_cast<uint16_t>(top) & 0xFF00);
                expected.push_back(top);
                // The low 16 bits are filler that a 24- or 32-bit read must drop.
                uint32_t word = static_cast<uint32_t>(static_cast<uint16_t>(top)) << 16 | 0x5A5A;
                if (c.bits == 8)
                    data.push_back(static_cast<char>((word >> 24) ^ 0x80)); // unsigned 8-bit
                // Writes the top bits/8 bytes of word, low byte first: bytes 2–3 for 16 bits, 1–3
                // for 24 and all four for 32. The c.bits > 8 test skips the loop for 8-bit
                // samples.
                for (int b = 4 - c.bits / 8; c.bits > 8 && b < 4; ++b)
                    data.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
            }
        testsupport::WaveSpec wave;
        wave.tag = 0xFFFE;
        wave.channels = c.channels;
        wave.rate = 48000;
        wave.bits = c.bits;
        wave.formatExtra = testsupport::extensibleFormatExtra(c.bits, c.channels == 6 ? 0x3F : 3, 1);
        wave.data = data;
        testsupport::writeFile(dir / "x.wav", testsupport::waveFile(wave));

        nuvo::dsound::PlainWavFileReader plain;
        // The plain reader names the extensible tag 0xFFFE as the detail of UnsupportedFormat.
        EXPECT_FALSE(plain.open((dir / "x.wav").string()));
        EXPECT_EQ(plain.issue().problem, nuvo::dsound::WaveProblem::UnsupportedFormat);
        EXPECT_EQ(plain.issue().detail, 0xFFFEu);

        AcmWavFileReader reader;
        ASSERT_TRUE(reader.open((dir / "x.wav").string()));
        EXPECT_EQ(reader.issue().problem, nuvo::dsound::WaveProblem::None);
        PcmFormat f = reader.getFormat();
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, 48000u);
        EXPECT_EQ(f.bitsPerSample, 16);
        EXPECT_EQ(reader.getLength(), static_cast<int32_t>(frames));
        EXPECT_EQ(samplesOf(readAll(reader, 1001)), expected);
        // Seeking to the last frame leaves one frame, so the read gives the last c.channels
        // samples.
        ASSERT_TRUE(reader.seek(2999));
        EXPECT_EQ(samplesOf(readAll(reader)), std::vector<int16_t>(expected.end() - c.channels, expected.end()));
    }

    // Another sub-format (IEEE float) is refused, and says which.
    testsupport::WaveSpec floats;
    floats.tag = 0xFFFE;
    floats.bits = 32;
    floats.formatExtra = testsupport::extensibleFormatExtra(32, 3, 3);
    // 800 zero bytes of data. The refusal comes from the sub-format argument 3, which the reader
    // must report as the detail.
    floats.data = std::string(8 * 100, '\0');
    testsupport::writeFile(dir / "f.wav", testsupport::waveFile(floats));
    AcmWavFileReader reader;
    EXPECT_FALSE(reader.open((dir / "f.wav").string()));
    EXPECT_EQ(reader.issue().problem, nuvo::dsound::WaveProblem::UnsupportedSubFormat);
    EXPECT_EQ(reader.issue().detail, 3u);
}

// A format that cannot describe its sound is refused for what is wrong with
// it: ADPCM blocks too short for their header (no frame in any block), and
// extensible PCM whose sample size or block align no frame can have.
TEST(AcmFormats, FormatsNoFrameFitsAreRefusedForWhatIsWrong)
{
    using nuvo::dsound::WaveProblem;
    testsupport::TempDir dir;
    // Builds an ADPCM file with a chosen channel count and block align; the extra bytes claim 1017
    // samples per block whatever the align is.
    auto adpcm = [](uint16_t tag, uint16_t channels, int32_t blockAlign, bool fact) {
        testsupport::WaveSpec w;
        w.tag = tag;
        w.channels = channels;
        w.rate = 22050;
        w.bits = 4;
        w.blockAlign = blockAlign;
        w.formatExtra = std::string("\x02\x00\xF9\x03", 4); // 1017 samples a block
        w.data = std::string(7 * 1024, '\0');
        std::string file = testsupport::waveFile(w);
        if (fact) {
            // A "fact" chunk of the most frames, before "data".
            const size_t data = file.find("data");
            // The chunk goes just before data. The RIFF size at offset 4 is then rewritten as file
            // size − 8, so the header covers the 12 inserted bytes.
            file.insert(data, std::string("fact\x04\x00\x00\x00\xFF\xFF\xFF\xFF", 12));
            const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
            for (int i = 0; i < 4; ++i)
                file[4 + i] = static_cast<char>(riff >> (8 * i));
        }
        return file;
    };
    // Builds stereo extensible PCM with the chosen bits and block align. extraBytes truncates the
    // extension: the cases treat 22 as the whole extension, and 0 and 6 as missing or partial.
    auto extensible = [](uint16_t bits, int32_t blockAlign, uint16_t extraBytes = 22) {
        testsupport::WaveSpec w;
        w.tag = 0xFFFE;
        w.channels = 2;
        w.rate = 22050;
        w.bits = bits;
        w.blockAlign = blockAlign;
        w.formatExtra = testsupport::extensibleFormatExtra(24, 3, 1).substr(0, extraBytes);
        w.data = std::string(6 * 1000, '\x11');
        return testsupport::waveFile(w);
    };
    struct Case {
        const char* name;
        std::string file;
        WaveProblem problem; // None: it opens
        uint32_t detail;
    };
    // Per the cases that open, IMA stereo needs at least 8 bytes per block and MS ADPCM stereo 14;
    // one byte fewer is DamagedFormat. 24-bit stereo extensible needs block align 2 × 3 = 6, so 7
    // gives WrongBlockAlign with 7 as the detail.
    const Case cases[] = {
        {"IMA stereo, block align 1", adpcm(0x11, 2, 1, true), WaveProblem::DamagedFormat, 0},
        {"IMA stereo, block align 1, no fact", adpcm(0x11, 2, 1, false), WaveProblem::DamagedFormat, 0},
        {"IMA stereo, block align 7", adpcm(0x11, 2, 7, true), WaveProblem::DamagedFormat, 0},
        {"IMA mono, block align 3", adpcm(0x11, 1, 3, false), WaveProblem::DamagedFormat, 0},
        {"IMA stereo, just its header", adpcm(0x11, 2, 8, false), WaveProblem::None, 0},
        {"MS ADPCM stereo, block align 13", adpcm(0x02, 2, 13, false), WaveProblem::DamagedFormat, 0},
        {"MS ADPCM stereo, just its header", adpcm(0x02, 2, 14, false), WaveProblem::None, 0},
        {"extensible PCM, 24 bits, block align 7", extensible(24, 7), WaveProblem::WrongBlockAlign, 7},
        {"extensible PCM, 20 bits", extensible(20, 5), WaveProblem::UnsupportedSampleSize, 20},
        {"extensible PCM, 40 bits", extensible(40, 10), WaveProblem::UnsupportedSampleSize, 40},
        {"extensible without its extension", extensible(24, 6, 0), WaveProblem::DamagedFormat, 0},
        {"extensible with a part of its extension", extensible(24, 6, 6), WaveProblem::DamagedFormat, 0},
        {"extensible PCM, 24 bits", extensible(24, 6), WaveProblem::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(dir / "x.wav", c.file);
        AcmWavFileReader reader;
        // open must succeed exactly when no problem is expected, and issue() must give the
        // expected problem and detail either way.
        EXPECT_EQ(reader.open((dir / "x.wav").string()), c.problem == WaveProblem::None);
        EXPECT_EQ(reader.issue().problem, c.problem);
        EXPECT_EQ(reader.issue().detail, c.detail);
        if (c.problem == WaveProblem::None) {
            EXPECT_GT(reader.getLength(), 0);
            EXPECT_FALSE(readAll(reader).empty());
        }
    }
}

} // namespace
