// The plain colour plane: a rectangle filled with one colour through a blend
// mode and an opacity (backdrops, fade planes, tints). Its type "ColorLayer"
// with the record "ClrL", and the commands that create and change one.
#pragma once

#include "scene/LayerManager.h"
#include "scene/RectLayerBase.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

namespace qel {

enum ColorLayerChannel : uint32_t {
    kChannelColorRed = 26,
    kChannelColorGreen = 27,
    kChannelColorBlue = 28,
};

class ColorLayer : public RectLayerBase {
public:
    static constexpr const char* kTypeName = "ColorLayer";
    static constexpr uint32_t kChannelCount = 29;

    ColorLayer();

    const char* getTypeName() const override { return kTypeName; }
    void drawSelf(nuvo::image::Image& target) override;

    uint32_t getRed() const { return colour_[0]; }
    uint32_t getGreen() const { return colour_[1]; }
    uint32_t getBlue() const { return colour_[2]; }
    // The fill colour as drawn: opacity and components saturated to 0-255.
    uint32_t getDrawColour() const;

protected:
    double getKindValue(uint32_t channel) const override;
    bool commitKindChannels() override;
    const LayerChannelInfo* getKindChannelInfo(uint32_t channel) const override;
    bool computeOpaque() const override;

private:
    uint32_t colour_[3] = {0, 0, 0};
};

class ColorLayerType : public ManagedLayerType {
public:
    ManagedLayer* create() override { return new ColorLayer(); }
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return ColorLayer::kTypeName; }
};

// Commands 400 (create) and 401 (change).
class ColorLayerCmdExecutor : public NoBlockCodeCmdExecutorImpl<ColorLayerCmdExecutor> {
public:
    explicit ColorLayerCmdExecutor(boost::shared_ptr<LayerManager> layers) : layers_(std::move(layers)) {}

    static const CommandTableEntry<ColorLayerCmdExecutor>* commandTable();

    void createColorLayer();
    void changeColorLayer();

private:
    boost::shared_ptr<LayerManager> layers_;
};

} // namespace qel
