// Writer of the image containers' LZ format. LzWriter emits single
// codes exactly as the decoder asks for them (a flag word is reserved at the
// point where the decoder would read it); lzCompress builds a whole stream
// from data with a greedy match search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

class LzWriter {
public:
    // One literal byte.
    void literal(uint8_t b);
    // Short reference of length 2: distance 1..255 (byte form) or 256..2303 (bit form).
    void shortRef(unsigned distance);
    // Long reference: distance 1..8192, length 3..272.
    void longRef(unsigned distance, unsigned length);
    // The end marker.
    void end();
    // A raw flag bit or data byte, for hand-made (also broken) streams.
    void bit(int b);
    void byte(uint8_t b);

    const std::vector<uint8_t>& bytes() const { return out_; }

private:
    std::vector<uint8_t> out_;
    size_t word_ = 0; // offset of the current flag word
    int used_ = 16;   // bits used in it
};

// A complete stream (end marker included) that decodes to data. Uses every kind of code.
std::vector<uint8_t> lzCompress(const uint8_t* data, size_t size);
inline std::vector<uint8_t> lzCompress(const std::vector<uint8_t>& data) { return lzCompress(data.data(), data.size()); }

// Image-like test data: rows of smooth gradients with repeated runs and a little noise.
std::vector<uint8_t> imageLikeBytes(int width, int height, int bytesPerPixel, uint32_t seed);

} // namespace writers
