// The "thumbnail" item of save summaries: a small picture of a component's
// tree (the scene's screen area), resampled to the configured size.
#pragma once

#include "image/Image.h"
#include "script/ContextSummarizers.h"

#include <cstdint>
#include <functional>
#include <string>

namespace nuvo::imagecompo {
class Component;
}

namespace qel {

// Without a component (or with a zero side) there is no screen and the payload
// is the two numbers 0.
class ContextSummarizerThumbnail : public ContextSummarizer {
public:
    // Stands in for the painting of the component (tests, other pictures).
    using CaptureFunction = std::function<nuvo::image::ImagePtr(int width, int height)>;

    ContextSummarizerThumbnail(nuvo::imagecompo::Component* component, int width, int height)
        : component_(component), width_(width), height_(height)
    {
    }

    std::string getName() const override { return "thumbnail"; }
    uint16_t getVersion() const override { return 1; }
    uint16_t getRevision() const override { return 0; }
    uint32_t getPayloadSize() const override;
    void writePayload(nuvo::io::OutputStream& out) override;
    // Row bytes that are not a multiple of 3, more than kMaxSide pixels a side, or
    // a zero side give an item with an empty image, the payload skipped.
    ContextSummaryItemPtr readItem(nuvo::io::InputStream& in) override;
    ContextSummaryItemPtr getCurrentItem() override;

    // The component's tree painted into a 24-bit image of its size, then
    // resampled through the filtered stretch to the thumbnail size.
    virtual nuvo::image::ImagePtr captureImage();

    void setComponent(nuvo::imagecompo::Component* component) { component_ = component; }
    nuvo::imagecompo::Component* getComponent() const { return component_; }
    void setCaptureFunction(CaptureFunction capture) { capture_ = std::move(capture); }
    bool hasScreen() const { return (component_ || capture_) && width_ > 0 && height_ > 0; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

    static constexpr uint32_t kMaxSide = 4096;

private:
    nuvo::imagecompo::Component* component_;
    int width_;
    int height_;
    CaptureFunction capture_;
};

} // namespace qel
