/*
 * Implements the shared channel store of the rectangle layer kinds. setValue only records a
 * pending value and sets a dirty bit. commit moves the dirty values into the fields, recomputes
 * opacity or the rectangle as needed and clears the bits. getValue prefers a pending value, then
 * the common channels, then its own fields, then the kind's channels. The record is the 4-byte
 * tag, a version and one double per channel, loaded back through setValue and one commit.
 */
#include "scene/RectLayerBase.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/LayerChannels.h"

#include <cstring>

namespace qel {

namespace {

// load rejects a record with any other version.
constexpr uint32_t kRecordVersion = 0;

} // namespace

RectLayerBase::RectLayerBase(uint32_t channelCount, const char* recordTag)
    : channelCount_(channelCount), recordTag_(recordTag)
{
    mouseEnabled = false;
    mouseTransparent = true;
}

const LayerChannelInfo* RectLayerBase::getChannelInfo(uint32_t c) const
{
    // Channels below kCommonChannelCount use the shared descriptors, 24 and 25 are plain numbers,
    // and the rest below channelCount_ belong to the kind.
    if (c < kCommonChannelCount)
        return getLayerChannelInfo(c);
    if (c == kChannelRectWidth || c == kChannelRectHeight)
        return &kChannelInfoNumber;
    if (c < channelCount_)
        return getKindChannelInfo(c);
    return nullptr;
}

double RectLayerBase::getValue(uint32_t c)
{
    // Channels at or past the count read 0, and setValue ignores them.
    if (c >= channelCount_)
        return 0;
    // A value that is set but not yet committed is what reads back, so save right after setValue
    // writes the pending value.
    if (isDirty(c))
        return pending_[c];
    auto [common, valid] = getCommonChannelValue(c, *this);
    if (valid)
        return common;
    switch (c) {
    // The image channel has no image on these layers and reads -1.
    case kChannelImage: return -1;
    case kChannelBlendMode: return blendMode_;
    case kChannelOpacity: return opacity_;
    case kChannelScaleX: return scaleX_;
    case kChannelScaleY: return scaleY_;
    case kChannelAnchorX: return anchorX_;
    case kChannelAnchorY: return anchorY_;
    case kChannelRectWidth: return width_;
    case kChannelRectHeight: return height_;
    default: break;
    }
    // Channels 26 and up go to the kind.
    return c > kChannelRectHeight ? getKindValue(c) : 0;
}

void RectLayerBase::setValue(uint32_t c, double value)
{
    if (c >= channelCount_)
        return;
    pending_[c] = value;
    // The shift needs c below 64, so channelCount_ must not exceed kMaxChannels.
    dirty_ |= uint64_t(1) << c;
}

void RectLayerBase::commit()
{
    // The common channels are applied from the same pending array and dirty mask before the own
    // fields.
    applyCommonChannels(*this, pending_, dirty_);
    bool appearance = false;
    bool blendOrOpacity = false;
    if (isDirty(kChannelBlendMode)) {
        blendMode_ = channelToInt(pending_[kChannelBlendMode]);
        blendOrOpacity = true;
    }
    if (isDirty(kChannelOpacity)) {
        opacity_ = channelToUInt(pending_[kChannelOpacity]);
        blendOrOpacity = true;
    }

    bool geometry = false;
    auto storeDouble = [&](double& field, uint32_t c) {
        // Geometry counts as changed only when a dirty value differs from the stored one, so
        // writing the same width again does not rebuild the rectangle.
        if (isDirty(c) && pending_[c] != field) {
            field = pending_[c];
            geometry = true;
        }
    };
    auto storeInt = [&](int32_t& field, uint32_t c) {
        if (isDirty(c) && channelToInt(pending_[c]) != field) {
            field = channelToInt(pending_[c]);
            geometry = true;
        }
    };
    auto storeUInt = [&](uint32_t& field, uint32_t c) {
        if (isDirty(c) && channelToUInt(pending_[c]) != field) {
            field = channelToUInt(pending_[c]);
            geometry = true;
        }
    };
    storeDouble(scaleX_, kChannelScaleX);
    storeDouble(scaleY_, kChannelScaleY);
    storeInt(anchorX_, kChannelAnchorX);
    storeInt(anchorY_, kChannelAnchorY);
    storeUInt(width_, kChannelRectWidth);
    storeUInt(height_, kChannelRectHeight);

    appearance = commitKindChannels();

    // Opaqueness is asked again only after a blend or opacity change.
    if (blendOrOpacity)
        opaque = computeOpaque();
    if (geometry) {
        // nonNegative makes a width stored as 0xFFFFFFFB (-5 as an int) draw as 0.
        pendingRect = scaledLayerRect(nonNegative(width_), nonNegative(height_), scaleX_, scaleY_, anchorX_, anchorY_);
        pendingChanges |= nuvo::imagecompo::kPendingRect;
    }
    // When commitPendingChanges returns false but blend, opacity or the kind's appearance changed,
    // the layer is invalidated so that it repaints.
    if (!commitPendingChanges() && (blendOrOpacity || appearance))
        invalidate();
    dirty_ = 0;
}

void RectLayerBase::save(nuvo::io::OutputStream& out)
{
    nuvo::io::writeBytes(out, recordTag_, 4);
    nuvo::io::writeInt32(out, int32_t(kRecordVersion));
    for (uint32_t c = 0; c < channelCount_; ++c) {
        const double v = getValue(c);
        uint64_t bits;
        // Each double is written as its raw 64-bit pattern, so it reads back bit for bit.
        std::memcpy(&bits, &v, 8);
        nuvo::io::writeUInt64(out, bits);
    }
}

bool RectLayerBase::load(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    const uint32_t version = nuvo::io::readUInt32(in);
    // The tag and version are read before this check, so a rejected record has already used 8
    // bytes of the stream.
    if (std::memcmp(tag, recordTag_, 4) != 0 || version != kRecordVersion)
        return false;
    for (uint32_t c = 0; c < channelCount_; ++c) {
        const uint64_t bits = nuvo::io::readUInt64(in);
        double v;
        std::memcpy(&v, &bits, 8);
        setValue(c, v);
    }
    // A single commit applies every loaded channel at once.
    commit();
    return true;
}

} // namespace qel
