/*
 * Decodes Ogg Vorbis through vorbisfile, feeding it a byte range of a Win32 file through the four
 * callbacks below, which keep DataSource positions relative to base. open opens a whole file and
 * hands it to attach, which opens the decoder, checks the stream and fills the PCM format and
 * length. read, seek and tell then drive vorbisfile, which yields 16-bit little-endian signed
 * samples. Failures and short ranges are kept in issue_ for the caller to report.
 */
#include "media/sound/OggFileReader.h"

#include "compat/windows.h"
#include "compat/winmm/wave.h"
#include "media/sound/RiffScan.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace nuvo::dsound {

struct OggFileReader::Decoder {
    OggVorbis_File file{};
};

namespace {

using DataSource = OggFileReader::DataSource;

// Returns the count of bytes read, clamped to what is left of the range, so the decoder never
// reads past base + size.
size_t readCallback(void* buffer, size_t size, size_t count, void* datasource)
{
    auto* source = static_cast<DataSource*>(datasource);
    if (source->file == INVALID_HANDLE_VALUE || size == 0)
        return 0;
    uint64_t left = source->size > source->position ? source->size - source->position : 0;
    // Testing count > left / size tells whether count items would overrun the range without
    // computing size * count, which could overflow; for example size 1, count 4096 and left 100
    // give 100 bytes.
    uint64_t bytes = count > left / size ? left : static_cast<uint64_t>(size) * count;
    // Capped so the count fits ReadFile's DWORD and a signed 32-bit value.
    if (bytes > 0x7FFFFFFFu)
        bytes = 0x7FFFFFFFu;
    DWORD got = 0;
    if (bytes != 0 && !ReadFile(source->file, buffer, static_cast<DWORD>(bytes), &got, nullptr))
        return 0;
    source->position += got;
    return got;
}

int seekCallback(void* datasource, ogg_int64_t offset, int whence)
{
    auto* source = static_cast<DataSource*>(datasource);
    if (source->file == INVALID_HANDLE_VALUE)
        return -1;
    int64_t from;
    switch (whence) {
    case SEEK_SET: from = 0; break;
    case SEEK_CUR: from = static_cast<int64_t>(source->position); break;
    case SEEK_END: from = static_cast<int64_t>(source->size); break;
    default: return -1;
    }
    // Any target below 0 or beyond size is refused: with size 100, SEEK_END with offset 10 fails,
    // while offset -10 goes to 90.
    if ((offset < 0 && -offset > from) || (offset > 0 && offset > static_cast<int64_t>(source->size) - from))
        return -1;
    uint64_t relative = static_cast<uint64_t>(from + offset);
    if (!riff::seekTo(source->file, source->base + relative))
        return -1;
    source->position = relative;
    return 0;
}

int closeCallback(void* datasource)
{
    auto* source = static_cast<DataSource*>(datasource);
    // Resetting the source to its defaults marks the file invalid, so later read and seek
    // callbacks return 0 or -1 instead of using a closed handle.
    BOOL closed = source->file != INVALID_HANDLE_VALUE ? CloseHandle(source->file) : TRUE;
    *source = DataSource{};
    return closed ? 0 : -1;
}

long tellCallback(void* datasource)
{
    // The position is cut to its low 32 bits before widening to long.
    return static_cast<long>(static_cast<uint32_t>(static_cast<DataSource*>(datasource)->position));
}

} // namespace

OggFileReader::OggFileReader() : decoder_(std::make_unique<Decoder>()) {}

OggFileReader::~OggFileReader()
{
    close();
}

bool OggFileReader::open(const std::string& path)
{
    if (isOpen())
        return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The player tells which file and why (the issue).
        issue_ = WaveIssue{WaveProblem::CannotOpenFile, 0};
        return false;
    }
    // The range is the whole file, from offset 0.
    return attach(file, 0, riff::fileSize(file));
}

bool OggFileReader::attach(HANDLE file, uint64_t base, uint64_t size)
{
    if (isOpen()) {
        // The handle is closed even when the call is refused, because attach always takes the
        // handle over.
        CloseHandle(file);
        return false;
    }
    issue_ = WaveIssue{};
    if (!riff::seekTo(file, base)) {
        issue_.problem = WaveProblem::DamagedOgg;
        CloseHandle(file);
        return false;
    }
    uint64_t fileBytes = riff::fileSize(file);
    uint64_t available = fileBytes > base ? fileBytes - base : 0;
    // The range is clipped to the bytes the file actually holds past base.
    source_ = DataSource{file, base, size < available ? size : available, 0};
    ov_callbacks callbacks{readCallback, seekCallback, closeCallback, tellCallback};
    if (int failed = ov_open_callbacks(&source_, &decoder_->file, nullptr, 0, callbacks); failed != 0) {
        // The close callback is run by hand to close the handle; OV_ENOTVORBIS means the data is
        // not a Vorbis stream, and any other error counts as damage.
        closeCallback(&source_);
        issue_.problem = failed == OV_ENOTVORBIS ? WaveProblem::NotOgg : WaveProblem::DamagedOgg;
        return false;
    }
    vorbis_info* info = ov_info(&decoder_->file, -1);
    // An unseekable stream, or a channel count or rate whose byte rate (rate × 2 × channels) would
    // not fit a signed 32-bit value, is refused; ov_clear closes the file through the close
    // callback, so source_ only needs resetting.
    if (!ov_seekable(&decoder_->file) || info == nullptr || info->channels < 1 || info->channels > 255 ||
        info->rate < 1 || info->rate > 0x7FFFFFFF / (2 * info->channels)) {
        ov_clear(&decoder_->file);
        source_ = DataSource{};
        issue_.problem = WaveProblem::DamagedOgg;
        return false;
    }
    // The open still succeeds; issue_ carries CutShort.
    if (size > available)
        issue_.problem = WaveProblem::CutShort;
    WORD align = static_cast<WORD>(info->channels * 2);
    DWORD rate = static_cast<DWORD>(info->rate);
    // Output is 16-bit, so a frame is 2 bytes per channel: stereo at 44100 Hz gives align 4 and a
    // byte rate of 176400.
    format_ = PcmFormat{WAVE_FORMAT_PCM, static_cast<WORD>(info->channels), rate, rate * align, align, 16};
    ogg_int64_t total = ov_pcm_total(&decoder_->file, -1);
    // A negative total, which is an error, becomes length 0; larger totals are cut to 32 bits.
    length_ = total < 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(total));
    end_ = false;
    open_ = true;
    return true;
}

void OggFileReader::close()
{
    // ov_clear runs only on an opened decoder, and it closes the file through the close callback.
    if (open_)
        ov_clear(&decoder_->file);
    open_ = false;
    source_ = DataSource{};
    format_ = PcmFormat{};
    length_ = 0;
    end_ = false;
}

bool OggFileReader::read(void* buffer, uint32_t bytes, int32_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!open_)
        return false;
    char* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    if (bytes > 0x7FFFFFFFu)
        bytes = 0x7FFFFFFFu;
    // ov_read may return fewer bytes than asked, so the loop runs until the buffer is full; 0 at
    // end of stream or an error sets end_ and keeps what was decoded, still returning true.
    while (done < bytes) {
        int section = 0;
        long got = ov_read(&decoder_->file, out + done, static_cast<int>(bytes - done), 0, 2, 1, &section);
        if (got < 1) {
            end_ = true;
            break;
        }
        done += static_cast<uint32_t>(got);
    }
    if (bytesRead)
        *bytesRead = static_cast<int32_t>(done);
    return true;
}

bool OggFileReader::seek(int32_t frame)
{
    // frame is a PCM frame index for ov_pcm_seek; a good seek clears end_ so reading can go on.
    if (!open_ || ov_pcm_seek(&decoder_->file, frame) != 0)
        return false;
    end_ = false;
    return true;
}

int32_t OggFileReader::tell()
{
    if (!open_)
        return 0;
    return static_cast<int32_t>(ov_pcm_tell(&decoder_->file));
}

} // namespace nuvo::dsound
