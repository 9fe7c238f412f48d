/*
 * Writes and reads the summary payloads of the "date", "chapter" and "comment" summarizers, and
 * the chapter's game-holder context. The date payload is two 32-bit words of the current system
 * time, low word first, which matches its 8-byte payload size. The chapter and comment payloads
 * are their text followed by a zero byte, matching the size plus one that they report, and
 * readItem reads them back as C strings.
 */
#include "script/ContextSummarizers.h"

#include "compat/windows.h"
#include "platform/io/InputStream.h"
#include "platform/io/OutputStream.h"

namespace qel {

namespace {

// The cast keeps all 32 bits, so readUInt32 gets the same value back.
void writeUInt32(nuvo::io::OutputStream& out, uint32_t v) { nuvo::io::writeInt32(out, static_cast<int32_t>(v)); }

void writeText(nuvo::io::OutputStream& out, const std::string& text)
{
    // No terminator is written here, so the byte after it makes the payload text size plus one.
    out.write(text.data(), static_cast<uint32_t>(text.size()));
    out.writeByte(0);
}

} // namespace

void ContextSummarizerDate::writePayload(nuvo::io::OutputStream& out)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    writeUInt32(out, now.dwLowDateTime);
    writeUInt32(out, now.dwHighDateTime);
}

ContextSummaryItemPtr ContextSummarizerDate::readItem(nuvo::io::InputStream& in)
{
    uint32_t low = nuvo::io::readUInt32(in);
    uint32_t high = nuvo::io::readUInt32(in);
    return std::make_shared<ContextSummaryDate>(low, high);
}

ContextSummaryItemPtr ContextSummarizerDate::getCurrentItem()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return std::make_shared<ContextSummaryDate>(now.dwLowDateTime, now.dwHighDateTime);
}

void ContextSummarizerChapter::writePayload(nuvo::io::OutputStream& out) { writeText(out, text_); }

ContextSummaryItemPtr ContextSummarizerChapter::readItem(nuvo::io::InputStream& in)
{
    return std::make_shared<ContextSummaryString>(nuvo::io::readCString(in));
}

ContextSummaryItemPtr ContextSummarizerChapter::getCurrentItem() { return std::make_shared<ContextSummaryString>(text_); }

bool ContextSummarizerChapter::resetContext()
{
    text_.clear();
    return true;
}

void ContextSummarizerChapter::saveContext(nuvo::io::OutputStream& out) { nuvo::io::writeString(out, text_); }

bool ContextSummarizerChapter::loadContext(nuvo::io::InputStream& in)
{
    // The holder form is a length-prefixed string, unlike the zero-ended payload, and it is capped
    // at kMaxTextLength.
    text_ = nuvo::io::readString(in, kMaxTextLength);
    return true;
}

void ContextSummarizerComment::writePayload(nuvo::io::OutputStream& out)
{
    writeText(out, text_);
    // Emptying the text keeps the comment in one save only, so getPayloadSize must be asked before
    // this call; afterwards it answers 1.
    text_.clear();
}

ContextSummaryItemPtr ContextSummarizerComment::readItem(nuvo::io::InputStream& in)
{
    return std::make_shared<ContextSummaryString>(nuvo::io::readCString(in));
}

ContextSummaryItemPtr ContextSummarizerComment::getCurrentItem() { return std::make_shared<ContextSummaryString>(text_); }

} // namespace qel
