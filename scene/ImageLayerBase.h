// The base of every layer kind that shows an image: an image draw component
// whose channels 0-63 (position, input flags, blend mode, opacity, source
// rectangle, smoothing and the three transforms) are written as pending values
// and applied together by commit, with the layer's source image run through
// its filter sequence. Kinds give the image (channel 0's meaning), their type
// name and record, and may claim channels from 64 before the filters see them.
#pragma once

#include "image/Image.h"
#include "scene/FilterSequence.h"
#include "scene/ImageTransform.h"
#include "scene/ManagedLayer.h"
#include "ui/animation/AnimationTargetElement.h"
#include "ui/compo/ImageDrawComponent.h"

#include <cstdint>
#include <string>

namespace qel {

class ZetReader;
class Camera3DManager;

// Channels 24-62 of the image layers (0-16 are the common ones).
enum ImageLayerChannel : uint32_t {
    kChannelUseSourceRect = 24,
    kChannelSourceX = 25,
    kChannelSourceY = 26,
    kChannelSourceWidth = 27,
    kChannelSourceHeight = 28,
    kChannelSmoothing = 29,
    kChannelTranslateX = 30,
    kChannelTranslateY = 31,
    kChannelTransformKind = 32,
    kChannelSkewX = 33,
    kChannelSkewY = 34,
    kChannelCorner0X = 35, // 35-42: the free corners x0, y0 .. x3, y3
    kChannelCameraId = 43,
    kChannel3DPositionX = 44, // 44-46 position, 47-49 pivot, 50-52 scale,
                              // 53-55 first and 56-58 second rotation
    kChannelFaceCamera = 59,
    kChannelAutoZOrder = 60,
    kChannelAutoZOrderMin = 61,
    kChannelAutoZOrderMax = 62,
};

class ImageLayerBase : public nuvo::imagecompo::ImageDrawComponent,
                       public nuvo::animation::AnimationTargetElement,
                       public ManagedLayer {
public:
    static constexpr uint32_t kChannelCount = 64;

    // Without a camera manager the 3D transform sees through the identity.
    explicit ImageLayerBase(ZetReader* zetReader, Camera3DManager* cameras = nullptr);
    ~ImageLayerBase() override;

    // Channels above 63 are the filters' parameters (integers; 0 and ignored
    // when no filter owns the channel); 0-63 are pending until commit.
    double getValue(uint32_t channel) override;
    void setValue(uint32_t channel, double value) override;
    void commit() override;

    nuvo::imagecompo::Component* getComponent() override { return this; }
    nuvo::animation::AnimationTargetElement* getAnimationTarget() override { return this; }
    const LayerChannelInfo* getChannelInfo(uint32_t channel) const override;

    // Lets the filters compute the area about to be drawn.
    void prepareSource(const nuvo::math::Rect& region) override;

    // The new source image takes effect at the next commit.
    void setSourceImage(const nuvo::image::ImagePtr& image);
    // The source image's pixels changed in place: filters and shows it
    // again at once, as a commit does a new image. With nothing else to
    // apply (no channel written, no filter, the image and the matrix in
    // force those a commit would give) that comes to redrawing the layer.
    void showSourceAgain();
    const nuvo::image::ImagePtr& getSourceImage() const { return source_; }
    // For images whose content changed in place: refilters and shows the image
    // and the current matrix at once.
    void applyImageNow();
    // Nothing for a type name the filter factory does not know.
    void addFilter(const std::string& typeName, int32_t id, int32_t order, int32_t firstChannel);
    const imagefilter::FilterSequencePtr& getFilters() const { return filters_; }

    void selectTransform(int32_t kind);
    // The current transform's matrix (the identity without one) as the
    // pending matrix, committed at once.
    void applyTransformMatrix();
    // The source image's rectangle in image coordinates; zeros without one.
    void getSourceImageRect(float& x, float& y, float& width, float& height) const;

    int32_t getTransformKind() const { return transformKind_; }
    const ImageTransformAffine& getAffine() const { return affine_; }
    const ImageTransformFree& getFree() const { return free_; }
    const ImageTransform3D& getTransform3D() const { return transform3D_; }
    // How often a matrix was computed for the drawing state.
    uint32_t getMatrixUpdateCount() const { return matrixUpdates_; }

    // Record helpers of the kinds: the tag's four characters and the version.
    static void writeLayerRecordHeader(uint32_t version, const char* tag, nuvo::io::OutputStream& out);
    // A short read, another tag or another version throws IOFormatException.
    static void expectRecordHeader(const char* tag, uint32_t version, nuvo::io::InputStream& in);
    // Channels [first, end): resource channels as resource names, the others
    // as doubles.
    void saveChannelValues(uint32_t first, uint32_t end, nuvo::io::OutputStream& out);
    // Sets the read values as pending; the caller commits. A short read or an
    // unknown resource name throws IOFormatException.
    void loadChannelValues(uint32_t first, uint32_t end, nuvo::io::InputStream& in);
    void saveFilters(nuvo::io::OutputStream& out) const;
    void loadFilters(nuvo::io::InputStream& in);

protected:
    ZetReader* zetReader_;

private:
    bool isDirty(uint32_t channel) const { return ((dirty_ >> channel) & 1u) != 0; }
    void refilterImage();
    Matrix3 currentMatrix() const;
    // Stores the channel's value into a transform field; true when it changed.
    bool storeFloat(float& field, uint32_t channel);
    bool storeInt(int32_t& field, uint32_t channel);

    double pending_[kChannelCount] = {};
    uint64_t dirty_ = 0;
    int32_t transformKind_ = kImageTransformNone;
    ImageTransformAffine affine_;
    ImageTransformFree free_;
    ImageTransform3D transform3D_;
    ImageTransformBase* current_ = nullptr;
    nuvo::image::ImagePtr source_;
    bool imageChanged_ = false;
    nuvo::image::ImagePtr filtered_;
    imagefilter::FilterSequencePtr filters_;
    uint32_t matrixUpdates_ = 0;
};

} // namespace qel
