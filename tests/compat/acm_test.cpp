/*
 * Tests of the ACM audio conversion layer. A fixture keeps one IMA ADPCM to 16-bit PCM stream open
 * per test and pushes buffers through prepare, convert and unprepare. The tests check how
 * block-aligned calls consume input and hold back decoded output, that the size estimate is an
 * upper bound, how bad handles and unprepared headers are refused, which formats get a PCM
 * suggestion or a stream, and how 24-bit extensible PCM becomes 16-bit samples.
 */
#include "compat/acm/acm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// IMA ADPCM, mono, 256-byte blocks of 505 samples (extra data: samples per block).
struct ImaFormat {
    // Mono, 22050 Hz, 256-byte blocks, 4 bits a sample; the average rate is 22050 * 256 / 505 =
    // 11177 bytes a second, and cbSize 2 counts the samplesPerBlock WORD that follows.
    WAVEFORMATEX wave{WAVE_FORMAT_IMA_ADPCM, 1, 22050, 22050 * 256 / 505, 256, 4, 2};
    WORD samplesPerBlock = 505;
};

WAVEFORMATEX pcm16(WORD channels, DWORD rate)
{
    // Byte rate and block align follow from two bytes a sample: pcm16(2, 32000) gives 128000 bytes
    // a second and an align of 4.
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u, static_cast<WORD>(channels * 2), 16, 0};
}

class AcmStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WAVEFORMATEX dst = pcm16(1, 22050);
        ASSERT_EQ(acmStreamOpen(&stream, nullptr, &ima.wave, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
                  MMSYSERR_NOERROR);
    }
    void TearDown() override { EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR); }

    // Fills h afresh on each call and unprepares it before returning, so h can be reused and read
    // afterwards.
    MMRESULT convert(std::vector<uint8_t>& src, std::vector<uint8_t>& dst, DWORD flags, ACMSTREAMHEADER& h)
    {
        h = ACMSTREAMHEADER{};
        h.cbStruct = sizeof h;
        h.pbSrc = src.data();
        h.cbSrcLength = static_cast<DWORD>(src.size());
        h.pbDst = dst.data();
        h.cbDstLength = static_cast<DWORD>(dst.size());
        EXPECT_EQ(acmStreamPrepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
        MMRESULT r = acmStreamConvert(stream, &h, flags);
        EXPECT_EQ(acmStreamUnprepareHeader(stream, &h, 0), MMSYSERR_NOERROR);
        return r;
    }

    ImaFormat ima;
    HACMSTREAM stream = nullptr;
};

// Two whole blocks are taken from 600 bytes (512). They decode to 2 * 505 * 2 = 2020 bytes, of
// which only 1500 fit.
TEST_F(AcmStreamTest, BlockAlignConsumesWholeBlocksAndOutputWaitsForTheNextCall)
{
    std::vector<uint8_t> src(600, 0);
    std::vector<uint8_t> dst(1500);
    ACMSTREAMHEADER h;
    ASSERT_EQ(convert(src, dst, ACM_STREAMCONVERTF_BLOCKALIGN, h), MMSYSERR_NOERROR);
    EXPECT_EQ(h.cbSrcLengthUsed, 512u);
    EXPECT_EQ(h.cbDstLengthUsed, 1500u); // 2 x 505 samples decoded, 1500 bytes fit
    std::vector<uint8_t> none;
    none.push_back(0);
    // A one-byte source is less than a block, so nothing is consumed; the 520 bytes held back from
    // the first call come out now.
    ASSERT_EQ(convert(none, dst, ACM_STREAMCONVERTF_BLOCKALIGN, h), MMSYSERR_NOERROR);
    EXPECT_EQ(h.cbSrcLengthUsed, 0u);
    EXPECT_EQ(h.cbDstLengthUsed, 2020u - 1500u);

    // Without the flag everything is taken.
    std::vector<uint8_t> rest(88, 0);
    ASSERT_EQ(convert(rest, dst, 0, h), MMSYSERR_NOERROR);
    EXPECT_EQ(h.cbSrcLengthUsed, 88u);
}

TEST_F(AcmStreamTest, SizeIsAnUpperBoundAndHandlesAreChecked)
{
    DWORD out = 0;
    // 16384 bytes are 64 blocks, so at least 64 * 505 samples * 2 bytes = 64640 bytes must be
    // reported.
    ASSERT_EQ(acmStreamSize(stream, 16384, &out, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_GE(out, 16384u / 256 * 505 * 2);
    std::vector<uint8_t> src(16384, 0x5A);
    for (size_t block = 0; block < src.size(); block += 256) {
        // Bytes 2 and 3 of an IMA block header hold the step index and a reserved byte; the fill
        // value 0x5A would be past the 89-entry step table.
        src[block + 2] = 10; // step index
        src[block + 3] = 0;
    }
    std::vector<uint8_t> dst(out);
    ACMSTREAMHEADER h;
    ASSERT_EQ(convert(src, dst, ACM_STREAMCONVERTF_BLOCKALIGN, h), MMSYSERR_NOERROR);
    EXPECT_EQ(h.cbDstLengthUsed, 64u * 505 * 2);
    // A pointer to a header rather than to an opened stream must be refused as a handle.
    HACMSTREAM bogus = reinterpret_cast<HACMSTREAM>(&h);
    EXPECT_EQ(acmStreamSize(bogus, 1, &out, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamClose(bogus, 0), MMSYSERR_INVALHANDLE);
    // convert() has already unprepared h; clearing fdwStatus as well leaves the convert call with
    // no prepared flag to find.
    h.fdwStatus = 0;
    EXPECT_EQ(acmStreamConvert(stream, &h, 0), ACMERR_UNPREPARED);
}

TEST(AcmTest, SuggestsPcmOfTheSameShapeAndRefusesOtherTags)
{
    const WORD tags[] = {WAVE_FORMAT_ADPCM, WAVE_FORMAT_IMA_ADPCM, WAVE_FORMAT_ALAW, WAVE_FORMAT_MULAW,
                         WAVE_FORMAT_GSM610, WAVE_FORMAT_MPEG, WAVE_FORMAT_MPEGLAYER3};
    for (WORD tag : tags) {
        WAVEFORMATEX src{tag, 2, 32000, 16000, 512, 4, 0};
        WAVEFORMATEX dst{};
        dst.wFormatTag = WAVE_FORMAT_PCM;
        // cbSize starts at 77 to show that the suggestion writes every field, since the result is
        // compared byte for byte with pcm16.
        dst.cbSize = 77;
        ASSERT_EQ(acmFormatSuggest(nullptr, &src, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG),
                  MMSYSERR_NOERROR)
            << tag;
        WAVEFORMATEX want = pcm16(2, 32000);
        EXPECT_EQ(std::memcmp(&dst, &want, sizeof dst), 0) << tag;
    }
    WAVEFORMATEX pcm = pcm16(2, 44100);
    WAVEFORMATEX dst = pcm16(2, 44100);
    HACMSTREAM s = nullptr;
    // PCM to identical PCM is not a conversion this layer offers, and an unknown tag is refused
    // the same way.
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &pcm, &dst, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    WAVEFORMATEX vorbis{0x674F, 2, 44100, 16000, 1, 0, 0};
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &vorbis, &dst, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    WAVEFORMATEX alaw{WAVE_FORMAT_ALAW, 2, 44100, 88200, 2, 8, 0};
    WAVEFORMATEX wrongRate = pcm16(2, 22050);
    // A-law can only go to PCM of its own rate: 22050 fails, 44100 opens.
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &alaw, &wrongRate, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(acmStreamOpen(&s, nullptr, &alaw, &dst, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_NOERROR);
    // A block align of zero gives no block size to decode by, so no format is suggested.
    WAVEFORMATEX noBlock{WAVE_FORMAT_ADPCM, 2, 44100, 88200, 0, 4, 0};
    EXPECT_EQ(acmFormatSuggest(nullptr, &noBlock, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG),
              ACMERR_NOTPOSSIBLE);
}

// WAVE_FORMAT_EXTENSIBLE: its 22 extra bytes (valid bits, channel mask,
// sub-format GUID) follow the WAVEFORMATEX; a PCM sub-format is converted to
// 16-bit PCM of its channels and rate, any other is not.
#pragma pack(push, 1)
struct ExtensibleFormat {
    WAVEFORMATEX wave;
    WORD validBits;
    DWORD channelMask;
    uint8_t subFormat[16];
};
#pragma pack(pop)

ExtensibleFormat extensible(WORD channels, WORD bits, uint8_t subFormatTag, WORD extraSize = 22)
{
    // Block align is the bytes of one frame: 2 channels of 24 bits give 6, and 288000 bytes a
    // second at 48000 Hz.
    WORD align = static_cast<WORD>(channels * bits / 8);
    // Only the first byte of the sub-format GUID varies, set to the tag under test; channel mask 3
    // is used for every case.
    ExtensibleFormat f{{WAVE_FORMAT_EXTENSIBLE, channels, 48000, 48000u * align, align, bits, extraSize},
                       bits,
                       3,
                       {subFormatTag, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
                        0x9B, 0x71}};
    return f;
}

TEST(AcmTest, ExtensibleFormatOfPcmIsConverted)
{
    ExtensibleFormat src = extensible(2, 24, 1);
    WAVEFORMATEX dst{};
    dst.wFormatTag = WAVE_FORMAT_PCM;
    ASSERT_EQ(acmFormatSuggest(nullptr, &src.wave, &dst, sizeof dst, ACM_FORMATSUGGESTF_WFORMATTAG), MMSYSERR_NOERROR);
    WAVEFORMATEX want = pcm16(2, 48000);
    EXPECT_EQ(std::memcmp(&dst, &want, sizeof dst), 0);
    HACMSTREAM s = nullptr;
    ASSERT_EQ(acmStreamOpen(&s, nullptr, &src.wave, &dst, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    // Two frames of 24-bit samples: 0x123456, -0x000100, 0x7FFFFF, 0x800000.
    std::vector<uint8_t> in = {0x56, 0x34, 0x12, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    std::vector<uint8_t> out(64);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = in.data();
    h.cbSrcLength = static_cast<DWORD>(in.size());
    h.pbDst = out.data();
    h.cbDstLength = static_cast<DWORD>(out.size());
    ASSERT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(h.cbSrcLengthUsed, 12u);
    // Four 16-bit samples come from the two 24-bit frames, each keeping its upper 16 bits:
    // 0x123456 gives 0x1234, 0xFFFF00 gives -1, 0x800000 gives -0x8000.
    ASSERT_EQ(h.cbDstLengthUsed, 8u);
    int16_t samples[4];
    std::memcpy(samples, out.data(), sizeof samples);
    EXPECT_EQ(samples[0], 0x1234);
    EXPECT_EQ(samples[1], -1);
    EXPECT_EQ(samples[2], 0x7FFF);
    EXPECT_EQ(samples[3], -0x8000);
    EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_NOERROR);

    // Each refused format must fail both the suggestion and the stream open: a non-PCM sub-format,
    // a cbSize too small for the 22 extra bytes, and 12 bits a sample (a 3-byte frame).
    struct Case {
        const char* name;
        ExtensibleFormat format;
    } refused[] = {
        {"IEEE float sub-format", extensible(2, 32, 3)},
        {"no room for the sub-format", extensible(2, 16, 1, 0)},
        {"12 bits a sample", extensible(2, 12, 1)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ExtensibleFormat f = c.format;
        WAVEFORMATEX suggested{};
        suggested.wFormatTag = WAVE_FORMAT_PCM;
        EXPECT_EQ(acmFormatSuggest(nullptr, &f.wave, &suggested, sizeof suggested, ACM_FORMATSUGGESTF_WFORMATTAG),
                  ACMERR_NOTPOSSIBLE);
        WAVEFORMATEX pcm = pcm16(2, 48000);
        EXPECT_EQ(acmStreamOpen(&s, nullptr, &f.wave, &pcm, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    }
}

} // namespace
