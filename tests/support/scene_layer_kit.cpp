/*
 * Implements the test layer kind. setValue stages channel values in pending_ and marks them with
 * one bit per channel in dirty_; commit applies them. Channels from kFirstExtraChannel bypass the
 * staging and go straight to the filter sequence. save writes tag, version, the saved channels as
 * raw doubles and then the filter sequence. createFromStream checks the tag and version, then load
 * reads the rest, replaces the filters and commits.
 */
#include "tests/support/scene_layer_kit.h"

#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/LayerChannels.h"

#include <cstring>
#include <memory>

namespace testsupport {

namespace {

// save writes these and createFromStream compares against them, so both must change together.
constexpr char kTag[4] = {'T', 's', 't', 'L'};
constexpr uint32_t kVersion = 1;

// Copies the double's bit pattern, so a value survives save and load bit for bit.
void writeDouble(nuvo::io::OutputStream& out, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    nuvo::io::writeUInt64(out, bits);
}

double readDouble(nuvo::io::InputStream& in)
{
    const uint64_t bits = nuvo::io::readUInt64(in);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The channels the record keeps.
constexpr uint32_t kSaved[] = {1, 2, 3, 4, 5, 6, 7, 8, TestLayer::kChannelValue};

} // namespace

TestLayer::TestLayer(std::string typeName, qel::ZetReader* zet)
    : filters(new qel::imagefilter::FilterSequence()), typeName_(std::move(typeName)), zet_(zet)
{
}

// Channel 24 reports as a number and filter parameters describe themselves; every other channel is
// left to the base class.
const qel::LayerChannelInfo* TestLayer::getChannelInfo(uint32_t channel) const
{
    if (channel == kChannelValue)
        return &qel::kChannelInfoNumber;
    if (channel >= qel::kFirstExtraChannel)
        return filters->getParamInfoByChannel(channel);
    return ManagedLayer::getChannelInfo(channel);
}

// Checks run in order: filter parameters first, then unknown channels, then staged values. A read
// between setValue and commit therefore returns the staged value, not the applied one.
double TestLayer::getValue(uint32_t channel)
{
    if (channel >= qel::kFirstExtraChannel)
        return filters->getParamByChannel(channel).first;
    if (channel >= kChannelCount)
        return 0;
    if ((dirty_ >> channel) & 1u)
        return pending_[channel];
    auto [v, valid] = qel::getCommonChannelValue(channel, *this);
    if (valid)
        return v;
    // The image channel reads -1 when the common channels give no value for it.
    if (channel == qel::kChannelImage)
        return -1;
    return channel == kChannelValue ? value : 0;
}

// Filter parameters take effect at once. Other channels wait for commit, and channels from 25 up
// to the extra range are ignored.
void TestLayer::setValue(uint32_t channel, double v)
{
    if (channel >= qel::kFirstExtraChannel) {
        filters->setParamByChannel(channel, qel::channelToInt(v));
        return;
    }
    if (channel >= kChannelCount)
        return;
    pending_[channel] = v;
    // kChannelCount of 25 keeps the shift well inside the 64-bit mask.
    dirty_ |= uint64_t(1) << channel;
}

// Common channels are applied first, then the own channel as an integer, then the pending changes
// are committed. The mask is cleared last, and the stale pending_ values are then ignored.
void TestLayer::commit()
{
    qel::applyCommonChannels(*this, pending_, dirty_);
    if ((dirty_ >> kChannelValue) & 1u)
        value = qel::channelToInt(pending_[kChannelValue]);
    commitPendingChanges();
    dirty_ = 0;
}

// getValue is used here, so values staged but not yet committed are written as well.
void TestLayer::save(nuvo::io::OutputStream& out)
{
    nuvo::io::writeBytes(out, kTag, 4);
    nuvo::io::writeInt32(out, int32_t(kVersion));
    for (uint32_t ch : kSaved)
        writeDouble(out, getValue(ch));
    qel::imagefilter::saveFilterSequence(out, *filters, zet_);
}

// The channel values are only staged. A failed filter load throws before the filters are replaced
// or commit runs.
void TestLayer::load(nuvo::io::InputStream& in)
{
    for (uint32_t ch : kSaved)
        setValue(ch, readDouble(in));
    qel::imagefilter::FilterSequencePtr loaded = qel::imagefilter::loadFilterSequence(zet_, in);
    if (!loaded)
        throw nuvo::io::IOFormatException();
    filters = loaded;
    commit();
}

qel::ManagedLayer* TestLayerType::create() { return new TestLayer(typeName_, zet_); }

// A wrong tag or version gives nullptr. An exception from load propagates, and unique_ptr deletes
// the half-built layer.
qel::ManagedLayer* TestLayerType::createFromStream(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    const uint32_t version = nuvo::io::readUInt32(in);
    if (std::memcmp(tag, kTag, 4) != 0 || version != kVersion)
        return nullptr;
    std::unique_ptr<TestLayer> layer(new TestLayer(typeName_, zet_));
    layer->load(in);
    return layer.release();
}

} // namespace testsupport
