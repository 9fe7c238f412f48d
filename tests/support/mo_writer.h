// Writes GNU .mo message catalogues for tests, with control over the parts a
// reader must cope with: the hash table's size and contents, byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct MoEntry {
    std::string original;
    std::string translation;
};

struct MoOptions {
    // Number of hash slots; 0 writes no hash table.
    uint32_t hashSize = 0;
    // Slots as given (1 + index, 0 empty) instead of the ones gettext would fill.
    std::optional<std::vector<uint32_t>> hashSlots;
    bool bigEndian = false;
};

// Entries are written in the order given (sort them for a valid catalogue).
// Layout: header, original table, translation table, hash table, then the
// strings, each followed by its 0 byte.
std::string buildMoCatalog(const std::vector<MoEntry>& entries, const MoOptions& options = {});

// The hash table gettext fills: each original inserted at its first free probe.
std::vector<uint32_t> gettextHashSlots(const std::vector<MoEntry>& entries, uint32_t hashSize);

// The probe sequence of a key in a table of hashSize slots (the first `count` slots tried).
std::vector<uint32_t> hashProbes(const std::string& key, uint32_t hashSize, int count);

// Offsets of the string table entries (for tests that damage them).
inline constexpr uint32_t kMoOriginalsTable = 28;
inline uint32_t moTranslationsTable(size_t count) { return 28 + 8 * static_cast<uint32_t>(count); }

uint32_t readLe32(const std::string& bytes, size_t offset);
void writeLe32(std::string& bytes, size_t offset, uint32_t value);

} // namespace testsupport
