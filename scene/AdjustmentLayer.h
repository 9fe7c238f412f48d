// A layer that paints nothing of its own: it reworks in place what is already
// painted under its rectangle (colourise, hue/saturation/lightness, noise,
// monotone). Its type "AdjustmentLayer" with the record "AdjL", and the
// commands that create and change one.
#pragma once

#include "scene/LayerManager.h"
#include "scene/RectLayerBase.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

namespace qel {

enum AdjustmentLayerChannel : uint32_t {
    kChannelAdjustMode = 26,
    kChannelAdjustHue = 27,
    kChannelAdjustSaturation = 28,
    kChannelAdjustLightness = 29,
    kChannelNoiseSeed = 30,
    kChannelAdjustBlue = 31, // 31-34: blue, green, red, alpha
    kChannelNoiseRedSelector = 35, // 35-38: red, green, blue, alpha
};

enum AdjustmentMode : int32_t {
    kAdjustNone = 0,
    kAdjustColorize = 1,
    kAdjustHsl = 2,
    kAdjustNoise = 3,
    kAdjustMonotone = 4,
};

class AdjustmentLayer : public RectLayerBase {
public:
    static constexpr const char* kTypeName = "AdjustmentLayer";
    static constexpr uint32_t kChannelCount = 39;

    AdjustmentLayer();

    const char* getTypeName() const override { return kTypeName; }
    void drawSelf(nuvo::image::Image& target) override;

    int32_t getMode() const { return values_[0]; }
    // The colour of modes 3 and 4 as 0xAARRGGBB, each component clamped to 0-255.
    uint32_t getColour() const;
    // The noise byte selector of a stored selector value: 8v for 1 to 7, else 0.
    static uint32_t noiseSelector(int32_t value);

protected:
    double getKindValue(uint32_t channel) const override;
    bool commitKindChannels() override;
    const LayerChannelInfo* getKindChannelInfo(uint32_t channel) const override;
    bool computeOpaque() const override { return false; }

private:
    // Channels 26 to 38.
    int32_t values_[13] = {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 7};
};

class AdjustmentLayerType : public ManagedLayerType {
public:
    ManagedLayer* create() override { return new AdjustmentLayer(); }
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return AdjustmentLayer::kTypeName; }
};

// Commands 480 (create) and 481 (change).
class AdjustmentLayerCmdExecutor : public NoBlockCodeCmdExecutorImpl<AdjustmentLayerCmdExecutor> {
public:
    explicit AdjustmentLayerCmdExecutor(boost::shared_ptr<LayerManager> layers) : layers_(std::move(layers)) {}

    static const CommandTableEntry<AdjustmentLayerCmdExecutor>* commandTable();

    void createAdjustmentLayer();
    void changeAdjustmentLayer();

private:
    boost::shared_ptr<LayerManager> layers_;
};

} // namespace qel
