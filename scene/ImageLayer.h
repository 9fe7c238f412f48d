// The plain picture layer: an image layer whose channel 0 names a scenario
// image resource, its type "ImageLayer" with the record "ImgL", and the
// commands that create and change image layers and put filters on any
// image-based layer.
#pragma once

#include "scene/ImageLayerBase.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

namespace qel {

class ImageLayer : public ImageLayerBase {
public:
    static constexpr const char* kTypeName = "ImageLayer";

    explicit ImageLayer(ZetReader* zetReader, Camera3DManager* cameras = nullptr) : ImageLayerBase(zetReader, cameras) {}

    const char* getTypeName() const override { return kTypeName; }
    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    // Loads the pending image resource, then commits the base channels.
    void commit() override;
    void save(nuvo::io::OutputStream& out) override;
    // The record after nothing was read; a refused record throws IOFormatException.
    void load(nuvo::io::InputStream& in);

    int32_t getImageIndex() const { return imageIndex_; }

private:
    double pendingIndex_ = -1;
    uint32_t pendingFlags_ = 0;
    int32_t imageIndex_ = -1;
    nuvo::image::ImagePtr image_;
};

class ImageLayerType : public ManagedLayerType {
public:
    explicit ImageLayerType(ZetReader* zetReader, Camera3DManager* cameras = nullptr)
        : zetReader_(zetReader), cameras_(cameras)
    {
    }
    ManagedLayer* create() override;
    // Deletes the half-read layer and lets the IOFormatException pass.
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return ImageLayer::kTypeName; }

private:
    ZetReader* zetReader_;
    Camera3DManager* cameras_;
};

// Commands 384 and 385 (image layers) and 388-397 (filters of any image-based layer).
class ImageLayerCmdExecutor : public NoBlockCodeCmdExecutorImpl<ImageLayerCmdExecutor> {
public:
    explicit ImageLayerCmdExecutor(boost::shared_ptr<LayerManager> layers) : layers_(std::move(layers)) {}

    static const CommandTableEntry<ImageLayerCmdExecutor>* commandTable();

    void createImageLayer();
    void changeImageLayer();
    void addFilterByName();
    void removeFilters();
    void setFilterParams();
    void imageBlendFilter();
    void horWaveFilter();
    void verWaveFilter();
    void boxBlurFilter();
    void maskFilter();
    void colorOverlayFilter();
    void noiseOverlayFilter();

private:
    // The image-based layer of the id, or null.
    ImageLayerBase* findImageLayer(int32_t id) const;
    // 391-397: tags 0-3 as the command's, 4 and up the filter's parameters in order.
    void typedFilter(const char* typeName, int32_t paramCount);

    boost::shared_ptr<LayerManager> layers_;
};

} // namespace qel
