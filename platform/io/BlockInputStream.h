// An input stream that reads its source in large blocks, so that a reader of
// many small fields costs no system call for each of them.
#pragma once

#include "platform/io/InputStream.h"

#include <cstdint>
#include <vector>

namespace nuvo::io {

class BlockInputStream : public InputStream {
public:
    // The source must outlive the stream; it is read from its current place.
    explicit BlockInputStream(InputStream& source, uint32_t blockSize = 65536);

    // Requests of a block or more go to the source directly once the block
    // held is used up.
    uint32_t read(void* buffer, uint32_t n) override;
    int readByte() override;
    uint32_t skip(uint32_t n) override;

private:
    bool refill();

    InputStream& source_;
    std::vector<uint8_t> block_;
    uint32_t position_ = 0;
    uint32_t filled_ = 0;
};

} // namespace nuvo::io
