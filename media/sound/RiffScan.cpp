/*
 * Finds where a RIFF wave file's sample data lies by checking the header, then hopping from chunk
 * to chunk by each chunk's size field until a "data" chunk turns up. seekTo, readAt and fileSize
 * wrap the Win32 file calls with 64-bit positions. scanWave reads only through readAt, so every
 * read seeks first and no file position carries over between reads. The result, or the reason for
 * failure, goes into the caller's WaveLayout.
 */
#include "media/sound/RiffScan.h"

#include "compat/windows.h"

#include <cstring>

namespace nuvo::dsound::riff {
namespace {

// A plausible chunk id has four printable ASCII bytes (0x20..0x7E); scanWave uses this to tell
// whether a pad byte stands before the next chunk.
bool isChunkId(const uint8_t* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E)
            return false;
    return true;
}

} // namespace

bool seekTo(HANDLE file, uint64_t position)
{
    // SetFilePointer takes a signed distance split into two 32-bit halves, so positions above the
    // largest signed value are refused rather than turning negative.
    if (position > 0x7FFFFFFFFFFFFFFFull)
        return false;
    LONG high = static_cast<LONG>(position >> 32);
    DWORD low = SetFilePointer(file, static_cast<LONG>(static_cast<uint32_t>(position)), &high, FILE_BEGIN);
    // INVALID_SET_FILE_POINTER is also a valid low half of a large position, so it counts as
    // failure only when GetLastError reports an error.
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != 0);
}

bool readAt(HANDLE file, uint64_t position, void* buffer, uint32_t bytes)
{
    if (!seekTo(file, position))
        return false;
    DWORD got = 0;
    return ReadFile(file, buffer, bytes, &got, nullptr) && got == bytes;
}

uint64_t fileSize(HANDLE file)
{
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // Same rule as in seekTo; a failure gives size 0, which makes scanWave's size checks reject
    // the file.
    if (low == INVALID_FILE_SIZE && GetLastError() != 0)
        return 0;
    return static_cast<uint64_t>(high) << 32 | low;
}

bool scanWave(HANDLE file, uint32_t minFormatSize, WaveLayout& layout)
{
    // Reset first, so a failed scan leaves no fields from an earlier call.
    layout = WaveLayout{};
    uint8_t head[20];
    if (!readAt(file, 0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        layout.problem = WaveProblem::NotWave;
        return false;
    }
    if (std::memcmp(head + 12, "fmt ", 4) != 0) {
        layout.problem = WaveProblem::FormatNotFirst;
        return false;
    }
    // The RIFF size counts the bytes after its own 8-byte header, e.g. size 36 puts the end at 44;
    // chunks at or past this end are never read.
    const uint64_t riffEnd = static_cast<uint64_t>(le32(head + 4)) + 8;
    const uint64_t size = fileSize(file);
    const uint32_t formatSize = le32(head + 16);
    // size < 20 is tested first, so size - 20 cannot wrap; e.g. a 1000-byte file with a format
    // size of 990 fails because 990 > 980.
    if (formatSize < minFormatSize || formatSize > kMaxFormatBytes || size < 20 || formatSize > size - 20) {
        layout.problem = WaveProblem::DamagedFormat;
        return false;
    }
    layout.formatSize = formatSize;

    uint64_t position = 20 + static_cast<uint64_t>(formatSize);
    bool odd = (formatSize & 1) != 0;
    while (true) {
        uint8_t chunk[8];
        if (odd) {
            // Odd sizes are not padded; a pad byte (0 in a padded file) is
            // stepped over only when the unpadded position holds no chunk id.
            uint8_t unpadded[4];
            if (!(readAt(file, position, unpadded, 4) && isChunkId(unpadded)))
                ++position;
        }
        if (position >= riffEnd || !readAt(file, position, chunk, sizeof chunk)) {
            layout.problem = WaveProblem::NoData;
            return false;
        }
        uint32_t chunkSize = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            layout.dataOffset = position + 8;
            // The size is clipped to what the file holds: a chunk claiming 10000 bytes at offset
            // 44 in a 5044-byte file gives 5000, and cutShort is set unless the size is
            // kOpenEndedSize.
            uint64_t available = size > layout.dataOffset ? size - layout.dataOffset : 0;
            layout.dataSize = static_cast<uint32_t>(chunkSize < available ? chunkSize : available);
            layout.cutShort = chunkSize > available && chunkSize != kOpenEndedSize;
            return true;
        }
        uint8_t frames[4];
        // The frame count is taken only when the fact body has at least 4 bytes; a failed read
        // just skips it.
        if (std::memcmp(chunk, "fact", 4) == 0 && chunkSize >= 4 && readAt(file, position + 8, frames, 4)) {
            layout.hasFact = true;
            layout.factFrames = le32(frames);
        }
        position += 8 + static_cast<uint64_t>(chunkSize);
        odd = (chunkSize & 1) != 0;
    }
}

} // namespace nuvo::dsound::riff
