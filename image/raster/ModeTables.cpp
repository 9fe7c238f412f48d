/*
 * Builds the SoftLight, ColorDodge and ColorBurn channel tables from the scalar kernels, each once
 * on first request, and returns them by mode number.
 */
#include "image/raster/ModeTables.h"

#include "image/raster/BlendOps.h"

namespace nuvo::image {

namespace {

template <BlendMode M>
struct ChannelTable {
    // Zeroed, so the four bytes past entry 65535 read as 0.
    uint8_t value[kModeTableBytes] = {};

    ChannelTable()
    {
        for (int d = 0; d < 256; ++d)
            for (int s = 0; s < 256; ++s)
                value[d * 256 + s] = static_cast<uint8_t>(blendChannel<M>(d, s));
    }
};

template <BlendMode M>
const uint8_t* channelTable()
{
    static const ChannelTable<M> table;
    return table.value;
}

}  // namespace

const uint8_t* blendModeTable(int mode)
{
    switch (mode) {
    case 5: return channelTable<BlendMode::SoftLight>();
    case 7: return channelTable<BlendMode::ColorDodge>();
    case 8: return channelTable<BlendMode::ColorBurn>();
    // Every other mode, Multiply included, gets null.
    default: return nullptr;
    }
}

}  // namespace nuvo::image
