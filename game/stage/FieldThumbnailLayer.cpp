/*
 * Provides the image layer that shows a field thumbnail, together with its layer type and its two
 * script commands. setValue holds channels 64 to 66 in pending_, and getValue reports a pending
 * value before the committed one. commit converts the pending values, stores them in kind_,
 * fieldNumber_ and exitNumber_, and reloads the picture once if any of them changed. save and load
 * write and read a "FiTh" record header, channels 0 to 66 and the filter chain. The command
 * executor parses tagged parameters and then creates or updates a layer through the LayerManager,
 * committing it so the picture is loaded right away.
 */
#include "game/stage/FieldThumbnailLayer.h"

#include "game/stage/FieldThumbnail.h"
#include "scene/LayerChannelInfo.h"
#include "scene/LayerChannelValues.h"
#include "script/CodeReader.h"

#include <cmath>
#include <memory>

namespace ro2 {

namespace {

constexpr char kRecordTag[4] = {'F', 'i', 'T', 'h'};
constexpr uint32_t kRecordVersion = 0;
// The parent that CreateFieldThumbnailLayer uses when tag 1 is absent.
constexpr int32_t kGraphAreaId = -3;

// Whole values, script parameters passed unchanged.
const qel::LayerChannelInfo kKindChannelInfo = {true, 0, 1};
const qel::LayerChannelInfo kNumberChannelInfo = {true, 0, 1};

// Saturated to the int range; NaN gives 0.
int toInt(double value) { return std::isnan(value) ? 0 : qel::channelToInt(value); }

// -id without overflow (INT32_MIN stays itself).
int32_t negated(int32_t id) { return int32_t(0u - uint32_t(id)); }

} // namespace

FieldThumbnailLayer::FieldThumbnailLayer(qel::ZetReader* zetReader, qel::Camera3DManager* cameras,
                                         qel::ContextManager* contexts)
    : ImageLayerBase(zetReader, cameras), contexts_(contexts)
{
}

// The three picture channels answer with their own info; every other channel is handled by the
// image layer.
const qel::LayerChannelInfo* FieldThumbnailLayer::getChannelInfo(uint32_t channel) const
{
    if (channel == kChannelKind)
        return &kKindChannelInfo;
    if (channel == kChannelField || channel == kChannelExit)
        return &kNumberChannelInfo;
    return ImageLayerBase::getChannelInfo(channel);
}

double FieldThumbnailLayer::getValue(uint32_t channel)
{
    // Channels 64, 65 and 66 map to indices 0, 1 and 2.
    if (channel >= kChannelKind && channel < kChannelCount) {
        const uint32_t i = channel - kChannelKind;
        // A value set but not yet committed is returned raw, before any int conversion, so a
        // script reads back what it set.
        if (pending_.set[i])
            return pending_.values[i];
        // Uses the same order as pending_ and the current[] pointers in commit: kind, field, exit.
        const int current[3] = {kind_, fieldNumber_, exitNumber_};
        return current[i];
    }
    return ImageLayerBase::getValue(channel);
}

void FieldThumbnailLayer::setValue(uint32_t channel, double value)
{
    if (channel >= kChannelKind && channel < kChannelCount) {
        const uint32_t i = channel - kChannelKind;
        pending_.values[i] = value;
        pending_.set[i] = true;
        return;
    }
    ImageLayerBase::setValue(channel, value);
}

void FieldThumbnailLayer::commit()
{
    int* const current[3] = {&kind_, &fieldNumber_, &exitNumber_};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (!pending_.set[i])
            continue;
        const int value = toInt(pending_.values[i]);
        // Writing the value a channel already has causes no reload; for example, setting the field
        // to 3 twice loads the picture once.
        if (value != *current[i]) {
            *current[i] = value;
            changed = true;
        }
    }
    if (changed)
        reloadThumbnail();
    // Clears the pending values so a later commit does not apply them again.
    pending_ = FieldThumbnailParams();
    ImageLayerBase::commit();
}

void FieldThumbnailLayer::reloadThumbnail()
{
    // Counted even when loading finds no picture.
    ++reloads_;
    // loadFieldThumbnail takes the field before the kind. A missing or short file gives an empty
    // image, which clears the picture.
    setSourceImage(loadFieldThumbnail(contexts_, fieldNumber_, kind_, exitNumber_));
}

void FieldThumbnailLayer::save(nuvo::io::OutputStream& out)
{
    writeLayerRecordHeader(kRecordVersion, kRecordTag, out);
    // The range covers the picture channels, so kind, field and exit are part of the record.
    saveChannelValues(0, kChannelCount, out);
    saveFilters(out);
}

void FieldThumbnailLayer::load(nuvo::io::InputStream& in)
{
    expectRecordHeader(kRecordTag, kRecordVersion, in);
    loadChannelValues(0, kChannelCount, in);
    loadFilters(in);
    // Reloads with the values current at this point. commit then applies anything loading left
    // pending and reloads again only if a value differs.
    reloadThumbnail();
    commit();
}

qel::ManagedLayer* FieldThumbnailLayerType::create() { return new FieldThumbnailLayer(zetReader_, cameras_, contexts_); }

qel::ManagedLayer* FieldThumbnailLayerType::createFromStream(nuvo::io::InputStream& in)
{
    // If load throws, the unique_ptr deletes the half-built layer.
    std::unique_ptr<FieldThumbnailLayer> layer(new FieldThumbnailLayer(zetReader_, cameras_, contexts_));
    layer->load(in);
    return layer.release();
}

// --- Commands ----------------------------------------------------------------

const qel::CommandTableEntry<FieldThumbnailLayerCmdExecutor>* FieldThumbnailLayerCmdExecutor::commandTable()
{
    using E = FieldThumbnailLayerCmdExecutor;
    // The zero entry with a null handler ends the table.
    static const qel::CommandTableEntry<E> table[] = {
        {0x2f0, 0, &E::CreateFieldThumbnailLayer},
        {0x2f1, 0, &E::SetFieldThumbnailLayer},
        {0, 1, nullptr},
    };
    return table;
}

void FieldThumbnailLayerCmdExecutor::CreateFieldThumbnailLayer()
{
    qel::LayerChannelValues values(FieldThumbnailLayer::kChannelCount);
    bool hasId = false;
    int32_t id = 0, parent = kGraphAreaId;
    // Reads tags until 0xFF. Channel tags are taken by values.collect first; then tag 0 is the id,
    // tag 1 is the parent, and any other tag's expression is skipped to keep the reader aligned.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (values.collect(tag, *reader_))
            continue;
        switch (tag) {
        case 0: id = reader_->readInt(); hasId = true; break;
        case 1: parent = reader_->readInt(); break;
        default: reader_->skipExpression(); break;
        }
    }
    // Without an id nothing is created, though all parameters have already been consumed.
    if (!hasId)
        return;
    qel::ManagedLayerPtr layer = layers_->createLayer(FieldThumbnailLayer::kTypeName);
    if (!layer)
        return;
    // The defaults are given the negated id; negated() leaves INT32_MIN unchanged instead of
    // overflowing.
    values.setDefaults(negated(id));
    values.applyTo(layer.get());
    // Committing here loads the picture before the layer is added.
    layer->getAnimationTarget()->commit();
    // Any layer already under this id is removed first, so the new one replaces it.
    layers_->removeLayer(id);
    // The layer is attached to the parent only when adding it under the id succeeded.
    if (layers_->addLocalLayer(id, layer))
        layers_->addChildToLayer(layer->getComponent(), parent);
}

void FieldThumbnailLayerCmdExecutor::SetFieldThumbnailLayer()
{
    qel::LayerChannelValues values(FieldThumbnailLayer::kChannelCount);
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
    qel::ManagedLayerPtr layer = layers_->getLayer(id);
    // An unknown id, or a layer of another kind, is silently ignored.
    if (!dynamic_cast<FieldThumbnailLayer*>(layer.get()))
        return;
    values.applyTo(layer.get());
    layer->getAnimationTarget()->commit();
    // Without tag 1 the layer keeps its current parent.
    if (hasParent)
        layers_->addChildToLayer(layer->getComponent(), parent);
}

} // namespace ro2
