/*
 * Builds sound test data as byte strings: PCM samples whose values reveal their frame index, WAVE
 * files, war archives and Ogg Vorbis streams, all integers little-endian. waveFile assembles RIFF
 * chunks through chunk() and lets the spec reorder and pad them, override block alignment and RIFF
 * size, or cut the file short. warArchive writes a 16-byte header, then the sound bodies, then a
 * table whose offsets point back into them. oggVorbis drives libvorbis and libogg, pulling samples
 * from a callback in blocks, and oggTone feeds it sine waves.
 */
#include "tools/writers/sound_writer.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <numbers>
#include <cstdlib>
#include <stdexcept>
#include <ctime>

namespace writers {
namespace {

// Low byte first; bits above 16 are dropped.
void put16(std::string& s, uint32_t v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// The size field excludes the pad byte, added only for odd bodies when pad is set: a 3-byte body
// takes 8 + 3 + 1 bytes.
void chunk(std::string& s, const char* id, const std::string& body, bool pad)
{
    s.append(id, 4);
    put32(s, static_cast<uint32_t>(body.size()));
    s += body;
    if (pad && (body.size() & 1))
        s.push_back('\0');
}

} // namespace

std::string indexedPcm(uint32_t frames, uint16_t channels, uint16_t bits)
{
    std::string out;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit samples repeat every 251 frames; channel 0 holds i % 251 and every other
                // channel one more.
                out.push_back(static_cast<char>(i % 251 + (c == 0 ? 0 : 1)));
            } else {
                // Channel 0 holds the low 15 bits of the frame and channel 1 the rest, so frame
                // 40000 gives 7232 and 1, rebuilt as (1 << 15) | 7232; further channels hold their
                // channel number.
                uint32_t v = c == 0 ? (i & 0x7FFF) : c == 1 ? (i >> 15) : c;
                put16(out, v);
            }
        }
    }
    return out;
}

// Format tag 1 with byte rate rate * align: 2 channels of 16 bits at 44100 give align 4 and
// 176400.
std::string pcmFormatBody(uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::string f;
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    put16(f, 1);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * align);
    put16(f, align);
    put16(f, bits);
    return f;
}

std::string waveFile(const WaveSpec& desc)
{
    std::string format;
    // A negative blockAlign derives it from channels and bits; any other value is written as given
    // and also sets the byte rate.
    uint16_t align = desc.blockAlign >= 0 ? static_cast<uint16_t>(desc.blockAlign)
                                          : static_cast<uint16_t>(desc.channels * desc.bits / 8);
    put16(format, desc.tag);
    put16(format, desc.channels);
    put32(format, desc.rate);
    put32(format, desc.rate * align);
    put16(format, align);
    put16(format, desc.bits);
    // A non-empty formatExtra is preceded by its 16-bit length; an empty one adds neither.
    if (!desc.formatExtra.empty()) {
        put16(format, static_cast<uint32_t>(desc.formatExtra.size()));
        format += desc.formatExtra;
    }
    std::string body = "WAVE";
    std::string list;
    // A negative listBytes writes no LIST chunk; otherwise its body is "INFO" padded with 'x' to
    // listBytes, or cut when listBytes is under 4, so 2 gives "IN".
    if (desc.listBytes >= 0) {
        std::string content = "INFO";
        while (content.size() < static_cast<size_t>(desc.listBytes))
            content.push_back('x');
        content.resize(static_cast<size_t>(desc.listBytes));
        chunk(list, "LIST", content, desc.pad);
    }
    // With formatFirst unset the LIST chunk comes before "fmt ", otherwise between it and "data".
    if (!desc.formatFirst)
        body += list;
    chunk(body, "fmt ", format, desc.pad);
    if (desc.formatFirst)
        body += list;
    chunk(body, "data", desc.data, desc.pad);
    std::string file = "RIFF";
    // The default RIFF size covers everything after the size field, starting with "WAVE".
    put32(file, desc.riffSize >= 0 ? static_cast<uint32_t>(desc.riffSize) : static_cast<uint32_t>(body.size()));
    file += body;
    // cutTo applies only when shorter than the file and may end it inside any chunk.
    if (desc.cutTo >= 0 && static_cast<size_t>(desc.cutTo) < file.size())
        file.resize(static_cast<size_t>(desc.cutTo));
    return file;
}

std::string warArchive(const WarSpec& desc)
{
    // Header, then the sounds, then the table.
    std::string out = desc.magic.substr(0, 4);
    std::string sounds;
    std::vector<uint32_t> offsets;
    // The header holds magic, table offset minus 8, sound count and entry size.
    const uint32_t headerBytes = 16;
    for (const WarSound& s : desc.sounds) {
        // Offsets are absolute from the file start.
        offsets.push_back(headerBytes + static_cast<uint32_t>(sounds.size()));
        // Kind 2 stores its data bare; other kinds are prefixed with the sizes of format and data,
        // then both.
        if (s.kind == 2) {
            sounds += s.data;
        } else {
            put32(sounds, static_cast<uint32_t>(s.format.size()));
            put32(sounds, static_cast<uint32_t>(s.data.size()));
            sounds += s.format;
            sounds += s.data;
        }
    }
    uint32_t tableAt = headerBytes + static_cast<uint32_t>(sounds.size());
    // Example: one kind-2 sound of 100 bytes puts the table at 116 and writes 108 here.
    put32(out, tableAt - 8);
    put32(out, static_cast<uint32_t>(desc.sounds.size()));
    put32(out, desc.entrySize);
    out += sounds;
    for (size_t i = 0; i < desc.sounds.size(); ++i) {
        const WarSound& s = desc.sounds[i];
        std::string e;
        put32(e, offsets[i]);
        // The size is set only for kind 2; other kinds carry theirs in the body prefix.
        put32(e, s.kind == 2 ? static_cast<uint32_t>(s.data.size()) : 0);
        put32(e, s.loopStart);
        put32(e, s.loopEnd);
        put32(e, static_cast<uint32_t>(s.loopCount));
        e.push_back(static_cast<char>(s.kind));
        e.push_back(static_cast<char>(s.flags));
        // The fields take 22 bytes; a larger entrySize pads with zeros and a smaller one cuts
        // fields off.
        e.resize(desc.entrySize, '\0');
        out += e;
    }
    if (desc.cutTo >= 0 && static_cast<size_t>(desc.cutTo) < out.size())
        out.resize(static_cast<size_t>(desc.cutTo));
    return out;
}

std::string oggVorbis(uint32_t frames, uint16_t channels, uint32_t rate, float quality,
                      const std::function<float(uint32_t frame, uint16_t channel)>& sample)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // Encoder setup failure throws before the comment, dsp and stream states are set up.
    if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), quality) != 0)
        throw std::invalid_argument("no Ogg Vorbis encoder for this format");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed stream serial number.
    ogg_stream_init(&stream, 12345);

    std::string out;
    ogg_page page;
    ogg_packet header, headerComment, headerCode;
    // The three header packets are flushed onto their own pages so audio starts on a new page.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page) != 0) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
    const uint32_t chunkFrames = 1024;
    uint32_t done = 0;
    bool eos = false;
    while (!eos) {
        // Frames go in chunks of at most 1024; once all are in, a call with 0 marks the end of
        // input so the encoder finishes the stream.
        uint32_t n = frames - done < chunkFrames ? frames - done : chunkFrames;
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // The buffer is planar, one array per channel, filled from the callback.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (uint32_t i = 0; i < n; ++i)
                for (uint16_t c = 0; c < channels; ++c)
                    buffer[c][i] = sample(done + i, c);
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        // Each finished block is analysed and its packets queued; pages are appended as they fill.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // Page output stops at the page carrying the end-of-stream flag, which also ends
                // the outer loop.
                while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
                    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
                    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
    }
    // Cleared in reverse order of setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string oggTone(uint32_t frames, uint16_t channels, uint32_t rate, double hz)
{
    // Quality 0.4 and amplitude 0.5; channel c plays (c + 1) times hz, so 440 gives 440 Hz on
    // channel 0 and 880 Hz on channel 1.
    return oggVorbis(frames, channels, rate, 0.4f, [&](uint32_t frame, uint16_t c) {
        return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * (c + 1) * static_cast<double>(frame) / rate));
    });
}

} // namespace writers
