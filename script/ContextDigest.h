// The digest block that follows the body of a game or system context file:
// it lets a reader tell a damaged body from a good one. Readers that do not
// know the block never read it (the holders' records end before it).
//
// Layout, after the body as it is stored (scrambled when the key is not 0):
// the 8 bytes "QEL5DGST", u64 little-endian size of the body, and the 32-byte
// SHA-256 of the body.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(const uint8_t* data, size_t size);

constexpr size_t kContextDigestBlockSize = 8 + 8 + 32;
extern const char kContextDigestMagic[8];

// The block for a body.
std::vector<uint8_t> makeContextDigestBlock(const uint8_t* body, size_t size);

enum class ContextDigestCheck {
    kNoBlock,  // the bytes do not end in a digest block: the whole rest is the body
    kGood,     // the block matches the body before it
    kMismatch, // the block does not match: the body is damaged
};

// Checks the bytes from the body's start to the end of the file; with a good
// block, `bodySize` is the size of the body without it.
ContextDigestCheck checkContextDigest(const uint8_t* rest, size_t size, size_t& bodySize);

} // namespace qel
