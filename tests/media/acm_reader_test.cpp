#include "compat/testing/audio.h"
#include "media/sound/AcmWavFileReader.h"
#include "media/sound/DirectSound.h"
#include "media/sound/PlainWavFileReader.h"
#include "media/sound/SoundBuffer.h"
#include "media/sound/WarFileReader.h"
#include "tests/support/sound_writer.h"
#include "tests/support/temp_dir.h"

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

uint32_t le32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

uint16_t le16(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// The pieces of a wave file the tests look at.
struct WaveParts {
    std::string format;
    size_t dataAt = 0;
    uint32_t dataSize = 0;
};

WaveParts parts(const std::string& file)
{
    WaveParts p;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = le32(file, at + 4);
        if (file.compare(at, 4, "fmt ") == 0)
            p.format = file.substr(at + 8, size);
        if (file.compare(at, 4, "data") == 0) {
            p.dataAt = at + 8;
            p.dataSize = size;
            break;
        }
        at += 8 + size + (size & 1);
    }
    return p;
}

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::vector<uint8_t> readAll(nuvo::dsound::WaveReader& reader, uint32_t chunk = 5000)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    while (true) {
        int32_t got = 0;
        EXPECT_TRUE(reader.read(buffer.data(), chunk, &got));
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

struct Codec {
    const char* name;
    const char* encoder;
    uint16_t channels;
    uint32_t rate;
    uint16_t tag;
    int tolerance;
};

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
                    double v = 0.45 * std::sin(2 * std::numbers::pi * (200 + 300 * t) * t * (ch + 1)) +
                               0.2 * (static_cast<double>(i % 997) / 997 - 0.5);
                    auto s = static_cast<int16_t>(std::lround(v * 32767));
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
            std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + source + "' -c:a " + c.encoder +
                                  (std::string(c.encoder) == "libmp3lame" ? " -b:a 128k" : "") + " '" + encoded +
                                  "' && ffmpeg -nostdin -loglevel error -y -i '" + encoded +
                                  "' -f s16le -c:a pcm_s16le '" + decoded + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static std::string path(const Codec& c, const char* suffix) { return (*dir / (c.name + std::string(suffix))).string(); }

    static testsupport::TempDir* dir;
};

testsupport::TempDir* AcmFixtures::dir = nullptr;

TEST_F(AcmFixtures, DecodesLikeTheFfmpegProgram)
{
    for (const Codec& c : kCodecs) {
        SCOPED_TRACE(c.name);
        std::string file = testsupport::readFile(path(c, ".wav"));
        EXPECT_EQ(le16(parts(file).format, 0), c.tag);
        std::string raw = testsupport::readFile(path(c, ".raw"));
        std::vector<int16_t> expected(raw.size() / 2);
        std::memcpy(expected.data(), raw.data(), expected.size() * 2);

        AcmWavFileReader reader;
        ASSERT_TRUE(reader.open(path(c, ".wav")));
        PcmFormat f = reader.getFormat();
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        EXPECT_EQ(f.blockAlign, c.channels * 2);
        EXPECT_EQ(f.bitsPerSample, 16);
        std::vector<int16_t> got = samplesOf(readAll(reader, 4097));
        EXPECT_TRUE(reader.isEnd());
        ASSERT_EQ(got.size(), expected.size());
        size_t bad = 0;
        for (size_t i = 0; i < got.size(); ++i)
            bad += std::abs(got[i] - expected[i]) > c.tolerance;
        EXPECT_EQ(bad, 0u);
        // The length is the estimate from the byte rate the file states.
        WaveParts p = parts(file);
        EXPECT_EQ(reader.getLength(),
                  static_cast<int32_t>(uint64_t{le32(p.format, 4)} * p.dataSize / le32(p.format, 8)));
    }
}

TEST_F(AcmFixtures, SeekRestartsAtTheBlockThatHoldsTheFrame)
{
    for (const Codec& c : kCodecs) {
        if (c.tag != 0x0002 && c.tag != 0x0011)
            continue;
        SCOPED_TRACE(c.name);
        std::string file = testsupport::readFile(path(c, ".wav"));
        WaveParts p = parts(file);
        uint32_t rate = le32(p.format, 4);
        uint32_t bytesPerSec = le32(p.format, 8);
        uint16_t blockAlign = le16(p.format, 12);
        AcmWavFileReader reader;
        ASSERT_TRUE(reader.open(path(c, ".wav")));
        std::vector<uint8_t> full = readAll(reader);
        uint32_t blocks = p.dataSize / blockAlign;
        size_t frameBytes = c.channels * 2u;
        size_t framesPerBlock = full.size() / frameBytes / blocks;
        for (int32_t frame : {0, 1, 7000, 20000, reader.getLength() / 2}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(reader.seek(frame));
            EXPECT_EQ(reader.tell(), frame);
            uint64_t block = static_cast<uint64_t>(frame) * bytesPerSec / rate / blockAlign;
            std::vector<uint8_t> tail = readAll(reader);
            size_t from = block * framesPerBlock * frameBytes;
            ASSERT_EQ(tail.size(), full.size() - from);
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), full.begin() + static_cast<long>(from)));
        }
        EXPECT_FALSE(reader.seek(reader.getLength() + 1));
    }
}

TEST_F(AcmFixtures, WarEntryOfKindOneDecodesTheSame)
{
    const Codec& c = kCodecs[0];
    std::string file = testsupport::readFile(path(c, ".wav"));
    WaveParts p = parts(file);
    testsupport::WarSpec war;
    testsupport::WarSound s;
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
    EXPECT_FALSE(plain.open(path(c, ".wav")));
    AcmWavFileReader acm;
    EXPECT_TRUE(acm.open(path(c, ".wav")));

    // PCM itself is not something to convert; broken formats are refused.
    std::string file = testsupport::readFile(path(c, ".wav"));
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
        broken.replace(k.at, k.bytes.size(), k.bytes);
        testsupport::writeFile(*dir / "broken.wav", broken);
        AcmWavFileReader reader;
        bool opened = reader.open((*dir / "broken.wav").string());
        if (std::string(k.name) == "extra size past the chunk") {
            // The extra size is cut to the chunk: the file still decodes.
            EXPECT_TRUE(opened);
            readAll(reader);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(reader.isOpen());
        }
    }
}

TEST_F(AcmFixtures, StaticBufferOfAnOverlongEstimateEndsInSilence)
{
    // Half the byte rate doubles the estimated length: the second half of
    // the static buffer gets no data from the decoder.
    const Codec& c = kCodecs[0];
    std::string file = testsupport::readFile(path(c, ".wav"));
    uint32_t bytesPerSec = le32(file, 28);
    uint32_t half = bytesPerSec / 2;
    for (int i = 0; i < 4; ++i)
        file[28 + i] = static_cast<char>((half >> (8 * i)) & 0xFF);
    testsupport::writeFile(*dir / "long.wav", file);
    AcmWavFileReader reader;
    ASSERT_TRUE(reader.open((*dir / "long.wav").string()));
    std::string raw = testsupport::readFile(path(c, ".raw"));
    uint32_t decodedFrames = static_cast<uint32_t>(raw.size() / 4);
    ASSERT_GT(reader.getLength(), static_cast<int32_t>(decodedFrames) + 1000);

    compat::testing::setAudioOpenFails(false);
    nuvo::dsound::DirectSound device;
    ASSERT_TRUE(device.create(nullptr));
    compat::testing::setManualAudioClock(true);
    compat::testing::setAudioCapture(true);
    compat::testing::takeAudioCapture();
    {
        nuvo::dsound::StaticSoundBuffer buffer;
        ASSERT_TRUE(buffer.create(device, reader));
        ASSERT_TRUE(buffer.play());
        ASSERT_TRUE(compat::testing::mixAudioFrames(static_cast<uint32_t>(reader.getLength())));
        std::vector<int16_t> out = compat::testing::takeAudioCapture();
        ASSERT_EQ(out.size(), static_cast<size_t>(reader.getLength()) * 2);
        size_t loud = 0;
        for (size_t i = 0; i < decodedFrames * 2; ++i)
            loud += out[i] != 0;
        EXPECT_GT(loud, decodedFrames / 2);
        for (size_t i = decodedFrames * 2; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << "sample " << i;
    }
    compat::testing::setAudioCapture(false);
    compat::testing::setManualAudioClock(false);
}

} // namespace
