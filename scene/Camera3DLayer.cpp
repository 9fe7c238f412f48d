/*
 * Exposes a camera of Camera3DManager as a layer whose channels from kChannelCamera on are the
 * camera id and then fields 1 to 18, so channel kChannelCamera + n is field n. Writes go to
 * pending_ with a bit set in pendingMarks_, and commit takes the camera id first, then hands the
 * marked fields to setCameraParams; reads show pending values before live camera fields. The
 * "Camr" record stores the first kRecordChannelCount channel values as raw doubles, and commands
 * 196 and 197 create or change such layers from script tags.
 */
#include "scene/Camera3DLayer.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/LayerChannelValues.h"
#include "script/CodeReader.h"

#include <boost/make_shared.hpp>

#include <cstring>
#include <memory>
#include <optional>

namespace qel {

namespace {

// Mirrors the integer fields of Camera3D: 1-4 are the viewport and 18 the look-at mode.
bool isIntegerField(int n) { return n <= 4 || n == 18; }

// Field n (1-18) of the camera, widened to double.
double cameraField(const Camera3D& c, int n)
{
    switch (n) {
    case 1: return c.viewportX;
    case 2: return c.viewportY;
    case 3: return c.viewportWidth;
    case 4: return c.viewportHeight;
    case 5: return c.fieldOfView;
    case 6: return c.eyeX;
    case 7: return c.eyeY;
    case 8: return c.eyeZ;
    case 9: return c.rotationX;
    case 10: return c.rotationY;
    case 11: return c.rotationZ;
    case 12: return c.innerRotationX;
    case 13: return c.innerRotationY;
    case 14: return c.innerRotationZ;
    case 15: return c.targetX;
    case 16: return c.targetY;
    case 17: return c.targetZ;
    case 18: return c.lookAtMode;
    default: return 0;
    }
}

void writeDouble(nuvo::io::OutputStream& out, double v)
{
    // Copies the double's bits, so it is written and read back exactly, NaN and infinities
    // included.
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

} // namespace

double Camera3DLayer::getValue(uint32_t channel)
{
    if (channel >= kChannelCount)
        return 0;
    // An uncommitted value is returned as it was set, so a read right after setValue sees it.
    if (isPending(channel))
        return pending_[channel];
    if (channel == kChannelCamera)
        return cameraId_;
    // Channels below the camera id have no value of their own here and read as 0.
    if (channel < kChannelCamera)
        return 0;
    Camera3DPtr camera = cameras_ ? cameras_->getCamera(cameraId_) : Camera3DPtr();
    // With no manager or no camera under the id, every field reads as 0.
    return camera ? cameraField(*camera, int(channel - kChannelCamera)) : 0;
}

void Camera3DLayer::setValue(uint32_t channel, double value)
{
    if (channel >= kChannelCount)
        return;
    pending_[channel] = value;
    // Two 32-bit mark words hold one bit per channel; channel 37 sets bit 5 of the second word.
    pendingMarks_[channel / 32] |= 1u << (channel % 32);
}

void Camera3DLayer::commit()
{
    if (isPending(kChannelCamera))
        cameraId_ = channelToInt(pending_[kChannelCamera]);
    Camera3DParams params;
    bool any = false;
    for (uint32_t c = kFirstFieldChannel; c < kChannelCount; ++c) {
        if (!isPending(c))
            continue;
        const int n = int(c - kChannelCamera);
        // Integer fields are rounded through channelToInt here; setCameraParams passes them
        // through toInt again.
        params.values[n] = isIntegerField(n) ? double(channelToInt(pending_[c])) : pending_[c];
        any = true;
    }
    // Only an existing camera is changed; values for an id without a camera are dropped and no
    // camera is created.
    if (any && cameras_ && cameras_->getCamera(cameraId_))
        cameras_->setCameraParams(cameraId_, params);
    // Marks are cleared whether or not the values were applied, so dropped values do not linger.
    pendingMarks_[0] = pendingMarks_[1] = 0;
}

const LayerChannelInfo* Camera3DLayer::getChannelInfo(uint32_t channel) const
{
    if (channel < kChannelCamera)
        return getLayerChannelInfo(channel);
    if (channel == kChannelCamera || channel == 42)
        return &kChannelInfoDiscrete;
    if (channel <= 28)
        return &kChannelInfoNumber;
    if (channel == 29 || (channel >= 33 && channel <= 38))
        return &kChannelInfoTenths; // degrees in tenths
    if (channel < kChannelCount)
        return &kChannelInfoFixed;
    return nullptr;
}

void Camera3DLayer::save(nuvo::io::OutputStream& out)
{
    nuvo::io::writeBytes(out, "Camr", 4);
    // The 0 after the tag is the version that load insists on.
    nuvo::io::writeInt32(out, 0);
    for (uint32_t c = 0; c < kRecordChannelCount; ++c)
        writeDouble(out, getValue(c));
}

bool Camera3DLayer::load(nuvo::io::InputStream& in)
{
    char tag[4];
    nuvo::io::readFully(in, tag, 4);
    const uint32_t version = nuvo::io::readUInt32(in);
    if (std::memcmp(tag, "Camr", 4) != 0 || version != 0)
        return false;
    // The layer gets no values until the whole record has been read.
    double values[kRecordChannelCount];
    for (double& v : values)
        v = readDouble(in);
    for (uint32_t c = 0; c < kRecordChannelCount; ++c)
        setValue(c, values[c]);
    // Every channel read is marked, so commit rebinds the camera id and writes all saved fields
    // onto that camera if it exists.
    commit();
    return true;
}

ManagedLayer* Camera3DLayerType::create() { return new Camera3DLayer(cameras_); }

ManagedLayer* Camera3DLayerType::createFromStream(nuvo::io::InputStream& in)
{
    std::unique_ptr<Camera3DLayer> layer(new Camera3DLayer(cameras_));
    if (!layer->load(in))
        return nullptr;
    return layer.release();
}

// ---- commands 196 and 197 ----

const CommandTableEntry<Camera3DLayerCmdExecutor>* Camera3DLayerCmdExecutor::commandTable()
{
    using E = Camera3DLayerCmdExecutor;
    static const CommandTableEntry<E> table[] = {
        {196, 0, &E::createLayer},
        {197, 0, &E::changeLayer},
        {0, 1, nullptr},
    };
    return table;
}

namespace {

// Tag 0 (the layer id) and the channel tags; other tags are evaluated and dropped.
std::optional<int32_t> readCameraLayerParams(CodeReader& reader, LayerChannelValues& values)
{
    std::optional<int32_t> id;
    for (uint8_t tag; (tag = reader.readByte()) != 0xFF;) {
        // Channel tags are tried first; only a tag collect does not claim falls through to the id
        // and skip cases.
        if (values.collect(tag, reader))
            continue;
        if (tag == 0)
            id = reader.readInt();
        else
            reader.skipExpression();
    }
    return id;
}

} // namespace

void Camera3DLayerCmdExecutor::createLayer()
{
    LayerChannelValues values(Camera3DLayer::kChannelCount);
    const std::optional<int32_t> id = readCameraLayerParams(*reader_, values);
    if (!id)
        return;
    auto layer = boost::make_shared<Camera3DLayer>(cameras_);
    values.applyTo(layer.get());
    // Committed before it is added, so the layer enters the manager with its camera settings
    // applied.
    layer->commit();
    // A layer already under the id is replaced.
    layers_->removeLayer(*id);
    layers_->addLocalLayer(*id, layer);
}

void Camera3DLayerCmdExecutor::changeLayer()
{
    LayerChannelValues values(Camera3DLayer::kChannelCount);
    const std::optional<int32_t> id = readCameraLayerParams(*reader_, values);
    if (!id)
        return;
    ManagedLayerPtr layer = layers_->getLayer(*id);
    auto* camera = dynamic_cast<Camera3DLayer*>(layer.get());
    // Ids without a layer, or with a layer of another type, are ignored.
    if (!camera)
        return;
    values.applyTo(camera);
    camera->commit();
}

} // namespace qel
