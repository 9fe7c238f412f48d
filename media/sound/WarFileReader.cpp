/*
 * Opens one sound from a "war " archive and reads it through an inner reader chosen by the entry's
 * kind byte. Kind 0 goes to PlainWavFileReader and kind 1 to AcmWavFileReader, after a small
 * header giving the format size and data size; kind 2 goes to OggFileReader. open reads the
 * archive header and the indexed table entry, then hands the file handle to the inner reader and
 * copies that reader's issue. On the paths where no reader has been given the handle, open closes
 * it itself. The other WaveReader methods forward to the inner reader, except that the loop end
 * comes from the entry.
 */
#include "media/sound/WarFileReader.h"

#include "compat/windows.h"
#include "media/sound/AcmWavFileReader.h"
#include "media/sound/OggFileReader.h"
#include "media/sound/PlainWavFileReader.h"
#include "media/sound/RiffScan.h"

#include <cstring>
#include <vector>

namespace nuvo::dsound {
namespace {

bool readEntry(HANDLE file, int32_t index, WarEntry& entry, WaveIssue& issue)
{
    uint8_t head[16];
    // The 16-byte header holds "war ", the table offset, the entry count and the size of one table
    // entry.
    if (!riff::readAt(file, 0, head, sizeof head) || std::memcmp(head, "war ", 4) != 0) {
        issue.problem = WaveProblem::DamagedArchive;
        return false;
    }
    uint32_t tableOffset = riff::le32(head + 4);
    uint32_t count = riff::le32(head + 8);
    uint32_t entrySize = riff::le32(head + 12);
    if (index < 0 || static_cast<uint32_t>(index) >= count) {
        // An index outside the table reports NoSuchEntry with the index as the detail.
        issue = WaveIssue{WaveProblem::NoSuchEntry, static_cast<uint32_t>(index)};
        return false;
    }
    uint8_t e[24];
    // The arithmetic is 64-bit so a large index times the entry size cannot wrap; e.g. table
    // offset 100, entry size 24 and index 3 give 8 + 100 + 72 = 180.
    uint64_t position = 8 + static_cast<uint64_t>(tableOffset) + static_cast<uint64_t>(index) * entrySize;
    if (!riff::readAt(file, position, e, sizeof e)) {
        issue.problem = WaveProblem::DamagedArchive;
        return false;
    }
    entry.dataOffset = riff::le32(e);
    entry.dataSize = riff::le32(e + 4);
    entry.loopStart = riff::le32(e + 8);
    entry.loopEnd = riff::le32(e + 12);
    // The count is stored unsigned; reading it as signed turns 0xFFFFFFFF into -1.
    entry.loopCount = static_cast<int32_t>(riff::le32(e + 16));
    entry.kind = e[20];
    entry.flags = e[21];
    return true;
}

// A wave sound of kind 0 or 1: format size, sample data size, format body, samples.
std::unique_ptr<WaveReader> openWave(HANDLE file, const WarEntry& entry, WaveIssue& issue)
{
    uint8_t head[8];
    if (!riff::readAt(file, entry.dataOffset, head, sizeof head)) {
        issue.problem = WaveProblem::DamagedArchive;
        CloseHandle(file);
        return nullptr;
    }
    uint32_t formatSize = riff::le32(head);
    uint32_t dataSize = riff::le32(head + 4);
    uint64_t bodyOffset = static_cast<uint64_t>(entry.dataOffset) + 8;
    std::vector<uint8_t> format;
    // The format body must hold at least a PcmFormat and at most kMaxFormatBytes, or the result is
    // DamagedFormat.
    if (formatSize >= sizeof(PcmFormat) && formatSize <= riff::kMaxFormatBytes) {
        format.resize(formatSize);
        if (!riff::readAt(file, bodyOffset, format.data(), formatSize))
            format.clear();
    }
    if (format.empty()) {
        issue.problem = WaveProblem::DamagedFormat;
        CloseHandle(file);
        return nullptr;
    }
    if (entry.kind == 1) {
        auto reader = std::make_unique<AcmWavFileReader>();
        // Kind 1 gets the whole format body, including its extra bytes; the samples start right
        // after it.
        bool opened = reader->attach(file, format, bodyOffset + formatSize, dataSize);
        issue = reader->issue();
        if (!opened)
            return nullptr;
        return reader;
    }
    PcmFormat pcm{};
    // Kind 0 uses only the leading PcmFormat bytes of the format body.
    std::memcpy(&pcm, format.data(), sizeof pcm);
    auto reader = std::make_unique<PlainWavFileReader>();
    bool opened = reader->attach(file, pcm, bodyOffset + formatSize, dataSize);
    issue = reader->issue();
    if (!opened)
        return nullptr;
    return reader;
}

} // namespace

WarFileReader::~WarFileReader()
{
    close();
}

bool WarFileReader::open(const std::string& path, int32_t index)
{
    // A reader that is already open refuses a second open.
    if (isOpen())
        return false;
    issue_ = WaveIssue{};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        issue_.problem = WaveProblem::CannotOpenFile;
        return false;
    }
    WarEntry entry;
    if (!readEntry(file, index, entry, issue_)) {
        CloseHandle(file);
        return false;
    }
    switch (entry.kind) {
    case 0:
    case 1:
        inner_ = openWave(file, entry, issue_);
        break;
    case 2: {
        auto ogg = std::make_unique<OggFileReader>();
        bool opened = ogg->attach(file, entry.dataOffset, entry.dataSize);
        issue_ = ogg->issue();
        if (opened)
            inner_ = std::move(ogg);
        break;
    }
    default:
        issue_ = WaveIssue{WaveProblem::UnknownKind, entry.kind};
        CloseHandle(file);
        break;
    }
    // Every failure path leaves inner_ empty, so this one test covers them all.
    if (!inner_)
        return false;
    // The entry is kept only on success, and getLoopEnd reads it.
    entry_ = entry;
    return true;
}

void WarFileReader::close()
{
    inner_.reset();
    entry_ = WarEntry{};
}

bool WarFileReader::read(void* buffer, uint32_t bytes, int32_t* bytesRead)
{
    if (!inner_) {
        // With nothing open, the byte count is still set, to 0.
        if (bytesRead)
            *bytesRead = 0;
        return false;
    }
    return inner_->read(buffer, bytes, bytesRead);
}

bool WarFileReader::seek(int32_t frame)
{
    return inner_ && inner_->seek(frame);
}

int32_t WarFileReader::tell()
{
    return inner_ ? inner_->tell() : 0;
}

bool WarFileReader::isEnd()
{
    return inner_ ? inner_->isEnd() : true;
}

PcmFormat WarFileReader::getFormat() const
{
    return inner_ ? inner_->getFormat() : PcmFormat{};
}

int32_t WarFileReader::getLength() const
{
    return inner_ ? inner_->getLength() : 0;
}

int32_t WarFileReader::getLoopEnd() const
{
    // The loop end from the entry is used only when it lies beyond the loop start; e.g. start 100
    // and end 100 fall back to the whole length.
    return entry_.loopEnd > entry_.loopStart ? static_cast<int32_t>(entry_.loopEnd) : getLength();
}

} // namespace nuvo::dsound
