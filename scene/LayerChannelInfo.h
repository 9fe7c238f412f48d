// Descriptors of the numbered layer channels: whether a channel steps or
// interpolates, whether it names a scenario resource, and how an integer script
// parameter scales to its value. The common table covers channels 0 to 23.
#pragma once

#include <cstdint>

namespace qel {

struct LayerChannelInfo {
    // 1: whole values (flags, ids, modes, counts); animations step, never interpolate.
    bool discrete;
    // 0: a plain number; 1: a scenario resource index naming an image; 3: one
    // naming another resource. Non-zero kinds are saved as resource names.
    int32_t kind;
    // Integer script parameters are divided by it: 1, 10 or 2048.
    int32_t scale;

    double paramToValue(int32_t param) const { return double(param) / double(scale); }
};

// The shared descriptor objects; channels with equal properties point to one of them.
extern const LayerChannelInfo kChannelInfoImage;    // 1, 1, 1
extern const LayerChannelInfo kChannelInfoResource; // 1, 3, 1
extern const LayerChannelInfo kChannelInfoDiscrete; // 1, 0, 1
extern const LayerChannelInfo kChannelInfoNumber;   // 0, 0, 1
extern const LayerChannelInfo kChannelInfoTenths;   // 0, 0, 10
extern const LayerChannelInfo kChannelInfoFixed;    // 0, 0, 2048

// Channels 0-23 are common to every kind, 24-63 belong to the kind, 64 and
// above hold further kind channels and filter parameters.
constexpr uint32_t kCommonChannelCount = 24;
constexpr uint32_t kFirstKindChannel = 24;
constexpr uint32_t kFirstExtraChannel = 64;

enum CommonChannel : uint32_t {
    kChannelImage = 0,
    kChannelX = 1,
    kChannelY = 2,
    kChannelZOrder = 3,
    kChannelVisible = 4,
    kChannelMouseEnabled = 5,
    kChannelMouseTransparent = 6,
    kChannelMouseTransparentMask = 7,
    kChannelKeyEnabled = 8,
    kChannelBlendMode = 9,
    kChannelOpacity = 10,
    kChannelScaleX = 11,
    kChannelScaleY = 12,
    kChannelAnchorX = 13,
    kChannelAnchorY = 14,
    kChannelRotation = 15,
    kChannelImageOption = 16,
};

// The common descriptor of a channel: 0-16 as the table above gives them, null
// for 17 and above.
const LayerChannelInfo* getLayerChannelInfo(uint32_t channel);

// Channel values to stored integers: truncation toward zero, NaN gives
// INT32_MIN, values beyond the range their nearest end.
int32_t channelToInt(double value);
// Unsigned stored values: 0 to 2^32 - 1 truncated as themselves, anything
// else the bits of the signed conversion (-1 gives 0xFFFFFFFF).
uint32_t channelToUInt(double value);
// Flags: any value but 0 is set, NaN included.
bool channelToFlag(double value);

} // namespace qel
