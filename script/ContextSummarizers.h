// The save-summary items and the summarizers "date", "chapter" and "comment";
// the "thumbnail" summarizer paints components and lives with the player.
#pragma once

#include "image/Image.h"
#include "script/ContextHolder.h"

#include <cstdint>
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

} // namespace qel
