/*
 * Builds and checks the trailing digest block, which holds the magic, the body length and the
 * SHA-256 of the body. The length is written and read byte by byte in little-endian order.
 */
#include "script/ContextDigest.h"

#include <cstring>

namespace qel {

const char kContextDigestMagic[8] = {'Q', 'E', 'L', '5', 'D', 'G', 'S', 'T'};

namespace {

void putU64(uint8_t* p, uint64_t v)
{
    // Lowest byte first; e.g. 300 (0x12C) gives 2C 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint64_t getU64(const uint8_t* p)
{
    uint64_t v = 0;
    // Reads from the last byte down, so the first byte ends up lowest, undoing putU64.
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

std::vector<uint8_t> makeContextDigestBlock(const uint8_t* body, size_t size)
{
    std::vector<uint8_t> block(kContextDigestBlockSize);
    std::memcpy(block.data(), kContextDigestMagic, 8);
    putU64(block.data() + 8, size);
    const Sha256Digest digest = sha256(body, size);
    std::memcpy(block.data() + 16, digest.data(), digest.size());
    return block;
}

ContextDigestCheck checkContextDigest(const uint8_t* rest, size_t size, size_t& bodySize)
{
    // bodySize stays the whole size unless the block is good.
    bodySize = size;
    if (size < kContextDigestBlockSize)
        return ContextDigestCheck::kNoBlock;
    // The block must be the last 48 bytes; e.g. 148 bytes leave a 100-byte body.
    const uint8_t* block = rest + size - kContextDigestBlockSize;
    if (std::memcmp(block, kContextDigestMagic, 8) != 0)
        return ContextDigestCheck::kNoBlock;
    const size_t body = size - kContextDigestBlockSize;
    // The length is checked before the hash, which covers only the bytes before the block.
    if (getU64(block + 8) != body)
        return ContextDigestCheck::kMismatch;
    const Sha256Digest digest = sha256(rest, body);
    if (std::memcmp(block + 16, digest.data(), digest.size()) != 0)
        return ContextDigestCheck::kMismatch;
    bodySize = body;
    return ContextDigestCheck::kGood;
}

} // namespace qel
