/*
 * Reads PCM sample bytes from a RIFF wave file, or from a data range of another open file. open
 * checks the header through riff::scanWave, reads the format at byte 20 and hands the file to
 * attach, which records the data range. read, seek and tell then track remaining_, the unread
 * bytes of that range, where a frame is blockAlign bytes.
 */
#include "media/sound/PlainWavFileReader.h"

#include "compat/windows.h"
#include "compat/winmm/wave.h"
#include "media/sound/RiffScan.h"

#include <cstring>

namespace nuvo::dsound {

bool isUsableFormat(const PcmFormat& format)
{
    // Both fields are checked against zero because seek, tell and getLength multiply or divide by
    // blockAlign.
    return format.channels != 0 && format.blockAlign != 0;
}

PlainWavFileReader::~PlainWavFileReader()
{
    close();
}

bool PlainWavFileReader::open(const std::string& path)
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
    PcmFormat format{};
    if (!riff::scanWave(file, sizeof(PcmFormat), layout)) {
        issue_.problem = layout.problem;
        CloseHandle(file);
        return false;
    }
    // Byte 20 is where the format fields begin after the 12-byte RIFF header and the 8-byte chunk
    // header, which holds when fmt is the first chunk.
    if (!riff::readAt(file, 20, &format, sizeof format)) {
        issue_.problem = WaveProblem::DamagedFormat;
        CloseHandle(file);
        return false;
    }
    // Only PCM is accepted here; the format tag goes into the issue for the log.
    if (format.formatTag != WAVE_FORMAT_PCM) {
        issue_ = WaveIssue{WaveProblem::UnsupportedFormat, format.formatTag};
        CloseHandle(file);
        return false;
    }
    if (!attach(file, format, layout.dataOffset, layout.dataSize))
        return false;
    // attach resets issue_ and checks only against the file size, so the scan's own finding of a
    // short file is added back here.
    if (layout.cutShort)
        issue_.problem = WaveProblem::CutShort;
    return true;
}

bool PlainWavFileReader::attach(HANDLE file, const PcmFormat& format, uint64_t dataOffset, uint32_t dataSize)
{
    if (isOpen()) {
        CloseHandle(file);
        return false;
    }
    issue_ = WaveIssue{};
    if (!isUsableFormat(format) || !riff::seekTo(file, dataOffset)) {
        issue_.problem = WaveProblem::DamagedFormat;
        CloseHandle(file);
        return false;
    }
    uint64_t size = riff::fileSize(file);
    uint64_t available = size > dataOffset ? size - dataOffset : 0;
    if (dataSize > available)
        issue_.problem = WaveProblem::CutShort;
    file_ = file;
    format_ = format;
    dataOffset_ = dataOffset;
    // The data size is clipped to what the file holds: a dataSize of 1000 with 600 bytes past
    // dataOffset reads only 600.
    dataSize_ = static_cast<uint32_t>(dataSize < available ? dataSize : available);
    remaining_ = dataSize_;
    return true;
}

void PlainWavFileReader::close()
{
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    dataOffset_ = 0;
    dataSize_ = 0;
    remaining_ = 0;
    format_ = PcmFormat{};
}

bool PlainWavFileReader::isOpen() const
{
    return file_ != INVALID_HANDLE_VALUE;
}

bool PlainWavFileReader::read(void* buffer, uint32_t bytes, int32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!isOpen())
        return false;
    // At most what is left of the data is read; a failed ReadFile counts as 0 bytes and still
    // returns true, so callers see a short read.
    uint32_t wanted = bytes < remaining_ ? bytes : remaining_;
    if (wanted > 0x7FFFFFFFu)
        wanted = 0x7FFFFFFFu;
    DWORD got = 0;
    if (wanted != 0 && !ReadFile(file_, buffer, wanted, &got, nullptr))
        got = 0;
    remaining_ -= got;
    if (bytesRead)
        *bytesRead = static_cast<int32_t>(got);
    return true;
}

bool PlainWavFileReader::seek(int32_t frame)
{
    if (!isOpen() || frame < 0)
        return false;
    // A frame becomes a byte offset, for example frame 100 at blockAlign 4 is byte 400; a position
    // past the data fails and leaves remaining_ as it was, while exactly dataSize_ seeks to the
    // end.
    uint64_t bytes = static_cast<uint64_t>(frame) * format_.blockAlign;
    if (bytes > dataSize_ || !riff::seekTo(file_, dataOffset_ + bytes))
        return false;
    remaining_ = dataSize_ - static_cast<uint32_t>(bytes);
    return true;
}

int32_t PlainWavFileReader::tell()
{
    if (!isOpen())
        return 0;
    // Frames consumed so far are the bytes read divided by blockAlign, so a partial frame is
    // rounded down.
    return static_cast<int32_t>((dataSize_ - remaining_) / format_.blockAlign);
}

bool PlainWavFileReader::isEnd()
{
    return isOpen() && remaining_ == 0;
}

int32_t PlainWavFileReader::getLength() const
{
    if (!isOpen())
        return 0;
    return static_cast<int32_t>(dataSize_ / format_.blockAlign);
}

} // namespace nuvo::dsound
