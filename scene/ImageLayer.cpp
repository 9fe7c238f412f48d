/*
 * Keeps a written image channel pending until commit, then loads that scenario image resource and
 * hands it to the base layer as its source image. Save writes the "ImgL" record header, the
 * channel values and the filter sequence, and load reads them back in the same order and then
 * commits. Each command reads tagged arguments until a 0xFF byte and skips any tag it does not
 * use. It then looks the layer up in the layer manager, applies the change and commits. The filter
 * commands take a missing filter id, order or first channel from the layer's filter sequence
 * before they add the filter and set its parameters.
 */
#include "scene/ImageLayer.h"

#include "scene/ImageResource.h"
#include "scene/LayerChannelValues.h"
#include "scene/LayerChannels.h"
#include "script/ScriptError.h"

#include <memory>
#include <vector>

namespace qel {

namespace {

// Written as four bytes with no terminator; expectRecordHeader compares exactly these four bytes
// on load.
constexpr char kRecordTag[4] = {'I', 'm', 'g', 'L'};
// Load accepts only this exact version; any other value throws IOFormatException.
constexpr uint32_t kRecordVersion = 0;
// Longest index and value lists of the filter commands.
constexpr size_t kMaxListLength = 50;
// Used only by createImageLayer, as the parent when tag 1 is absent; changeImageLayer instead
// leaves the parent as it is.
constexpr int32_t kGraphAreaId = -3;

// The caller has already consumed the value with readInt, so entries past the 50th are read and
// dropped: a list of 60 keeps its first 50.
void appendLimited(std::vector<int32_t>& list, int32_t value)
{
    if (list.size() < kMaxListLength)
        list.push_back(value);
}

// -id without overflow (INT32_MIN stays itself).
int32_t negated(int32_t id) { return int32_t(0u - uint32_t(id)); }

} // namespace

// While a write is pending, the pending double is returned rather than the committed index, so a
// read between setValue and commit sees the new value.
double ImageLayer::getValue(uint32_t channel)
{
    if (channel == kChannelImage)
        return (pendingFlags_ & 1u) ? pendingIndex_ : imageIndex_;
    return ImageLayerBase::getValue(channel);
}

// Only records the value; the resource is loaded in commit, so several writes before one commit
// load a single image.
void ImageLayer::setValue(uint32_t channel, double value)
{
    if (channel == kChannelImage) {
        pendingIndex_ = value;
        pendingFlags_ |= 1u;
        return;
    }
    ImageLayerBase::setValue(channel, value);
}

// setSourceImage runs before the base commit so that the same commit refilters the new image.
// setSourceImage ignores an identical pointer, so an image that loads to the same pointer causes
// no refilter.
void ImageLayer::commit()
{
    if (pendingFlags_ & 1u) {
        imageIndex_ = channelToInt(pendingIndex_);
        image_ = loadImageResource(zetReader_, imageIndex_);
        setSourceImage(image_);
        pendingFlags_ = 0;
    }
    ImageLayerBase::commit();
}

// load reads in this same order (header, channels 0 to kChannelCount, filters), so the two must
// change together.
void ImageLayer::save(nuvo::io::OutputStream& out)
{
    writeLayerRecordHeader(kRecordVersion, kRecordTag, out);
    saveChannelValues(0, kChannelCount, out);
    saveFilters(out);
}

void ImageLayer::load(nuvo::io::InputStream& in)
{
    expectRecordHeader(kRecordTag, kRecordVersion, in);
    loadChannelValues(0, kChannelCount, in);
    loadFilters(in);
    // loadChannelValues only marks channels pending, including the image index, and loadFilters
    // marks the sequence changed; this commit is what makes both take effect.
    commit();
}

ManagedLayer* ImageLayerType::create() { return new ImageLayer(zetReader_, cameras_); }

ManagedLayer* ImageLayerType::createFromStream(nuvo::io::InputStream& in)
{
    // If load throws, the unique_ptr deletes the half-read layer; ownership is released only after
    // a successful load.
    std::unique_ptr<ImageLayer> layer(new ImageLayer(zetReader_, cameras_));
    layer->load(in);
    return layer.release();
}

// --- Commands ----------------------------------------------------------------

const CommandTableEntry<ImageLayerCmdExecutor>* ImageLayerCmdExecutor::commandTable()
{
    using E = ImageLayerCmdExecutor;
    // Maps each command number to its handler; the final entry has no handler.
    static const CommandTableEntry<E> table[] = {
        {384, 0, &E::createImageLayer},  {385, 0, &E::changeImageLayer},   {388, 0, &E::addFilterByName},
        {389, 0, &E::removeFilters},     {390, 0, &E::setFilterParams},    {391, 0, &E::imageBlendFilter},
        {392, 0, &E::horWaveFilter},     {393, 0, &E::verWaveFilter},      {394, 0, &E::boxBlurFilter},
        {395, 0, &E::maskFilter},        {396, 0, &E::colorOverlayFilter}, {397, 0, &E::noiseOverlayFilter},
        {0, 1, nullptr},
    };
    return table;
}

ImageLayerBase* ImageLayerCmdExecutor::findImageLayer(int32_t id) const
{
    // dynamic_cast gives null both for an empty pointer and for a layer that is not derived from
    // ImageLayerBase, so the filter commands work on any image-based layer.
    return dynamic_cast<ImageLayerBase*>(layers_->getLayer(id).get());
}

void ImageLayerCmdExecutor::createImageLayer()
{
    LayerChannelValues values;
    bool hasId = false;
    int32_t id = 0, parent = kGraphAreaId;
    // Tags that the channel values claim are consumed by collect; of the rest, 0 is the id, 1 the
    // parent, and any other tag's expression is skipped.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (values.collect(tag, *reader_))
            continue;
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: parent = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // With no id nothing is created, even though all arguments were read.
    if (!hasId)
        return;
    ManagedLayerPtr layer = layers_->createLayer(ImageLayer::kTypeName);
    if (!layer) {
        reportScriptError("The layer type \"ImageLayer\" is not registered: no image layer can be created.");
        finishCommand(false);
        return;
    }
    // The defaults receive the negated id: id 5 gives -5, and INT32_MIN stays INT32_MIN.
    values.setDefaults(negated(id));
    values.applyTo(layer.get());
    // Committed before the layer is added, so its channel values already hold when it is attached.
    layer->getAnimationTarget()->commit();
    // Any existing layer with this id is removed first, so the command replaces it; the parent is
    // attached only when addLocalLayer succeeds.
    layers_->removeLayer(id);
    if (layers_->addLocalLayer(id, layer))
        layers_->addChildToLayer(layer->getComponent(), parent);
}

void ImageLayerCmdExecutor::changeImageLayer()
{
    LayerChannelValues values;
    bool hasId = false, hasParent = false;
    int32_t id = 0, parent = 0;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (values.collect(tag, *reader_))
            continue;
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: parent = reader_->readInt(); hasParent = true; break;
        default: reader_->skipExpression(); break;
        }
    }
    if (!hasId)
        return;
    ManagedLayerPtr layer = layers_->getLayer(id);
    // Only a plain ImageLayer is changed; any other id is ignored without an error.
    if (!dynamic_cast<ImageLayer*>(layer.get()))
        return;
    values.applyTo(layer.get());
    layer->getAnimationTarget()->commit();
    // The parent changes only when tag 1 was given.
    if (hasParent)
        layers_->addChildToLayer(layer->getComponent(), parent);
}

void ImageLayerCmdExecutor::addFilterByName()
{
    bool hasId = false, hasFilterId = false, hasOrder = false, hasChannel = false;
    int32_t id = 0, filterId = 0, order = 0, firstChannel = 0;
    std::string typeName;
    std::vector<int32_t> indices, values;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: filterId = reader_->readInt(); hasFilterId = true; break;
        case 2: order = reader_->readInt(); hasOrder = true; break;
        case 3: typeName = reader_->readString(); break;
        case 4: firstChannel = reader_->readInt(); hasChannel = true; break;
        case 5: appendLimited(indices, reader_->readInt()); break;
        case 6: appendLimited(values, reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    ImageLayerBase* layer = hasId ? findImageLayer(id) : nullptr;
    // An unknown type name still reaches addFilter, where createFilter returns null and nothing is
    // added.
    if (!layer || typeName.empty())
        return;
    imagefilter::FilterSequence& filters = *layer->getFilters();
    // Defaults: with neither tag 1 nor tag 2 and a nextId of 3, the filter gets id 3 and order 3.
    if (!hasFilterId)
        filterId = filters.nextId();
    if (!hasOrder)
        order = filterId;
    if (!hasChannel)
        firstChannel = filters.nextFreeChannel();
    layer->addFilter(typeName, filterId, order, firstChannel);
    // Indices and values are paired by position, and the longer list's surplus is ignored: 3
    // indices and 2 values set 2 parameters.
    for (size_t i = 0; i < indices.size() && i < values.size(); ++i)
        filters.setParamById(filterId, indices[i], values[i]);
    layer->commit();
}

void ImageLayerCmdExecutor::removeFilters()
{
    bool hasId = false, all = false;
    int32_t id = 0;
    std::vector<int32_t> ids;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: appendLimited(ids, reader_->readInt()); break;
        case 2: all = reader_->readInt() != 0; break;
        default: reader_->skipExpression(); break;
        }
    }
    ImageLayerBase* layer = hasId ? findImageLayer(id) : nullptr;
    if (!layer)
        return;
    imagefilter::FilterSequence& filters = *layer->getFilters();
    // A nonzero tag 2 clears every filter and ignores the id list.
    if (all) {
        filters.clear();
    } else {
        for (int32_t filterId : ids)
            filters.remove(filterId);
    }
    // Marked changed even when no id matched, so the commit refilters anyway.
    filters.setChanged(true);
    layer->commit();
}

void ImageLayerCmdExecutor::setFilterParams()
{
    bool hasId = false, hasFilterId = false;
    int32_t id = 0, filterId = 0;
    std::vector<int32_t> indices, values;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: filterId = reader_->readInt(); hasFilterId = true; break;
        case 3: appendLimited(indices, reader_->readInt()); break;
        case 4: appendLimited(values, reader_->readInt()); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Both the layer id and the filter id are required; tag 2 is not used here and is skipped.
    ImageLayerBase* layer = hasId && hasFilterId ? findImageLayer(id) : nullptr;
    if (!layer)
        return;
    imagefilter::FilterSequence& filters = *layer->getFilters();
    for (size_t i = 0; i < indices.size() && i < values.size(); ++i)
        filters.setParamById(filterId, indices[i], values[i]);
    layer->commit();
}

void ImageLayerCmdExecutor::typedFilter(const char* typeName, int32_t paramCount)
{
    bool hasId = false, hasFilterId = false, hasOrder = false, hasChannel = false;
    int32_t id = 0, filterId = 0, order = 0, firstChannel = 0;
    std::vector<std::pair<int32_t, int32_t>> params;
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: filterId = reader_->readInt(); hasFilterId = true; break;
        case 2: order = reader_->readInt(); hasOrder = true; break;
        case 3: firstChannel = reader_->readInt(); hasChannel = true; break;
        default:
            // Tag 4 + k sets parameter k for k below paramCount. For the box blur (3), tags 4, 5
            // and 6 set parameters 0, 1 and 2, and tag 7 is skipped.
            if (tag >= 4 && tag < 4 + paramCount)
                params.emplace_back(tag - 4, reader_->readInt());
            else
                reader_->skipExpression();
            break;
        }
    }
    ImageLayerBase* layer = hasId ? findImageLayer(id) : nullptr;
    if (!layer)
        return;
    imagefilter::FilterSequence& filters = *layer->getFilters();
    if (!hasFilterId)
        filterId = filters.nextId();
    // An existing filter with this id is not added again; only its parameters are set, and tags 2
    // and 3 have no effect.
    if (!filters.hasFilter(filterId))
        layer->addFilter(typeName, filterId, hasOrder ? order : filterId,
                         hasChannel ? firstChannel : filters.nextFreeChannel());
    for (auto [index, value] : params)
        filters.setParamById(filterId, index, value);
    layer->commit();
}

// Each name must equal a createFilter type name byte for byte, and each count matches that
// filter's parameter list.
void ImageLayerCmdExecutor::imageBlendFilter() { typedFilter("IMAGE_BLEND_FILTER", 2); }
void ImageLayerCmdExecutor::horWaveFilter() { typedFilter("HOR_WAVE_FILTER", 3); }
void ImageLayerCmdExecutor::verWaveFilter() { typedFilter("VER_WAVE_FILTER", 3); }
void ImageLayerCmdExecutor::boxBlurFilter() { typedFilter("BOX_BLUR_FILTER", 3); }
void ImageLayerCmdExecutor::maskFilter() { typedFilter("MASK_FILTER", 6); }
void ImageLayerCmdExecutor::colorOverlayFilter() { typedFilter("COLOR_OVERLAY_FILTER", 4); }
void ImageLayerCmdExecutor::noiseOverlayFilter() { typedFilter("NOISE_OVERLAY_FILTER", 10); }

} // namespace qel
