#include "media/sound/AcmWavFileReader.h"

#include "compat/windows.h"
#include "media/sound/RiffScan.h"

#include <cstring>

namespace nuvo::dsound {
namespace {

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// IMA ADPCM samples come in groups per channel: bytes of a group and the
// samples it holds, by bits per sample (2 to 5).
struct ImaGroup {
    uint32_t bytes;
    uint32_t samples;
};
ImaGroup imaGroup(uint32_t bits)
{
    switch (bits) {
    case 2: return {4, 16};
    case 3: return {12, 32};
    case 5: return {20, 32};
    default: return {4, 8};
    }
}

// Frames that `bytes` bytes of a block decode to (a whole block, or the
// partial last block of a file: only its whole samples count); 0 for a block
// too short for its header.
uint32_t blockFrames(const WAVEFORMATEX& f, uint32_t bytes)
{
    const uint32_t ch = f.nChannels;
    switch (f.wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM: {
        // A 4-byte header per channel holds the first sample.
        if (bytes < 4 * ch)
            return 0;
        ImaGroup g = imaGroup(f.wBitsPerSample);
        return 1 + (bytes - 4 * ch) / (g.bytes * ch) * g.samples;
    }
    case WAVE_FORMAT_ADPCM:
        // A 7-byte header per channel holds the first two samples.
        if (bytes < 7 * ch)
            return 0;
        return 2 + (bytes - 7 * ch) * 2 / ch;
    default:
        return 0;
    }
}

// The frames of every whole block of the source, when its format fixes
// them; 0 when only the average byte rate can tell.
uint32_t framesPerBlock(const std::vector<uint8_t>& body)
{
    const auto& f = *reinterpret_cast<const WAVEFORMATEX*>(body.data());
    // The samples per block that the ADPCM formats state after the WAVEFORMATEX.
    const uint32_t stated = f.cbSize >= 2 ? le16(body.data() + sizeof(WAVEFORMATEX)) : 0;
    switch (f.wFormatTag) {
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_ADPCM: {
        // A stated count the block cannot hold is not believed.
        const uint32_t whole = blockFrames(f, f.nBlockAlign);
        return stated != 0 && stated <= whole ? stated : whole;
    }
    case WAVE_FORMAT_GSM610:
        // Microsoft's GSM 6.10: two frames of 160 samples in 65 bytes.
        return f.nBlockAlign == 65 ? 320 : 0;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
    case WAVE_FORMAT_EXTENSIBLE:
        return 1;
    default:
        return 0;
    }
}

// Why a format that nothing converts is refused. The sub-format of an
// extensible one is named by the tag in the first two bytes of its GUID; PCM
// is converted in whole bytes a sample, in frames of every channel's sample.
WaveIssue unconvertedFormatIssue(const std::vector<uint8_t>& body)
{
    const auto& f = *reinterpret_cast<const WAVEFORMATEX*>(body.data());
    if (f.wFormatTag != WAVE_FORMAT_EXTENSIBLE)
        return {WaveProblem::UnsupportedFormat, f.wFormatTag};
    // Its valid bits, channel mask and sub-format must follow.
    if (f.cbSize < 22)
        return {WaveProblem::DamagedFormat, 0};
    const uint16_t subFormat = le16(body.data() + sizeof(WAVEFORMATEX) + 6);
    if (subFormat == WAVE_FORMAT_PCM) {
        const uint32_t bits = f.wBitsPerSample;
        if (bits == 0 || bits % 8 != 0 || bits > 32)
            return {WaveProblem::UnsupportedSampleSize, bits};
        if (f.nBlockAlign != f.nChannels * (bits / 8))
            return {WaveProblem::WrongBlockAlign, f.nBlockAlign};
    }
    return {WaveProblem::UnsupportedSubFormat, subFormat};
}

} // namespace

AcmWavFileReader::~AcmWavFileReader()
{
    close();
}

bool AcmWavFileReader::open(const std::string& path)
{
    if (isOpen())
        return false;
    issue_ = WaveIssue{};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        issue_.problem = WaveProblem::CannotOpenFile;
        return false;
    }
    riff::WaveLayout layout;
    std::vector<uint8_t> format;
    if (!riff::scanWave(file, sizeof(PcmFormat), layout)) {
        issue_.problem = layout.problem;
        CloseHandle(file);
        return false;
    }
    format.resize(layout.formatSize);
    if (!riff::readAt(file, 20, format.data(), layout.formatSize)) {
        issue_.problem = WaveProblem::DamagedFormat;
        CloseHandle(file);
        return false;
    }
    // A fact chunk of 0 frames before data that holds some is a writer's
    // placeholder.
    int64_t fact = -1;
    if (layout.hasFact && (layout.factFrames != 0 || layout.dataSize == 0))
        fact = layout.factFrames;
    if (!attach(file, format, layout.dataOffset, layout.dataSize, fact))
        return false;
    if (layout.cutShort)
        issue_.problem = WaveProblem::CutShort;
    return true;
}

bool AcmWavFileReader::attach(HANDLE file, const std::vector<uint8_t>& format, uint64_t dataOffset,
                              uint32_t dataSize, int64_t factFrames)
{
    if (isOpen()) {
        CloseHandle(file);
        return false;
    }
    issue_ = WaveIssue{};
    if (format.size() < sizeof(PcmFormat) || format.size() > riff::kMaxFormatBytes) {
        issue_.problem = WaveProblem::DamagedFormat;
        CloseHandle(file);
        return false;
    }
    // The whole body, at least a WAVEFORMATEX, whose extra size never
    // reaches past what the file gave.
    sourceFormat_.assign(format.begin(), format.end());
    if (sourceFormat_.size() < sizeof(WAVEFORMATEX))
        sourceFormat_.resize(sizeof(WAVEFORMATEX), 0);
    auto* src = reinterpret_cast<WAVEFORMATEX*>(sourceFormat_.data());
    uint32_t extraRoom = static_cast<uint32_t>(sourceFormat_.size() - sizeof(WAVEFORMATEX));
    if (src->cbSize > extraRoom)
        src->cbSize = static_cast<WORD>(extraRoom);
    file_ = file;
    // An ADPCM block too short for its header holds no frame.
    const bool adpcm = src->wFormatTag == WAVE_FORMAT_IMA_ADPCM || src->wFormatTag == WAVE_FORMAT_ADPCM;
    if (src->nChannels == 0 || src->nBlockAlign == 0 || src->nAvgBytesPerSec == 0 ||
        (adpcm && blockFrames(*src, src->nBlockAlign) == 0) || !riff::seekTo(file, dataOffset)) {
        close();
        issue_.problem = WaveProblem::DamagedFormat;
        return false;
    }
    uint64_t size = riff::fileSize(file);
    uint64_t available = size > dataOffset ? size - dataOffset : 0;
    dataOffset_ = dataOffset;
    dataSize_ = static_cast<uint32_t>(dataSize < available ? dataSize : available);
    remaining_ = dataSize_;

    destination_ = WAVEFORMATEX{};
    destination_.wFormatTag = WAVE_FORMAT_PCM;
    if (acmFormatSuggest(nullptr, src, &destination_, sizeof destination_, ACM_FORMATSUGGESTF_WFORMATTAG) !=
            MMSYSERR_NOERROR ||
        destination_.nBlockAlign == 0) {
        // Nothing here converts this format.
        issue_ = unconvertedFormatIssue(sourceFormat_);
        close();
        return false;
    }
    if (!openStream(&stream_)) {
        close();
        issue_.problem = WaveProblem::DamagedFormat;
        return false;
    }
    streamOpen_ = true;
    inputSize_ = src->nBlockAlign * (16383u / src->nBlockAlign + 1);
    DWORD outputSize = 0;
    if (acmStreamSize(stream_, inputSize_, &outputSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
        outputSize == 0 || outputSize > 64u << 20) {
        close();
        issue_.problem = WaveProblem::DamagedFormat;
        return false;
    }
    outputSize_ = outputSize;
    input_.reset(new uint8_t[inputSize_]);
    output_.reset(new uint8_t[outputSize_]);

    framesPerBlock_ = framesPerBlock(sourceFormat_);
    uint64_t length;
    if (framesPerBlock_ != 0) {
        length = uint64_t{dataSize_ / src->nBlockAlign} * framesPerBlock_;
        uint32_t partial = blockFrames(*src, dataSize_ % src->nBlockAlign);
        length += partial < framesPerBlock_ ? partial : framesPerBlock_;
        // The fact chunk may leave out the padding of the last block; it
        // cannot add frames that the data does not hold.
        if (factFrames >= 0 && static_cast<uint64_t>(factFrames) < length)
            length = static_cast<uint64_t>(factFrames);
    } else if (factFrames >= 0) {
        length = static_cast<uint64_t>(factFrames);
    } else {
        length = static_cast<uint64_t>(src->nSamplesPerSec) * dataSize_ / src->nAvgBytesPerSec;
    }
    length_ = static_cast<int32_t>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length);
    position_ = 0;
    skip_ = 0;
    end_ = false;
    if (dataSize > available)
        issue_.problem = WaveProblem::CutShort;
    return true;
}

bool AcmWavFileReader::openStream(HACMSTREAM* stream)
{
    return acmStreamOpen(stream, nullptr, reinterpret_cast<LPWAVEFORMATEX>(sourceFormat_.data()), &destination_,
                         nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) == MMSYSERR_NOERROR;
}

void AcmWavFileReader::close()
{
    if (streamOpen_)
        acmStreamClose(stream_, 0);
    streamOpen_ = false;
    stream_ = nullptr;
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    dataOffset_ = 0;
    dataSize_ = remaining_ = 0;
    length_ = 0;
    position_ = 0;
    skip_ = 0;
    framesPerBlock_ = 0;
    end_ = false;
    sourceFormat_.clear();
    input_.reset();
    output_.reset();
    inputSize_ = inputFill_ = 0;
    outputSize_ = outputOffset_ = outputAvailable_ = 0;
    destination_ = WAVEFORMATEX{};
}

void AcmWavFileReader::convert()
{
    if (inputFill_ == 0)
        return;
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    header.pbSrc = input_.get();
    header.cbSrcLength = inputFill_;
    header.pbDst = output_.get();
    header.cbDstLength = outputSize_;
    if (acmStreamPrepareHeader(stream_, &header, 0) != MMSYSERR_NOERROR)
        return;
    DWORD flags = inputFill_ == inputSize_ ? ACM_STREAMCONVERTF_BLOCKALIGN : 0;
    if (acmStreamConvert(stream_, &header, flags) == MMSYSERR_NOERROR) {
        if (header.cbDstLengthUsed > 0) {
            outputOffset_ = 0;
            outputAvailable_ = header.cbDstLengthUsed;
        }
        // Consumed input is gone even when it gave no output yet (a parser
        // keeps a partial frame), so it is never decoded twice.
        uint32_t used = header.cbSrcLengthUsed < inputFill_ ? header.cbSrcLengthUsed : inputFill_;
        std::memmove(input_.get(), input_.get() + used, inputFill_ - used);
        inputFill_ -= used;
    }
    acmStreamUnprepareHeader(stream_, &header, 0);
}

bool AcmWavFileReader::read(void* buffer, uint32_t bytes, int32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!isOpen())
        return false;
    if (bytes > 0x7FFFFFFFu)
        bytes = 0x7FFFFFFFu;
    auto* out = static_cast<uint8_t*>(buffer);
    // The sound ends at its length, whatever more the blocks decode to.
    const uint64_t limit = static_cast<uint64_t>(length_) * destination_.nBlockAlign;
    uint32_t done = 0;
    while (done < bytes && position_ < limit) {
        // Feed and convert until output comes or nothing moves any more.
        while (outputAvailable_ == 0) {
            uint32_t want = inputSize_ - inputFill_ < remaining_ ? inputSize_ - inputFill_ : remaining_;
            DWORD got = 0;
            if (want != 0 && !ReadFile(file_, input_.get() + inputFill_, want, &got, nullptr))
                got = 0;
            if (got < want)
                remaining_ = 0; // the file ended early or failed
            else
                remaining_ -= got;
            inputFill_ += got;
            uint32_t fillBefore = inputFill_;
            convert();
            if (outputAvailable_ == 0 && got == 0 && inputFill_ == fillBefore)
                break;
        }
        if (outputAvailable_ == 0)
            break;
        if (skip_ != 0) {
            // The frames of the block before the one a seek asked for.
            uint32_t n = skip_ < outputAvailable_ ? static_cast<uint32_t>(skip_) : outputAvailable_;
            outputOffset_ += n;
            outputAvailable_ -= n;
            skip_ -= n;
            continue;
        }
        uint32_t n = outputAvailable_ < bytes - done ? outputAvailable_ : bytes - done;
        if (n > limit - position_)
            n = static_cast<uint32_t>(limit - position_);
        std::memcpy(out + done, output_.get() + outputOffset_, n);
        outputOffset_ += n;
        outputAvailable_ -= n;
        done += n;
        position_ += n;
    }
    if (done < bytes || position_ >= limit || (remaining_ == 0 && inputFill_ == 0 && outputAvailable_ == 0))
        end_ = true;
    if (bytesRead)
        *bytesRead = static_cast<int32_t>(done);
    return true;
}

bool AcmWavFileReader::seek(int32_t frame)
{
    if (!isOpen() || frame < 0 || frame > length_)
        return false;
    HACMSTREAM stream = nullptr;
    if (!openStream(&stream))
        return false;
    const WAVEFORMATEX& src = source();
    uint64_t offset;
    uint64_t skip = 0;
    if (framesPerBlock_ != 0) {
        // The block that holds the frame, then its frames before it.
        uint64_t block = static_cast<uint64_t>(frame) / framesPerBlock_;
        offset = block * src.nBlockAlign;
        skip = static_cast<uint64_t>(frame) - block * framesPerBlock_;
    } else {
        offset = static_cast<uint64_t>(frame) * src.nAvgBytesPerSec / src.nSamplesPerSec;
        offset -= offset % src.nBlockAlign;
    }
    if (offset > dataSize_ || !riff::seekTo(file_, dataOffset_ + offset)) {
        acmStreamClose(stream, 0);
        return false;
    }
    remaining_ = dataSize_ - static_cast<uint32_t>(offset);
    position_ = static_cast<uint64_t>(frame) * destination_.nBlockAlign;
    skip_ = skip * destination_.nBlockAlign;
    end_ = false;
    inputFill_ = 0;
    outputOffset_ = outputAvailable_ = 0;
    acmStreamClose(stream_, 0);
    stream_ = stream;
    return true;
}

int32_t AcmWavFileReader::tell()
{
    if (!isOpen() || destination_.nBlockAlign == 0)
        return 0;
    return static_cast<int32_t>(position_ / destination_.nBlockAlign);
}

PcmFormat AcmWavFileReader::getFormat() const
{
    PcmFormat f{};
    std::memcpy(&f, &destination_, sizeof f);
    return f;
}

} // namespace nuvo::dsound
