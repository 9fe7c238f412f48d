// The message history broken into display lines: every entry of the history
// buffer, oldest first, read through the buffer's bounded entry reads and
// wrapped to a width by the line-break classes of the text layout. Voices of
// an entry belong to its first display line; a page separator marks its line.
#pragma once

#include "text/TextHistoryBuffer.h"
#include "ui/wui/TextRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct HistoryLine {
    size_t charStart = 0;
    size_t charEnd = 0;
    size_t voiceStart = 0;
    size_t voiceEnd = 0;
    bool separator = false;
};

class TextHistoryLines {
public:
    // Without a buffer or a renderer there are no lines.
    TextHistoryLines(TextHistoryBuffer* buffer, int32_t textWidth, const nuvo::wui::TextRendererPtr& renderer);

    size_t size() const { return lines_.size(); }
    const HistoryLine& line(size_t i) const { return lines_[i]; }
    const std::vector<uint16_t>& chars() const { return chars_; }
    const std::vector<int32_t>& voices() const { return voices_; }
    // The characters of a line as code page bytes; "" for no line.
    std::string text(int32_t index) const;

private:
    void readEntry(uint32_t k);
    void wrapEntry(size_t first);
    void startLine();

    TextHistoryBuffer* buffer_;
    int32_t textWidth_;
    nuvo::wui::TextRendererPtr renderer_;
    std::vector<uint16_t> chars_;
    std::vector<int32_t> voices_;
    std::vector<HistoryLine> lines_;
    int64_t entryWidth_ = 0;
    std::vector<int32_t> classes_;
    std::vector<int32_t> widths_;
};

} // namespace qel
