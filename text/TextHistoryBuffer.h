// The message history: a fixed ring of 16-bit codes (low byte first) split
// into entries, one per line of text, one per page boundary, with the voice of
// a line marked inside its entry. Text areas write into it as characters are
// appended; commands 128-130 write into it directly. A game-context holder.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace qel {

class TextHistoryBuffer : public ContextHolder {
public:
    static constexpr uint32_t kRingSize = 16384;
    static constexpr uint32_t kEntrySlots = 300;
    static constexpr uint32_t kRecordSize = 17614;

    static constexpr uint16_t kLineEnd = 0x0200;
    static constexpr uint16_t kPageSeparator = 0x0100;
    static constexpr uint16_t kVoiceMark = 0x0500;

    TextHistoryBuffer();

    // One byte at the write position. Passing the oldest entry's start drops
    // that entry; the open entry itself is never dropped (the writers below
    // refuse what would not fit before its own start).
    void putByte(uint8_t b);
    void putCode(uint16_t code);
    // Every character of a code page 932 string (a lead byte at the end ends it).
    void putString(const std::string& text);
    void putVoiceMark(int32_t value);
    // Closes the open entry and opens a new one; nothing for an empty entry.
    void endEntry();
    // The line end, then a new entry.
    void putLineEnd();
    // A page separator as an entry of its own (the open entry is closed first).
    void putPageSeparator();
    void clear();

    // Read cursor on entry k back from the newest (0 = the open entry).
    void selectEntry(uint32_t k);
    // n bytes of the selected entry; zeros past its end.
    void readBytes(uint8_t* buffer, uint32_t n);
    // The next code of the selected entry (0 at its end).
    uint16_t readCode();

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    uint32_t getCount() const { return count_; }
    uint32_t getWritePos() const { return writePos_; }
    uint32_t getHead() const { return head_; }
    uint32_t getTail() const { return tail_; }
    bool hasContent() const { return hasContent_; }
    uint16_t getLastCode() const { return lastCode_; }
    uint32_t getEntryStart(uint32_t slot) const { return starts_[slot % kEntrySlots]; }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    // False for a ring size or slot count other than ours and for positions
    // that do not fit the rings; a short record throws IOFormatException.
    bool loadContext(nuvo::io::InputStream& in) override;
    bool afterLoadContext() override { return true; }

private:
    // Whether n more bytes fit in the open entry before its own start.
    bool fits(uint32_t n) const;
    void putCodeBytes(uint16_t code);

    bool enabled_ = true;
    uint32_t readPos_ = 0;
    uint32_t readEnd_ = 0;
    uint8_t text_[kRingSize] = {};
    uint32_t writePos_ = 0;
    uint32_t starts_[kEntrySlots] = {};
    uint32_t head_ = 0;
    uint32_t tail_ = 0;
    uint32_t count_ = 1;
    bool hasContent_ = false;
    uint16_t lastCode_ = 0;
};

using TextHistoryBufferPtr = boost::shared_ptr<TextHistoryBuffer>;

// Commands 128 (clear, switch recording), 129 (text, line ends, page
// separators) and 130 (voice marks).
class TextHistCmdExecutor : public NoBlockCodeCmdExecutorImpl<TextHistCmdExecutor> {
public:
    explicit TextHistCmdExecutor(TextHistoryBufferPtr buffer) : buffer_(std::move(buffer)) {}

    static const CommandTableEntry<TextHistCmdExecutor>* commandTable();

    void control();
    void write();
    void voice();

private:
    TextHistoryBufferPtr buffer_;
};

} // namespace qel
