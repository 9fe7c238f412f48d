#include "media/sound/AcmWavFileReader.h"

#include "compat/windows.h"
#include "media/sound/RiffScan.h"

#include <cstring>

namespace nuvo::dsound {

AcmWavFileReader::~AcmWavFileReader()
{
    close();
}

bool AcmWavFileReader::open(const std::string& path)
{
    if (isOpen())
        return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    riff::WaveLayout layout;
    std::vector<uint8_t> format;
    if (riff::scanWave(file, sizeof(PcmFormat), layout)) {
        format.resize(layout.formatSize);
        if (!riff::readAt(file, 20, format.data(), layout.formatSize))
            format.clear();
    }
    if (format.empty()) {
        CloseHandle(file);
        return false;
    }
    return attach(file, format, layout.dataOffset, layout.dataSize);
}

bool AcmWavFileReader::attach(HANDLE file, const std::vector<uint8_t>& format, uint64_t dataOffset,
                              uint32_t dataSize)
{
    if (isOpen() || format.size() < sizeof(PcmFormat) || format.size() > riff::kMaxFormatBytes) {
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
    if (src->nChannels == 0 || src->nBlockAlign == 0 || src->nAvgBytesPerSec == 0 || !riff::seekTo(file, dataOffset)) {
        close();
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
        destination_.nBlockAlign == 0 || !openStream(&stream_)) {
        close();
        return false;
    }
    streamOpen_ = true;
    inputSize_ = src->nBlockAlign * (16383u / src->nBlockAlign + 1);
    DWORD outputSize = 0;
    if (acmStreamSize(stream_, inputSize_, &outputSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
        outputSize == 0 || outputSize > 64u << 20) {
        close();
        return false;
    }
    outputSize_ = outputSize;
    input_.reset(new uint8_t[inputSize_]);
    output_.reset(new uint8_t[outputSize_]);
    uint64_t length = static_cast<uint64_t>(src->nSamplesPerSec) * dataSize_ / src->nAvgBytesPerSec;
    length_ = static_cast<int32_t>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length);
    position_ = 0;
    end_ = false;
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
    uint32_t done = 0;
    while (done < bytes) {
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
        uint32_t n = outputAvailable_ < bytes - done ? outputAvailable_ : bytes - done;
        std::memcpy(out + done, output_.get() + outputOffset_, n);
        outputOffset_ += n;
        outputAvailable_ -= n;
        done += n;
        position_ += n;
    }
    if (done < bytes || (remaining_ == 0 && inputFill_ == 0 && outputAvailable_ == 0))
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
    uint64_t offset = static_cast<uint64_t>(frame) * src.nAvgBytesPerSec / src.nSamplesPerSec;
    offset -= offset % src.nBlockAlign;
    if (offset > dataSize_ || !riff::seekTo(file_, dataOffset_ + offset)) {
        acmStreamClose(stream, 0);
        return false;
    }
    remaining_ = dataSize_ - static_cast<uint32_t>(offset);
    position_ = static_cast<uint64_t>(frame) * destination_.nBlockAlign;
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
