/*
 * Stores the message history as 16-bit codes, low byte first, in a 16384-byte ring, with a second
 * ring of 300 entry start offsets. head_ is the slot of the open entry being written, tail_ the
 * oldest kept entry, and count_ the entries kept including the open one, so count_ equals (head_ -
 * tail_) mod 300 + 1. Writers append to the open entry and drop the oldest entries when either
 * ring fills. Readers pick an entry with selectEntry, then pull bytes or codes from it.
 * saveContext and loadContext move the whole state as one fixed-size record.
 */
#include "text/TextHistoryBuffer.h"

#include "compat/win32/codepage.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"
#include "script/CodeReader.h"

#include <cstring>
#include <numeric>

namespace qel {

TextHistoryBuffer::TextHistoryBuffer() { resetContext(); }

bool TextHistoryBuffer::fits(uint32_t n) const
{
    // Bytes already in the open entry, counted around the ring: start 16380 and write position 10
    // give (10 + 16384 - 16380) % 16384 = 14.
    const uint32_t used = (writePos_ + kRingSize - starts_[head_]) % kRingSize;
    // The strict comparison keeps the entry below the full ring, so the write position never comes
    // back onto the entry's own start.
    return used + n < kRingSize;
}

void TextHistoryBuffer::putByte(uint8_t b)
{
    text_[writePos_] = b;
    writePos_ = (writePos_ + 1) % kRingSize;
    // Reaching the oldest entry's start means the next byte would overwrite it, so that entry is
    // dropped now; count_ > 1 excludes the case where the oldest entry is the open one.
    if (count_ > 1 && writePos_ == starts_[tail_]) {
        --count_;
        tail_ = (tail_ + 1) % kEntrySlots;
    }
}

void TextHistoryBuffer::putCodeBytes(uint16_t code)
{
    // A code that does not fit is dropped whole, never split.
    if (!enabled_ || !fits(2))
        return;
    hasContent_ = true;
    lastCode_ = code;
    putByte(uint8_t(code & 0xFF));
    putByte(uint8_t(code >> 8));
}

void TextHistoryBuffer::putCode(uint16_t code) { putCodeBytes(code); }

void TextHistoryBuffer::putString(const std::string& text)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n && text[i] != '\0'; ++i) {
        uint16_t code = uint8_t(text[i]);
        // A lead byte and the byte after it form one code, lead byte high: 0x82 then 0xA0 gives
        // 0x82A0, stored as A0 82. Single bytes give codes 0x0001 to 0x00FF.
        if (IsDBCSLeadByte(uint8_t(text[i]))) {
            if (i + 1 >= n || text[i + 1] == '\0')
                break;
            code = uint16_t(code << 8 | uint8_t(text[i + 1]));
            ++i;
        }
        putCodeBytes(code);
    }
}

void TextHistoryBuffer::putVoiceMark(int32_t value)
{
    // Six bytes: 00 05, which reads back low byte first as kVoiceMark, then the value's four
    // bytes, low first. All six are checked together, so a mark is never cut short.
    if (!enabled_ || !fits(6))
        return;
    hasContent_ = true;
    lastCode_ = kVoiceMark;
    putByte(0x00);
    putByte(0x05);
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        putByte(uint8_t(v >> (8 * i)));
}

void TextHistoryBuffer::endEntry()
{
    if (!enabled_ || starts_[head_] == writePos_)
        return;
    // Bytes written only through putByte do not set hasContent_, so such an entry is discarded by
    // moving the write position back to its start.
    if (!hasContent_) {
        writePos_ = starts_[head_];
        return;
    }
    head_ = (head_ + 1) % kEntrySlots;
    // All 300 slots were in use, so the oldest entry gives up its slot: head_ 299, tail_ 0 and
    // count_ 300 become head_ 0, tail_ 1, and count_ is 300 again after the increment below.
    if (head_ == tail_) {
        --count_;
        tail_ = (tail_ + 1) % kEntrySlots;
    }
    starts_[head_] = writePos_;
    ++count_;
    hasContent_ = false;
}

void TextHistoryBuffer::putLineEnd()
{
    putCodeBytes(kLineEnd);
    endEntry();
}

void TextHistoryBuffer::putPageSeparator()
{
    // Closing first keeps any earlier text out of the separator's entry.
    endEntry();
    putCodeBytes(kPageSeparator);
    endEntry();
}

void TextHistoryBuffer::clear()
{
    // Only counters are reset; old bytes and other start slots stay but cannot be reached, since
    // count_ 1 leaves only the empty open entry.
    writePos_ = 0;
    starts_[0] = 0;
    count_ = 1;
    head_ = 0;
    tail_ = 0;
    hasContent_ = false;
    lastCode_ = 0;
}

void TextHistoryBuffer::selectEntry(uint32_t k)
{
    // Steps back k slots from head_: head_ 5 and k 2 select slot 3, read from starts_[3] up to
    // starts_[4]. k 0 is the open entry, which ends at the write position.
    const uint32_t slot = (head_ + kEntrySlots - k % kEntrySlots) % kEntrySlots;
    readPos_ = k < count_ ? starts_[slot] : 0;
    if (k == 0)
        readEnd_ = writePos_;
    else if (k - 1 < count_)
        readEnd_ = starts_[(slot + 1) % kEntrySlots];
    else
        readEnd_ = 0;
}

void TextHistoryBuffer::readBytes(uint8_t* buffer, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        // The wrap is tested before the end, so an entry crossing the ring's end goes on at 0:
        // start 16382 and end 2 read bytes 16382, 16383, 0 and 1.
        if (readPos_ > kRingSize - 1)
            readPos_ = 0;
        if (readPos_ != readEnd_) {
            buffer[i] = text_[readPos_];
            ++readPos_;
        } else {
            // readPos_ stays at readEnd_, so every later byte is zero too.
            buffer[i] = 0;
        }
    }
}

uint16_t TextHistoryBuffer::readCode()
{
    uint8_t b[2];
    readBytes(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

bool TextHistoryBuffer::resetContext()
{
    enabled_ = true;
    readPos_ = 0;
    readEnd_ = 0;
    std::memset(text_, 0, sizeof text_);
    std::memset(starts_, 0, sizeof starts_);
    clear();
    return true;
}

void TextHistoryBuffer::saveContext(nuvo::io::OutputStream& out)
{
    out.writeByte(enabled_ ? 1 : 0);
    // The record is 1 + 4 + 16384 + 4 + 4 + 300 × 4 + 4 + 4 + 4 + 1 + 4 = 17614 bytes,
    // kRecordSize.
    nuvo::io::writeInt32(out, int32_t(kRingSize));
    nuvo::io::writeBytes(out, text_, kRingSize);
    nuvo::io::writeInt32(out, int32_t(writePos_));
    nuvo::io::writeInt32(out, int32_t(kEntrySlots));
    for (uint32_t start : starts_)
        nuvo::io::writeInt32(out, int32_t(start));
    nuvo::io::writeInt32(out, int32_t(head_));
    nuvo::io::writeInt32(out, int32_t(tail_));
    nuvo::io::writeInt32(out, int32_t(count_));
    out.writeByte(hasContent_ ? 1 : 0);
    nuvo::io::writeInt32(out, int32_t(lastCode_));
}

bool TextHistoryBuffer::loadContext(nuvo::io::InputStream& in)
{
    const bool enabled = nuvo::io::readByteChecked(in) != 0;
    if (nuvo::io::readUInt32(in) != kRingSize)
        return false;
    // Staged in a thread-local static array, not on the stack; no member changes until every check
    // below passes.
    static thread_local uint8_t text[kRingSize];
    nuvo::io::readFully(in, text, kRingSize);
    const uint32_t writePos = nuvo::io::readUInt32(in);
    if (nuvo::io::readUInt32(in) != kEntrySlots)
        return false;
    uint32_t starts[kEntrySlots];
    bool startsFit = true;
    for (uint32_t& start : starts) {
        start = nuvo::io::readUInt32(in);
        startsFit = startsFit && start < kRingSize;
    }
    const uint32_t head = nuvo::io::readUInt32(in);
    const uint32_t tail = nuvo::io::readUInt32(in);
    const uint32_t count = nuvo::io::readUInt32(in);
    const bool hasContent = nuvo::io::readByteChecked(in) != 0;
    const uint32_t lastCode = nuvo::io::readUInt32(in);
    if (writePos >= kRingSize || head >= kEntrySlots || tail >= kEntrySlots || !startsFit)
        return false;
    // count must match head and tail by the rule the writers keep.
    if (count == 0 || count > kEntrySlots || count != (head + kEntrySlots - tail) % kEntrySlots + 1)
        return false;
    enabled_ = enabled;
    std::memcpy(text_, text, kRingSize);
    writePos_ = writePos;
    std::memcpy(starts_, starts, sizeof starts_);
    head_ = head;
    tail_ = tail;
    count_ = count;
    hasContent_ = hasContent;
    lastCode_ = uint16_t(lastCode);
    // The read cursor is not saved; selectEntry must be called again before reading.
    readPos_ = 0;
    readEnd_ = 0;
    return true;
}

// --- Commands ----------------------------------------------------------------

namespace {

// The rounds a repeated line end or page separator really needs. Each round
// adds one two-byte entry; once a run of them has written over every byte of
// the ring and every entry slot, the buffer's whole state comes back every
// lcm(ring size / 2, entry slots) rounds. A larger count is cut to the same
// point of that cycle: the same history and the same record, without looping
// up to two thousand million times.
int32_t roundsNeeded(int32_t count)
{
    // settle is 16384 + 300 = 16684 and cycle lcm(8192, 300) = 614400, so counts up to 631084 run
    // as given. 1000000 becomes 16684 + 983316 % 614400 = 385600. Zero or negative counts return
    // unchanged, and the callers' loops then run no rounds.
    constexpr int64_t settle = int64_t(TextHistoryBuffer::kRingSize) + TextHistoryBuffer::kEntrySlots;
    constexpr int64_t cycle = std::lcm(int64_t(TextHistoryBuffer::kRingSize / 2), int64_t(TextHistoryBuffer::kEntrySlots));
    if (count <= settle + cycle)
        return count;
    return int32_t(settle + (count - settle) % cycle);
}

} // namespace

const CommandTableEntry<TextHistCmdExecutor>* TextHistCmdExecutor::commandTable()
{
    using E = TextHistCmdExecutor;
    // The entry with a null handler ends the table.
    static const CommandTableEntry<E> table[] = {
        {128, 0, &E::control},
        {129, 0, &E::write},
        {130, 0, &E::voice},
        {0, 0, nullptr},
    };
    return table;
}

void TextHistCmdExecutor::control()
{
    // Arguments come as tags until 0xFF; an unknown tag's argument is skipped as one expression so
    // the rest still parses.
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0:
            if (reader_->readBool())
                buffer_->clear();
            break;
        case 1: buffer_->setEnabled(reader_->readBool()); break;
        default: reader_->skipExpression(); break;
        }
    }
}

void TextHistCmdExecutor::write()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        switch (tag) {
        case 0: buffer_->putString(reader_->readString()); break;
        case 1:
            for (int32_t n = roundsNeeded(reader_->readInt()); n > 0; --n)
                buffer_->putLineEnd();
            break;
        case 2:
            for (int32_t n = roundsNeeded(reader_->readInt()); n > 0; --n)
                buffer_->putPageSeparator();
            break;
        default: reader_->skipExpression(); break;
        }
    }
}

void TextHistCmdExecutor::voice()
{
    for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;) {
        if (tag == 0)
            buffer_->putVoiceMark(reader_->readInt());
        else
            reader_->skipExpression();
    }
}

} // namespace qel
