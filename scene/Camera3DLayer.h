// The camera-3D layer: a layer that draws nothing and takes no input but
// shows one camera of the camera manager as channels 24-42 (24 the camera id,
// 25-42 the camera's fields), so that layer commands and layer animations move
// cameras. Its type "Camera3DLayer" saves the record "Camr"; commands 196 and
// 197 create and change such layers.
#pragma once

#include "scene/Camera3D.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "ui/animation/AnimationTargetElement.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace qel {

class Camera3DLayer : public nuvo::animation::AnimationTargetElement, public ManagedLayer {
public:
    static constexpr const char* kTypeName = "Camera3DLayer";
    static constexpr uint32_t kChannelCount = 43;
    static constexpr uint32_t kChannelCamera = 24;
    // Channel 24 + n is camera field n (1 viewport x .. 18 look-at mode).
    static constexpr uint32_t kFirstFieldChannel = 25;
    // The record holds channels 0-24.
    static constexpr uint32_t kRecordChannelCount = 25;

    explicit Camera3DLayer(Camera3DManager* cameras) : cameras_(cameras) {}

    // AnimationTargetElement
    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    void commit() override;

    // ManagedLayer
    const char* getTypeName() const override { return kTypeName; }
    nuvo::imagecompo::Component* getComponent() override { return nullptr; }
    nuvo::animation::AnimationTargetElement* getAnimationTarget() override { return this; }
    void save(nuvo::io::OutputStream& out) override;
    const LayerChannelInfo* getChannelInfo(uint32_t channel) const override;

    // The record after nothing was read; false for another tag or version, a
    // short record throws IOFormatException.
    bool load(nuvo::io::InputStream& in);

    int32_t getCameraId() const { return cameraId_; }
    bool isPending(uint32_t channel) const
    {
        return channel < kChannelCount && ((pendingMarks_[channel / 32] >> (channel % 32)) & 1u) != 0;
    }

private:
    double pending_[kChannelCount] = {};
    uint32_t pendingMarks_[2] = {0, 0};
    Camera3DManager* cameras_;
    int32_t cameraId_ = 0;
};

class Camera3DLayerType : public ManagedLayerType {
public:
    explicit Camera3DLayerType(Camera3DManager* cameras) : cameras_(cameras) {}
    ManagedLayer* create() override;
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return Camera3DLayer::kTypeName; }

private:
    Camera3DManager* cameras_;
};

// Commands 196 (create a camera-3D layer) and 197 (change one).
class Camera3DLayerCmdExecutor : public NoBlockCodeCmdExecutorImpl<Camera3DLayerCmdExecutor> {
public:
    Camera3DLayerCmdExecutor(Camera3DManager* cameras, boost::shared_ptr<LayerManager> layers)
        : cameras_(cameras), layers_(std::move(layers))
    {
    }

    static const CommandTableEntry<Camera3DLayerCmdExecutor>* commandTable();

    void createLayer(); // 196
    void changeLayer(); // 197

private:
    Camera3DManager* cameras_;
    boost::shared_ptr<LayerManager> layers_;
};

} // namespace qel
