/*
 * These functions build a GNU .mo catalogue in memory: a header, two tables of length/offset
 * pairs, an optional hash table, and then the NUL-terminated strings. Hash slots are taken from
 * the caller or computed by gettextHashSlots. That function places each original at the first free
 * slot of the probe sequence that hashProbes produces. readLe32 and writeLe32 let tests read and
 * patch little-endian words in the result.
 */
#include "tests/support/mo_writer.h"

namespace testsupport {
namespace {

// hashpjw, written out here from its definition.
uint32_t hashpjw(const std::string& key)
{
    uint32_t h = 0;
    for (unsigned char c : key) {
        // Each character shifts in 4 more bits. Whenever the top nibble is set, it is folded back
        // in at bit 4 and then cleared.
        h = (h << 4) + c;
        uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
            h ^= g;
        }
    }
    return h;
}

void put32(std::string& out, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) {
        // Big-endian writes the highest byte first; otherwise the lowest byte comes first.
        int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

} // namespace

std::vector<uint32_t> hashProbes(const std::string& key, uint32_t hashSize, int count)
{
    std::vector<uint32_t> probes;
    // Sizes below 3 give no probes, which also keeps hashSize - 2 from being 0 in the modulo
    // below.
    if (hashSize < 3)
        return probes;
    uint32_t h = hashpjw(key);
    uint32_t idx = h % hashSize;
    // The step lies between 1 and hashSize - 2. Example: h 103 and hashSize 7 give a start of 5
    // and a step of 4, so the probes run 5, 2, 6, 3.
    uint32_t step = 1 + h % (hashSize - 2);
    for (int i = 0; i < count; ++i) {
        probes.push_back(idx);
        idx += step;
        // Both idx and step are below hashSize, so one subtraction always brings idx back into
        // range.
        if (idx >= hashSize)
            idx -= hashSize;
    }
    return probes;
}

std::vector<uint32_t> gettextHashSlots(const std::vector<MoEntry>& entries, uint32_t hashSize)
{
    std::vector<uint32_t> slots(hashSize, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Up to hashSize probes are tried; an entry that finds no free slot is left out of the
        // table.
        for (uint32_t idx : hashProbes(entries[i].original, hashSize, static_cast<int>(hashSize))) {
            if (slots[idx] == 0) {
                // Slots hold the entry index plus 1, so 0 can mean an empty slot.
                slots[idx] = static_cast<uint32_t>(i + 1);
                break;
            }
        }
    }
    return slots;
}

std::string buildMoCatalog(const std::vector<MoEntry>& entries, const MoOptions& options)
{
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // The header is 7 words (28 bytes), and each table takes 8 bytes per entry. With 2 entries the
    // translations table starts at 44 and the hash table at 60.
    const uint32_t originals = 28;
    const uint32_t translations = originals + 8 * n;
    const uint32_t hashOffset = translations + 8 * n;
    std::vector<uint32_t> slots;
    if (options.hashSlots)
        slots = *options.hashSlots;
    else if (options.hashSize > 0)
        slots = gettextHashSlots(entries, options.hashSize);
    // Slots given by the caller set the size written in the header. Otherwise options.hashSize is
    // used, and with 0 no slots are written.
    const uint32_t hashSize = options.hashSlots ? static_cast<uint32_t>(slots.size()) : options.hashSize;
    uint32_t next = hashOffset + 4 * static_cast<uint32_t>(slots.size());

    std::string strings;
    std::vector<uint32_t> origOffsets, transOffsets;
    for (const MoEntry& e : entries) {
        // All originals are stored first, then all translations. Each offset is absolute: it is
        // the string area's start plus the bytes written before it.
        origOffsets.push_back(next + static_cast<uint32_t>(strings.size()));
        strings += e.original;
        strings += '\0';
    }
    for (const MoEntry& e : entries) {
        transOffsets.push_back(next + static_cast<uint32_t>(strings.size()));
        strings += e.translation;
        strings += '\0';
    }

    const bool be = options.bigEndian;
    std::string out;
    // The magic number is written in the chosen byte order, followed by a revision of 0.
    put32(out, 0x950412DEu, be);
    put32(out, 0, be);
    put32(out, n, be);
    put32(out, originals, be);
    put32(out, translations, be);
    put32(out, hashSize, be);
    put32(out, hashOffset, be);
    for (uint32_t i = 0; i < n; ++i) {
        put32(out, static_cast<uint32_t>(entries[i].original.size()), be);
        put32(out, origOffsets[i], be);
    }
    for (uint32_t i = 0; i < n; ++i) {
        put32(out, static_cast<uint32_t>(entries[i].translation.size()), be);
        put32(out, transOffsets[i], be);
    }
    for (uint32_t s : slots)
        put32(out, s, be);
    out += strings;
    return out;
}

uint32_t readLe32(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    // Always reads little-endian, whatever order the catalogue was built in. at() throws
    // std::out_of_range for offsets past the end.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + static_cast<size_t>(i)));
    return v;
}

void writeLe32(std::string& bytes, size_t offset, uint32_t value)
{
    // Always writes little-endian, and only over bytes that already exist; at() throws past the
    // end.
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + static_cast<size_t>(i)) = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace testsupport
