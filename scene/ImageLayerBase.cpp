/*
 * Holds the shared state of image-based layers. Channel writes are kept in pending_ under a 64-bit
 * dirty mask until commit. Commit then passes them to the image component's pending fields or to
 * the affine, free-corner or 3D transform, and refilters the source image when it or the filter
 * sequence changed. Channels from kFirstExtraChannel up are filter parameters: they bypass the
 * pending store and go straight to the filter sequence. Only the transform selected by the
 * transform-kind channel is active; its matrix is sent again when one of its fields or the
 * selection changes. Save and load handle each channel as a resource reference or as raw double
 * bits, followed by the filter sequence.
 */
#include "scene/ImageLayerBase.h"

#include "platform/io/IOException.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "scene/ImageFilter.h"
#include "scene/LayerChannels.h"
#include "script/ZetReader.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace qel {

namespace {

using nuvo::imagecompo::kPendingBlendMode;
using nuvo::imagecompo::kPendingImage;
using nuvo::imagecompo::kPendingInterpolation;
using nuvo::imagecompo::kPendingOpacity;
using nuvo::imagecompo::kPendingSourceHeight;
using nuvo::imagecompo::kPendingSourceWidth;
using nuvo::imagecompo::kPendingSourceX;
using nuvo::imagecompo::kPendingSourceY;
using nuvo::imagecompo::kPendingTransform;
using nuvo::imagecompo::kPendingUseSourceRect;

// Channel values to transform floats: beyond the float range an infinity
// (never an out-of-range conversion), which the finite check then refuses.
float toFloat(double v)
{
    // NaN stays NaN and 1e39 becomes +infinity, so storeFloat still sees a definite value.
    if (std::isnan(v))
        return std::nanf("");
    if (v > double(FLT_MAX))
        return INFINITY;
    if (v < -double(FLT_MAX))
        return -INFINITY;
    return float(v);
}

// Descriptors of channels 24-62.
const LayerChannelInfo* kindChannelInfo(uint32_t c)
{
    switch (c) {
    case kChannelUseSourceRect:
    case kChannelSmoothing:
    case kChannelTransformKind:
    case kChannelCameraId:
    case kChannelFaceCamera:
    case kChannelAutoZOrder: return &kChannelInfoDiscrete;
    case kChannelSourceX:
    case kChannelSourceY:
    case kChannelSourceWidth:
    case kChannelSourceHeight:
    case kChannelAutoZOrderMin:
    case kChannelAutoZOrderMax: return &kChannelInfoNumber;
    case kChannelTranslateX:
    case kChannelTranslateY: return &kChannelInfoFixed;
    case kChannelSkewX:
    case kChannelSkewY: return &kChannelInfoTenths;
    default: break;
    }
    // The eight corner channels; 44-52 are the 3D position, pivot and scale, and 53-58 are the two
    // rotations, matching field3D. Channels in the range that are not listed get null.
    if (c >= kChannelCorner0X && c < kChannelCorner0X + 8)
        return &kChannelInfoFixed;
    if (c >= 44 && c <= 52)
        return &kChannelInfoFixed;
    if (c >= 53 && c <= 58)
        return &kChannelInfoTenths;
    return nullptr;
}

// The affine field of a channel, or null.
float* affineField(ImageTransformAffine& a, uint32_t c)
{
    switch (c) {
    case kChannelScaleX: return &a.scaleX;
    case kChannelScaleY: return &a.scaleY;
    case kChannelAnchorX: return &a.anchorX;
    case kChannelAnchorY: return &a.anchorY;
    case kChannelRotation: return &a.rotation;
    case kChannelTranslateX: return &a.translateX;
    case kChannelTranslateY: return &a.translateY;
    case kChannelSkewX: return &a.skewX;
    case kChannelSkewY: return &a.skewY;
    default: return nullptr;
    }
}

// The float field of the 3D transform for channels 44-58, or null.
float* field3D(ImageTransform3D& t, uint32_t c)
{
    // Three channels per vector: c 50 gives (50 - 44) / 3 = 2 and index 0, so scale[0]; c 58 gives
    // rotation2[2].
    if (c < 44 || c > 58)
        return nullptr;
    const uint32_t i = (c - 44) % 3;
    switch ((c - 44) / 3) {
    case 0: return &t.position[i];
    case 1: return &t.pivot[i];
    case 2: return &t.scale[i];
    case 3: return &t.rotation1[i];
    default: return &t.rotation2[i];
    }
}

int32_t* int3D(ImageTransform3D& t, uint32_t c)
{
    switch (c) {
    case kChannelFaceCamera: return &t.faceCameraMode;
    case kChannelAutoZOrder: return &t.autoZOrder;
    case kChannelAutoZOrderMin: return &t.zOrderMin;
    case kChannelAutoZOrderMax: return &t.zOrderMax;
    default: return nullptr;
    }
}

// The bits are copied rather than converted, so NaN and infinities round-trip exactly through
// readDouble.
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

} // namespace

ImageLayerBase::ImageLayerBase(ZetReader* zetReader, Camera3DManager* cameras)
    : zetReader_(zetReader), free_(this), transform3D_(this, cameras), filters_(new imagefilter::FilterSequence())
{
    // The affine transform is selected and its matrix committed at once, so a new layer has a
    // transform before any commit.
    mouseEnabled = false;
    mouseTransparent = true;
    selectTransform(kImageTransformAffine);
    applyTransformMatrix();
}

ImageLayerBase::~ImageLayerBase()
{
    // The active transform is deactivated before the layer goes away.
    if (current_)
        current_->deactivate();
    transformKind_ = kImageTransformNone;
    current_ = nullptr;
}

const LayerChannelInfo* ImageLayerBase::getChannelInfo(uint32_t c) const
{
    // Three ranges: filter parameters, transform-kind channels, and the channels common to all
    // layers.
    if (c >= kFirstExtraChannel)
        return filters_->getParamInfoByChannel(c);
    if (c >= kFirstKindChannel)
        return kindChannelInfo(c);
    return getLayerChannelInfo(c);
}

double ImageLayerBase::getValue(uint32_t c)
{
    // Lookup order: filter parameter, then a pending written value, then the common channels, the
    // transform fields and finally the component's own fields.
    if (c >= kFirstExtraChannel)
        return filters_->getParamByChannel(c).first;
    if (isDirty(c))
        return pending_[c];
    auto [common, valid] = getCommonChannelValue(c, *this);
    if (valid)
        return common;
    if (float* f = affineField(affine_, c))
        return *f;
    if (c >= kChannelCorner0X && c < kChannelCorner0X + 8)
        return free_.corners[c - kChannelCorner0X];
    if (float* f = field3D(transform3D_, c))
        return *f;
    if (int32_t* i = int3D(transform3D_, c))
        return *i;
    switch (c) {
    // The base has no image index; ImageLayer answers this channel before it gets here.
    case kChannelImage: return -1;
    case kChannelBlendMode: return blendMode;
    case kChannelOpacity: return opacity;
    case kChannelImageOption: return uint32_t(hitOpacity);
    case kChannelUseSourceRect: return useSourceRect ? 1 : 0;
    case kChannelSourceX: return sourceX;
    case kChannelSourceY: return sourceY;
    case kChannelSourceWidth: return sourceWidth;
    case kChannelSourceHeight: return sourceHeight;
    case kChannelSmoothing: return interpolation;
    case kChannelTransformKind: return transformKind_;
    case kChannelCameraId: return transform3D_.cameraId;
    default: return 0;
    }
}

void ImageLayerBase::setValue(uint32_t c, double v)
{
    if (c >= kFirstExtraChannel) {
        // A filter parameter is stored only when its filter exists and the value differs, and only
        // then is the sequence marked changed, which makes the next commit refilter.
        const int32_t param = channelToInt(v);
        const auto [old, found] = filters_->getParamByChannel(c);
        if (found && old != param) {
            filters_->setParamByChannel(c, param);
            filters_->setChanged(true);
        }
        return;
    }
    pending_[c] = v;
    // Channels below kFirstExtraChannel must be under 64 to fit the mask.
    dirty_ |= uint64_t(1) << c;
}

// The return value tells commit whether an active transform needs its matrix sent again.
bool ImageLayerBase::storeFloat(float& field, uint32_t c)
{
    const float v = toFloat(pending_[c]);
    // NaN never equals itself: compare the bits so that NaN to NaN is no change.
    if (v == field || (std::isnan(v) && std::isnan(field)))
        return false;
    field = v;
    return true;
}

bool ImageLayerBase::storeInt(int32_t& field, uint32_t c)
{
    const int32_t v = channelToInt(pending_[c]);
    if (v == field)
        return false;
    field = v;
    return true;
}

void ImageLayerBase::commit()
{
    applyCommonChannels(*this, pending_, dirty_);
    if (isDirty(kChannelBlendMode)) {
        pendingBlendMode = channelToInt(pending_[kChannelBlendMode]);
        pendingImageChanges |= kPendingBlendMode;
    }
    if (isDirty(kChannelOpacity)) {
        pendingOpacity = channelToInt(pending_[kChannelOpacity]);
        pendingImageChanges |= kPendingOpacity;
    }
    if (isDirty(kChannelImageOption))
        hitOpacity = int32_t(channelToUInt(pending_[kChannelImageOption]));

    // A new source image also sends the matrix again.
    bool matrixNeeded = imageChanged_;
    // The filtered image, not the source, becomes the component's pending image.
    if (imageChanged_ || filters_->isChanged()) {
        refilterImage();
        pendingImage = filtered_;
        pendingImageChanges |= kPendingImage;
    }

    if (isDirty(kChannelUseSourceRect)) {
        pendingUseSourceRect = channelToFlag(pending_[kChannelUseSourceRect]);
        pendingImageChanges |= kPendingUseSourceRect;
    }
    const struct {
        uint32_t channel;
        int32_t* field;
        int32_t bit;
    } ints[] = {{kChannelSourceX, &pendingSourceX, kPendingSourceX},
                {kChannelSourceY, &pendingSourceY, kPendingSourceY},
                {kChannelSourceWidth, &pendingSourceWidth, kPendingSourceWidth},
                {kChannelSourceHeight, &pendingSourceHeight, kPendingSourceHeight},
                {kChannelSmoothing, &pendingInterpolation, kPendingInterpolation}};
    for (const auto& e : ints) {
        if (isDirty(e.channel)) {
            *e.field = channelToInt(pending_[e.channel]);
            pendingImageChanges |= e.bit;
        }
    }

    if (isDirty(kChannelTransformKind)) {
        const int32_t kind = channelToInt(pending_[kChannelTransformKind]);
        // The transform is reselected only when the kind differs, so writing the same kind keeps
        // the active transform as it is.
        if (kind != transformKind_) {
            selectTransform(kind);
            matrixNeeded = true;
        }
    }

    // The written channels alone (a compose commits with none written).
    for (uint64_t rest = dirty_; rest != 0; rest &= rest - 1) {
        // rest &= rest - 1 clears the lowest bit: a mask 0b1010 visits channel 1, then channel 3.
        const uint32_t c = uint32_t(std::countr_zero(rest));
        ImageTransformBase* owner = nullptr;
        bool changed = false;
        if (float* f = affineField(affine_, c)) {
            owner = &affine_;
            changed = storeFloat(*f, c);
        } else if (c >= kChannelCorner0X && c < kChannelCorner0X + 8) {
            owner = &free_;
            changed = storeFloat(free_.corners[c - kChannelCorner0X], c);
        } else if (float* f3 = field3D(transform3D_, c)) {
            owner = &transform3D_;
            changed = storeFloat(*f3, c);
        } else if (int32_t* i3 = int3D(transform3D_, c)) {
            owner = &transform3D_;
            changed = storeInt(*i3, c);
        } else if (c == kChannelCameraId) {
            owner = &transform3D_;
            const int32_t id = channelToInt(pending_[c]);
            changed = id != transform3D_.cameraId;
            // setCameraId is called even when the id is unchanged; only a different id counts as a
            // change.
            transform3D_.setCameraId(id);
        }
        // Writes to an inactive transform are stored without sending a matrix; they take effect
        // when selectTransform makes that transform active.
        if (changed && owner == current_)
            matrixNeeded = true;
    }

    if (matrixNeeded) {
        pendingTransform = currentMatrix();
        pendingImageChanges |= kPendingTransform;
        ++matrixUpdates_;
    }
    commitPendingChanges();
    // Cleared only after commitPendingChanges, so the next commit starts with nothing pending.
    imageChanged_ = false;
    dirty_ = 0;
    filters_->setChanged(false);
}

void ImageLayerBase::refilterImage() { filtered_ = filters_->apply(source_); }

void ImageLayerBase::prepareSource(const nuvo::math::Rect& region)
{
    // An empty region is not passed to the filters.
    if (!region.isEmpty())
        filters_->renderArea(region.x, region.y, region.width, region.height);
}

void ImageLayerBase::setSourceImage(const nuvo::image::ImagePtr& image)
{
    // The same pointer is no change, so no refilter follows.
    if (image == source_)
        return;
    source_ = image;
    imageChanged_ = true;
}

void ImageLayerBase::showSourceAgain()
{
    if (source_ && !imageChanged_ && dirty_ == 0 && pendingImageChanges == 0 && pendingChanges == 0 &&
        !filters_->isChanged() && filters_->getEntries().empty() && filtered_ == source_ && image == source_ &&
        rect == bounds && currentMatrix() == transform) {
        // What the commit would find: the same image, bounds and opaque
        // flag, and no change of the component's own; it would redraw the
        // layer's rectangle.
        invalidate();
        return;
    }
    // Otherwise the image is forced as changed, so the full commit refilters and sends the matrix
    // again.
    imageChanged_ = true;
    commit();
}

void ImageLayerBase::applyImageNow()
{
    refilterImage();
    // Sets the component's image directly instead of through the pending fields, then invalidates
    // only when commitPendingChanges returns false.
    image = filtered_;
    recomputeBounds();
    updateOpaque();
    if (!commitPendingChanges())
        invalidate();
    ++matrixUpdates_;
    setTransform(currentMatrix());
    imageChanged_ = false;
}

void ImageLayerBase::addFilter(const std::string& typeName, int32_t id, int32_t order, int32_t firstChannel)
{
    imagefilter::FilterPtr filter = imagefilter::createFilter(typeName, zetReader_);
    // An unknown type name adds nothing and reports no error.
    if (filter)
        filters_->add(filter, id, order, firstChannel);
}

void ImageLayerBase::selectTransform(int32_t kind)
{
    if (current_)
        current_->deactivate();
    transformKind_ = kind;
    switch (kind) {
    case kImageTransformNone: current_ = nullptr; break;
    case kImageTransformFree: current_ = &free_; break;
    case kImageTransform3D: current_ = &transform3D_; break;
    // A kind other than None, Free or 3D selects the affine transform, while transformKind_ keeps
    // the number given.
    default: current_ = &affine_; break;
    }
    if (current_)
        current_->activate();
}

// With no transform selected, the identity matrix.
Matrix3 ImageLayerBase::currentMatrix() const { return current_ ? current_->getMatrix() : Matrix3::identity(); }

void ImageLayerBase::applyTransformMatrix()
{
    pendingTransform = currentMatrix();
    pendingImageChanges |= kPendingTransform;
    ++matrixUpdates_;
    commitPendingChanges();
}

void ImageLayerBase::getSourceImageRect(float& x, float& y, float& width, float& height) const
{
    x = y = width = height = 0;
    if (!source_)
        return;
    // The origin is negated: originX 10 gives x = -10. All four values are zero without a source.
    x = -float(source_->originX);
    y = -float(source_->originY);
    width = float(source_->width);
    height = float(source_->height);
}

void ImageLayerBase::writeLayerRecordHeader(uint32_t version, const char* tag, nuvo::io::OutputStream& out)
{
    // Four tag bytes, then the version as an int32.
    nuvo::io::writeBytes(out, tag, 4);
    nuvo::io::writeInt32(out, int32_t(version));
}

void ImageLayerBase::expectRecordHeader(const char* tag, uint32_t version, nuvo::io::InputStream& in)
{
    char read[4];
    nuvo::io::readFully(in, read, 4);
    const uint32_t readVersion = nuvo::io::readUInt32(in);
    if (std::memcmp(read, tag, 4) != 0 || readVersion != version)
        throw nuvo::io::IOFormatException();
}

void ImageLayerBase::saveChannelValues(uint32_t first, uint32_t end, nuvo::io::OutputStream& out)
{
    for (uint32_t c = first; c < end; ++c) {
        const double v = getValue(c);
        const LayerChannelInfo* info = getChannelInfo(c);
        // Channels whose descriptor kind is nonzero are saved as resource references, or as a zero
        // word without a reader; all others as raw double bits. Load chooses the same way through
        // getChannelInfo.
        if (info && info->kind != 0) {
            if (zetReader_)
                zetReader_->writeResourceRef(out, channelToInt(v));
            else
                nuvo::io::writeInt32(out, 0);
        } else {
            writeDouble(out, v);
        }
    }
}

void ImageLayerBase::loadChannelValues(uint32_t first, uint32_t end, nuvo::io::InputStream& in)
{
    for (uint32_t c = first; c < end; ++c) {
        const LayerChannelInfo* info = getChannelInfo(c);
        if (info && info->kind != 0) {
            int32_t index = -1;
            if (zetReader_) {
                index = zetReader_->readResourceRef(in);
            } else if (nuvo::io::readUInt32(in) != 0) {
                throw nuvo::io::IOFormatException();
            }
            // setValue only marks the channel pending; a commit applies it.
            setValue(c, index);
        } else {
            setValue(c, readDouble(in));
        }
    }
}

void ImageLayerBase::saveFilters(nuvo::io::OutputStream& out) const
{
    imagefilter::saveFilterSequence(out, *filters_, zetReader_);
}

void ImageLayerBase::loadFilters(nuvo::io::InputStream& in)
{
    imagefilter::FilterSequencePtr loaded = imagefilter::loadFilterSequence(zetReader_, in);
    // On failure the old sequence stays; on success it is replaced whole and marked changed so
    // that the next commit refilters.
    if (!loaded)
        throw nuvo::io::IOFormatException();
    filters_ = loaded;
    filters_->setChanged(true);
}

} // namespace qel
