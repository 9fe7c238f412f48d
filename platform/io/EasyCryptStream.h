// Stream filters that scramble bytes with a running one-byte key: each byte
// first steps the key down by kEasyCryptStep, then is XORed with it and has its
// two nibbles swapped (undone in the reverse order when reading). Save bodies
// use them when the scenario gives a non-zero key.
#pragma once

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

#include <cstdint>

namespace nuvo::io {

// The key step. Odd, so the key runs through all 256 values. Part of the save
// format: files written by one version must read in the next, so never change it.
inline constexpr uint8_t kEasyCryptStep = 0x3D;

// Writes scrambled bytes to a target it does not own.
class EasyEncryptStream : public OutputStream {
public:
    EasyEncryptStream(OutputStream* target, uint8_t key) : target_(target), key_(key) {}

    void write(const void* bytes, uint32_t n) override;
    void writeByte(int b) override;
    void flush() override;
    // The target stays open.
    void close() override;

private:
    uint8_t scramble(uint8_t b)
    {
        key_ = static_cast<uint8_t>(key_ - kEasyCryptStep);
        uint8_t c = static_cast<uint8_t>(b ^ key_);
        return static_cast<uint8_t>((c << 4) | (c >> 4));
    }

    OutputStream* target_;
    uint8_t key_;
    uint8_t buffer_[1024];
};

// Reads scrambled bytes from a source it does not own and returns them plain.
class EasyDecryptStream : public InputStream {
public:
    EasyDecryptStream(InputStream* source, uint8_t key) : source_(source), key_(key) {}

    uint32_t read(void* buffer, uint32_t n) override;
    int readByte() override;
    void close() override;

private:
    uint8_t unscramble(uint8_t e)
    {
        key_ = static_cast<uint8_t>(key_ - kEasyCryptStep);
        return static_cast<uint8_t>(static_cast<uint8_t>((e << 4) | (e >> 4)) ^ key_);
    }

    InputStream* source_;
    uint8_t key_;
    uint8_t buffer_[1024];
};

} // namespace nuvo::io
