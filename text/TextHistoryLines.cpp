/*
 * Rebuilds the history as display lines when constructed. Every buffer entry, oldest first, is
 * decoded into character codes and voice ids, and each character is measured with the renderer's
 * glyph extents. An entry wider than the text width is split into several lines. Lines refer to
 * the shared chars_ and voices_ vectors by half-open index ranges.
 */
#include "text/TextHistoryLines.h"

#include "ui/textlayout/CharClassTable.h"

namespace qel {

namespace {

using nuvo::textlayout::kClassDefault;

// Single-byte codes 0x0001 to 0x00FF and double-byte codes from 0x8000 up; the remaining codes are
// controls.
bool isCharacter(uint16_t code) { return (code >= 0x0001 && code <= 0x00FF) || code >= 0x8000; }

} // namespace

TextHistoryLines::TextHistoryLines(TextHistoryBuffer* buffer, int32_t textWidth,
                                   const nuvo::wui::TextRendererPtr& renderer)
    : buffer_(buffer), textWidth_(textWidth), renderer_(renderer)
{
    if (!buffer_ || !renderer_)
        return;
    // k counts down from count - 1, so the oldest entry is read first and the open entry, k 0,
    // last.
    for (uint32_t k = buffer_->getCount(); k-- > 0;)
        readEntry(k);
}

void TextHistoryLines::startLine()
{
    HistoryLine l;
    l.charStart = l.charEnd = chars_.size();
    l.voiceStart = l.voiceEnd = voices_.size();
    lines_.push_back(l);
}

void TextHistoryLines::readEntry(uint32_t k)
{
    buffer_->selectEntry(k);
    startLine();
    const size_t first = chars_.size();
    entryWidth_ = 0;
    classes_.clear();
    widths_.clear();
    const nuvo::textlayout::CharClassTable& table = nuvo::textlayout::getCharClassTable();
    // An entry holds at most the ring's bytes; the reads give zeros past its end.
    for (uint32_t n = 0; n <= TextHistoryBuffer::kRingSize / 2; ++n) {
        const uint16_t code = buffer_->readCode();
        if (code == 0)
            break;
        if (code == TextHistoryBuffer::kPageSeparator) {
            lines_.back().separator = true;
        } else if (code == TextHistoryBuffer::kLineEnd) {
            continue;
        } else if (code == TextHistoryBuffer::kVoiceMark) {
            uint8_t b[4];
            buffer_->readBytes(b, 4);
            voices_.push_back(static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                                   uint32_t(b[3]) << 24));
        } else if (!isCharacter(code)) {
            // Any other control code ends the reading of this entry.
            break;
        } else {
            chars_.push_back(code);
            classes_.push_back(table.classOf(code));
            const nuvo::wui::GlyphExtent e = nuvo::wui::getGlyphExtent(*renderer_, code);
            const int32_t w = e.start + e.length + e.after;
            widths_.push_back(w);
            entryWidth_ += w;
        }
    }
    if (entryWidth_ > textWidth_)
        wrapEntry(first);
    lines_.back().charEnd = chars_.size();
    lines_.back().voiceEnd = voices_.size();
}

void TextHistoryLines::wrapEntry(size_t first)
{
    // Classes 0 and above 63 count as the default class in break tests.
    for (int32_t& c : classes_)
        if (c > 63 || c == 0)
            c = kClassDefault;
    const size_t n = widths_.size();
    size_t b = 0;
    int64_t sum = 0;
    for (size_t a = 0; a < n; ++a) {
        // A character wider than the whole line stays on the line it starts.
        if (sum + widths_[a] > textWidth_ && a > b) {
            size_t brk = a;
            // Breaks are sought back from the overflowing character, never closer than six
            // characters to the line's start. Without one, the line breaks right before the
            // overflowing character: width 100 with characters 30 wide breaks before the fourth.
            for (size_t j = a; j > b + 5; --j) {
                if (nuvo::textlayout::isBreakAllowed(classes_[j - 1], false, classes_[j])) {
                    brk = j;
                    break;
                }
            }
            lines_.back().charEnd = first + brk;
            // All the entry's voices were read before wrapping, so the first display line takes
            // them all and later lines get empty voice ranges.
            lines_.back().voiceEnd = voices_.size();
            startLine();
            lines_.back().charStart = lines_.back().charEnd = first + brk;
            b = brk;
            sum = 0;
            // Characters from the break up to a move to the new line, so their widths start its
            // sum.
            for (size_t i = brk; i < a; ++i)
                sum += widths_[i];
        }
        sum += widths_[a];
    }
}

std::string TextHistoryLines::text(int32_t index) const
{
    std::string out;
    if (index < 0 || static_cast<size_t>(index) >= lines_.size())
        return out;
    const HistoryLine& l = lines_[static_cast<size_t>(index)];
    for (size_t i = l.charStart; i < l.charEnd; ++i) {
        const uint16_t c = chars_[i];
        // Double-byte codes come out lead byte first, undoing putString's packing.
        if (c > 255)
            out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

} // namespace qel
