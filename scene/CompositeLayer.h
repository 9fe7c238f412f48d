// The composite layer: the layers attached under it are not painted on the
// screen one by one but composed into one image, which the layer shows through
// everything an image layer offers (position, transforms, opacity, blend mode
// and filters), so a whole group fades, blurs or turns as one. Hit tests still
// reach the children, through the inverse of the layer's drawing matrix. Its
// type "CompositeLayer" saves the record "ComL"; commands 304 and 305 create
// and change such layers.
#pragma once

#include "platform/core/TimerTask.h"
#include "scene/ImageLayerBase.h"
#include "scene/LayerManager.h"
#include "script/CodeCmdExecutor.h"
#include "ui/compo/ComponentCompositor.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace nuvo::imagecompo {

// The compose part of a component that shows its children as one picture: a
// timer task that runs once after the first change reported since the last
// compose, so that every change up to the next tick costs one compose of the
// reported areas. The owner provides compose().
template <class Owner>
class CompositeComponentImpl : public nuvo::core::TimerTask {
public:
    static constexpr int kComposePriority = 1000;

    explicit CompositeComponentImpl(Owner* owner) : owner_(owner) { compositor.attach(owner); }
    // Cancels a scheduled compose and releases the image.
    ~CompositeComponentImpl() override
    {
        nuvo::core::cancelTimerTask(this);
        compositor.attach(nullptr);
    }

    void run() override { owner_->compose(); }

    // Adds the area to the next compose and schedules it, once.
    void scheduleCompose(const Rect& area)
    {
        compositor.addDirtyRect(area);
        if (!isScheduled())
            nuvo::core::scheduleTimerTask(this, 0, kComposePriority);
    }

    ComponentCompositor compositor;

private:
    Owner* owner_;
};

} // namespace nuvo::imagecompo

namespace qel {

class CompositeLayer : public ImageLayerBase, public nuvo::imagecompo::CompositeComponentImpl<CompositeLayer> {
public:
    static constexpr const char* kTypeName = "CompositeLayer";

    CompositeLayer(ZetReader* zetReader, Camera3DManager* cameras);
    ~CompositeLayer() override;

    // Component
    void childInvalidated(const nuvo::imagecompo::Rect& r, nuvo::imagecompo::Component* child) override;
    void drawSelf(nuvo::image::Image& image) override;
    // Between the layer's coordinates and those of the composed image, where
    // the children live: through the inverse drawing matrix and back.
    nuvo::imagecompo::Point parentToClient(const nuvo::imagecompo::Point& p) const override;
    nuvo::imagecompo::Point clientToParent(const nuvo::imagecompo::Point& p) const override;

    // ManagedLayer
    const char* getTypeName() const override { return kTypeName; }
    void save(nuvo::io::OutputStream& out) override;
    // The record after nothing was read; a refused record throws IOFormatException.
    void load(nuvo::io::InputStream& in);

    // Shows the image (its content may have changed in place) as the layer's
    // source image at once. The bounds are where the image lies in client
    // coordinates; the image's origin already says so.
    virtual void setCompositeImage(const nuvo::image::ImagePtr& image, const nuvo::imagecompo::Rect& bounds);

    // Repaints the reported areas of the children and shows the result. When
    // the children spread over more than a layer image may hold, nothing is
    // composed and no image shown until they fit again.
    void compose();
    // How often the children were painted into the image.
    uint32_t getComposeCount() const { return composeCount_; }

private:
    uint32_t composeCount_ = 0;
};

class CompositeLayerType : public ManagedLayerType {
public:
    CompositeLayerType(ZetReader* zetReader, Camera3DManager* cameras) : zetReader_(zetReader), cameras_(cameras) {}
    ManagedLayer* create() override;
    // Deletes the half-read layer and lets the IOFormatException pass.
    ManagedLayer* createFromStream(nuvo::io::InputStream& in) override;
    const char* getTypeName() const override { return CompositeLayer::kTypeName; }

private:
    ZetReader* zetReader_;
    Camera3DManager* cameras_;
};

// Commands 304 (create a composite layer) and 305 (change one).
class CompositeLayerCmdExecutor : public NoBlockCodeCmdExecutorImpl<CompositeLayerCmdExecutor> {
public:
    explicit CompositeLayerCmdExecutor(boost::shared_ptr<LayerManager> layers) : layers_(std::move(layers)) {}

    static const CommandTableEntry<CompositeLayerCmdExecutor>* commandTable();

    void createLayer(); // 304
    void changeLayer(); // 305

private:
    boost::shared_ptr<LayerManager> layers_;
};

} // namespace qel
