/*
 * Shows its attached children as one composed image. While the children are hidden, their
 * invalidations schedule a compose of the reported area. compose then gathers the children,
 * repaints them and hands the image to the image-layer base as its source. Points map between the
 * layer and the children through the image layer's drawing matrix. The layer saves its channel
 * values and filters as the record ComL, and commands 304 and 305 create and change it.
 */
#include "scene/CompositeLayer.h"

#include "platform/io/IOException.h"
#include "scene/LayerChannelValues.h"
#include "scene/LayerImageLimits.h"
#include "script/CodeReader.h"

#include <memory>
#include <optional>

namespace qel {

using nuvo::imagecompo::Point;
using nuvo::imagecompo::Rect;

namespace {

constexpr int32_t kGraphAreaId = -3;

// -id without overflow (INT32_MIN stays itself).
int32_t negated(int32_t id) { return int32_t(0u - uint32_t(id)); }

} // namespace

CompositeLayer::CompositeLayer(ZetReader* zetReader, Camera3DManager* cameras)
    : ImageLayerBase(zetReader, cameras), CompositeComponentImpl<CompositeLayer>(this)
{
    // Children stay reachable by hit tests while hidden, because the composed image stands in for
    // their drawing.
    hitTestHiddenChildren = true;
    // Children are not drawn directly; their pixels reach the screen only through the composed
    // image.
    setChildrenVisible(false);
}

CompositeLayer::~CompositeLayer() = default;

void CompositeLayer::childInvalidated(const Rect& r, nuvo::imagecompo::Component* child)
{
    // When the children are visible they draw themselves, so invalidation takes the base path
    // instead of scheduling a compose.
    if (childrenVisible) {
        ImageLayerBase::childInvalidated(r, child);
        return;
    }
    // An empty area schedules nothing.
    if (!r.isEmpty())
        scheduleCompose(r);
}

void CompositeLayer::drawSelf(nuvo::image::Image& target)
{
    // Draws the composed source image only while the children are hidden, so the same content is
    // not drawn both ways.
    if (!childrenVisible)
        ImageLayerBase::drawSelf(target);
}

Point CompositeLayer::parentToClient(const Point& p) const { return mapToImage(p.x, p.y); }

Point CompositeLayer::clientToParent(const Point& p) const { return mapFromImage(p.x, p.y); }

void CompositeLayer::setCompositeImage(const nuvo::image::ImagePtr& composed, const Rect&)
{
    // The compositor repaints its image in place: the same image counts as
    // a new one and is filtered and shown again.
    if (composed && composed == getSourceImage()) {
        showSourceAgain();
        return;
    }
    // A different or null image replaces the source, and commit applies it.
    setSourceImage(composed);
    commit();
}

void CompositeLayer::compose()
{
    // A direct call cancels any scheduled compose, so that compose does not run again for changes
    // already handled here.
    nuvo::core::cancelTimerTask(this);
    const Rect bounds = compositor.gatherChildren();
    if (bounds.isEmpty() || !isLayerImageSizeAllowed(bounds.width, bounds.height)) {
        // Nothing to show, or too far apart to fit one image: start afresh
        // once they fit again.
        compositor.attach(this);
        // Clears only when an image is shown, so repeated empty composes do not commit again.
        if (getSourceImage())
            setCompositeImage(nullptr, Rect());
        return;
    }
    compositor.update();
    // Counted only when the children were really repainted, not on the empty or oversized path.
    ++composeCount_;
    setCompositeImage(compositor.getImage(), compositor.getArea());
}

void CompositeLayer::save(nuvo::io::OutputStream& out)
{
    // Version 0: channels 0 to kChannelCount-1 and then the filters, in the order load reads them
    // back.
    writeLayerRecordHeader(0, "ComL", out);
    saveChannelValues(0, kChannelCount, out);
    saveFilters(out);
}

void CompositeLayer::load(nuvo::io::InputStream& in)
{
    // Mirrors save: header, channels, filters, and then commit so the loaded values take effect.
    expectRecordHeader("ComL", 0, in);
    loadChannelValues(0, kChannelCount, in);
    loadFilters(in);
    commit();
}

ManagedLayer* CompositeLayerType::create() { return new CompositeLayer(zetReader_, cameras_); }

ManagedLayer* CompositeLayerType::createFromStream(nuvo::io::InputStream& in)
{
    std::unique_ptr<CompositeLayer> layer(new CompositeLayer(zetReader_, cameras_));
    layer->load(in);
    // load throws instead of returning false, so release is reached only on success; otherwise the
    // unique_ptr deletes the layer.
    return layer.release();
}

// ---- commands 304 and 305 ----

const CommandTableEntry<CompositeLayerCmdExecutor>* CompositeLayerCmdExecutor::commandTable()
{
    using E = CompositeLayerCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {304, 0, &E::createLayer},
        {305, 0, &E::changeLayer},
        {0, 1, nullptr},
    };
    return table;
}

namespace {

struct CompositeParams {
    std::optional<int32_t> id;     // the first value counts
    std::optional<int32_t> parent; // the first (305) or last (304) value counts
    LayerChannelValues values{ImageLayerBase::kChannelCount};
};

void readCompositeParams(CodeReader& reader, CompositeParams& p, bool lastParentCounts)
{
    // Reads tagged parameters until tag 0xFF; channel tags go to values first, and unknown tags
    // have their whole expression skipped.
    for (uint8_t tag; (tag = reader.readByte()) != 0xFF;) {
        if (p.values.collect(tag, reader))
            continue;
        switch (tag) {
        case 0: {
            const int32_t v = reader.readInt();
            if (!p.id)
                p.id = v;
            break;
        }
        case 1: {
            const int32_t v = reader.readInt();
            // With lastParentCounts (304), parents 5 then 7 give 7; changeLayer (305) keeps 5.
            if (!p.parent || lastParentCounts)
                p.parent = v;
            break;
        }
        default: reader.skipExpression(); break;
        }
    }
}

} // namespace

void CompositeLayerCmdExecutor::createLayer()
{
    CompositeParams p;
    readCompositeParams(*reader_, p, true);
    if (!p.id)
        return;
    ManagedLayerPtr layer = layers_->createLayer(CompositeLayer::kTypeName);
    if (!dynamic_cast<CompositeLayer*>(layer.get()))
        return;
    // Default channel values are seeded from the negated id, so id 12 gives -12; negated leaves
    // INT32_MIN as it is instead of overflowing.
    p.values.setDefaults(negated(*p.id));
    p.values.applyTo(layer.get());
    // The values are committed before the layer is registered, so it enters the manager already
    // configured.
    layer->getAnimationTarget()->commit();
    // Any existing layer with this id is removed first, so 304 replaces it.
    layers_->removeLayer(*p.id);
    // Attaches only when adding succeeds; with no parent given, the layer goes under the graph
    // area.
    if (layers_->addLocalLayer(*p.id, layer))
        layers_->addChildToLayer(layer->getComponent(), p.parent.value_or(kGraphAreaId));
}

void CompositeLayerCmdExecutor::changeLayer()
{
    CompositeParams p;
    readCompositeParams(*reader_, p, false);
    if (!p.id)
        return;
    ManagedLayerPtr layer = layers_->getLayer(*p.id);
    if (!dynamic_cast<CompositeLayer*>(layer.get()))
        return;
    p.values.applyTo(layer.get());
    layer->getAnimationTarget()->commit();
    // Reparents only when 305 named a parent.
    if (p.parent)
        layers_->addChildToLayer(layer->getComponent(), *p.parent);
}

} // namespace qel
