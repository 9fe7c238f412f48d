// The save-summary items and their summarizers: "date", "chapter", "comment"
// and "thumbnail".
#pragma once

#include "image/Image.h"
#include "script/ContextHolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qel {

class ContextSummaryString : public ContextSummaryItem {
public:
    explicit ContextSummaryString(std::string text) : text(std::move(text)) {}
    std::string text;
};

// A Windows FILETIME, UTC, 100-ns units since 1601-01-01.
class ContextSummaryDate : public ContextSummaryItem {
public:
    ContextSummaryDate(uint32_t low, uint32_t high) : low(low), high(high) {}
    uint64_t value() const { return (uint64_t(high) << 32) | low; }
    uint32_t low;
    uint32_t high;
};

// image is empty when the save was made without a screen or its pixels could not be used.
class ContextSummaryImage : public ContextSummaryItem {
public:
    explicit ContextSummaryImage(nuvo::image::ImagePtr image) : image(std::move(image)) {}
    nuvo::image::ImagePtr image;
};

class ContextSummarizerDate : public ContextSummarizer {
public:
    std::string getName() const override { return "date"; }
    uint16_t getVersion() const override { return 2; }
    uint16_t getRevision() const override { return 0; }
    uint32_t getPayloadSize() const override { return 8; }
    void writePayload(nuvo::io::OutputStream& out) override;
    ContextSummaryItemPtr readItem(nuvo::io::InputStream& in) override;
    ContextSummaryItemPtr getCurrentItem() override;
};

// The chapter title; also a game holder, so the title belongs to the saved game.
class ContextSummarizerChapter : public ContextSummarizer, public ContextHolder {
public:
    std::string getName() const override { return "chapter"; }
    uint16_t getVersion() const override { return 1; }
    uint16_t getRevision() const override { return 0; }
    uint32_t getPayloadSize() const override { return static_cast<uint32_t>(text_.size() + 1); }
    void writePayload(nuvo::io::OutputStream& out) override;
    ContextSummaryItemPtr readItem(nuvo::io::InputStream& in) override;
    ContextSummaryItemPtr getCurrentItem() override;

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

    void setText(const std::string& text) { text_ = text; }
    const std::string& getText() const { return text_; }

    static constexpr uint32_t kMaxTextLength = 1048576;

private:
    std::string text_;
};

// The comment of the next save; written once, then emptied.
class ContextSummarizerComment : public ContextSummarizer {
public:
    std::string getName() const override { return "comment"; }
    uint16_t getVersion() const override { return 1; }
    uint16_t getRevision() const override { return 0; }
    uint32_t getPayloadSize() const override { return static_cast<uint32_t>(text_.size() + 1); }
    void writePayload(nuvo::io::OutputStream& out) override;
    ContextSummaryItemPtr readItem(nuvo::io::InputStream& in) override;
    ContextSummaryItemPtr getCurrentItem() override;

    void setText(const std::string& text) { text_ = text; }
    const std::string& getText() const { return text_; }

private:
    std::string text_;
};

// A small picture of the screen. Without a capture function there is no screen
// and the payload is the two numbers 0.
class ContextSummarizerThumbnail : public ContextSummarizer {
public:
    // Draws the screen into a new image of the asked size.
    using CaptureFunction = std::function<nuvo::image::ImagePtr(int width, int height)>;

    ContextSummarizerThumbnail(int width, int height) : width_(width), height_(height) {}

    std::string getName() const override { return "thumbnail"; }
    uint16_t getVersion() const override { return 1; }
    uint16_t getRevision() const override { return 0; }
    uint32_t getPayloadSize() const override;
    void writePayload(nuvo::io::OutputStream& out) override;
    // Row bytes that are not a multiple of 3, more than kMaxSide pixels a side, or
    // a zero side give an item with an empty image, the payload skipped.
    ContextSummaryItemPtr readItem(nuvo::io::InputStream& in) override;
    ContextSummaryItemPtr getCurrentItem() override;

    virtual nuvo::image::ImagePtr captureImage();

    void setCaptureFunction(CaptureFunction capture) { capture_ = std::move(capture); }
    bool hasScreen() const { return static_cast<bool>(capture_) && width_ > 0 && height_ > 0; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }

    static constexpr uint32_t kMaxSide = 4096;

private:
    int width_;
    int height_;
    CaptureFunction capture_;
};

} // namespace qel
