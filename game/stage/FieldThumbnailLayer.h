// The layer kind that shows a field thumbnail: an image layer whose channels
// 64 (kind: 1 entrance, 2 exit), 65 (field number) and 66 (exit number) name
// the picture; its type "FieldThumbnailLayer" with the record "FiTh", and the
// commands that create and change such layers.
#pragma once

#include "scene/ImageLayerBase.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"

#include <boost/shared_ptr.hpp>

namespace qel {
class ContextManager;
}

namespace ro2 {

// Channel values 64 to 66 waiting for commit.
struct FieldThumbnailParams {
    double values[3] = {};
    bool set[3] = {};
};

class FieldThumbnailLayer : public qel::ImageLayerBase {
public:
    static constexpr const char* kTypeName = "FieldThumbnailLayer";
    static constexpr uint32_t kChannelKind = 64;
    static constexpr uint32_t kChannelField = 65;
    static constexpr uint32_t kChannelExit = 66;
    static constexpr uint32_t kChannelCount = 67;

    FieldThumbnailLayer(qel::ZetReader* zetReader, qel::Camera3DManager* cameras, qel::ContextManager* contexts);

    const char* getTypeName() const override { return kTypeName; }
    void save(nuvo::io::OutputStream& out) override;
    const qel::LayerChannelInfo* getChannelInfo(uint32_t channel) const override;

    double getValue(uint32_t channel) override;
    // Channels 64 to 66 wait for commit; the others go to the image layer.
    void setValue(uint32_t channel, double value) override;
    // Stores the pending picture channels (saturated to the int range, NaN as
    // 0), reloads the picture once when one changed, then commits the rest.
    void commit() override;

    // Shows the picture the three channels name; none when it cannot be loaded.
    void reloadThumbnail();
    // The record after nothing was read; a wrong tag or version or a broken
    // filter chain throws IOFormatException.
    void load(nuvo::io::InputStream& in);

    int getKind() const { return kind_; }
    int getFieldNumber() const { return fieldNumber_; }
    int getExitNumber() const { return exitNumber_; }
    // How often the picture was loaded.
    int getReloadCount() const { return reloads_; }

private:
    qel::ContextManager* contexts_;
    FieldThumbnailParams pending_;
    int kind_ = 0;
    int fieldNumber_ = 0;
    int exitNumber_ = 0;
    int reloads_ = 0;
};

class FieldThumbnailLayerType : public qel::ManagedLayerType {
public:
    FieldThumbnailLayerType(qel::ZetReader* zetReader, qel::Camera3DManager* cameras, qel::ContextManager* contexts)
        : zetReader_(zetReader), cameras_(cameras), contexts_(contexts)
    {
    }
    qel::ManagedLayer* create() override;
    // Deletes the half-read layer and lets the IOFormatException pass.
    qel::ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return FieldThumbnailLayer::kTypeName; }

private:
    qel::ZetReader* zetReader_;
    qel::Camera3DManager* cameras_;
    qel::ContextManager* contexts_;
};

// Commands 0x2f0 (create) and 0x2f1 (set).
class FieldThumbnailLayerCmdExecutor : public qel::NoBlockCodeCmdExecutorImpl<FieldThumbnailLayerCmdExecutor> {
public:
    explicit FieldThumbnailLayerCmdExecutor(boost::shared_ptr<qel::LayerManager> layers) : layers_(std::move(layers))
    {
    }

    static const qel::CommandTableEntry<FieldThumbnailLayerCmdExecutor>* commandTable();

    void CreateFieldThumbnailLayer();
    void SetFieldThumbnailLayer();

private:
    boost::shared_ptr<qel::LayerManager> layers_;
};

} // namespace ro2
