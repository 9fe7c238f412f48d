// The message history ring: entries, overflow of both rings, the record and
// the commands 128-130.
#include "text/TextHistoryBuffer.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/ScriptAssembler.h"
#include "tests/support/cp932_text.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::TextHistoryBuffer;
using testsupport::DecoderRig;
using testsupport::ScriptAssembler;
using testsupport::ZetBuilder;
using E = testsupport::Expr;

// The bytes of entry k up to its end (at most the ring size).
std::vector<uint8_t> entryBytes(TextHistoryBuffer& h, uint32_t k)
{
    // Reads two bytes at a time and stops at a 00 00 pair, which is not included in the result.
    // The loop bound stops the read after kRingSize bytes even when no pair is found.
    h.selectEntry(k);
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < TextHistoryBuffer::kRingSize; i += 2) {
        uint8_t b[2];
        h.readBytes(b, 2);
        if (b[0] == 0 && b[1] == 0)
            break;
        out.push_back(b[0]);
        out.push_back(b[1]);
    }
    return out;
}

std::string saved(TextHistoryBuffer& h)
{
    nuvo::io::ByteArrayOutputStream out;
    h.saveContext(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// The load's result is returned. A throw from loadContext passes through to the caller.
bool loadBytes(TextHistoryBuffer& h, const std::string& bytes)
{
    nuvo::io::MemoryInputStream in(bytes.data(), uint32_t(bytes.size()));
    return h.loadContext(in);
}

// Writes v little-endian at the given offset. The tests use it to corrupt one field of a saved
// record.
void putU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

TEST(TextHistoryBuffer, FreshBufferHasOneEmptyOpenEntry)
{
    TextHistoryBuffer h;
    EXPECT_EQ(h.getCount(), 1u);
    h.selectEntry(0);
    EXPECT_EQ(h.readCode(), 0);
}

TEST(TextHistoryBuffer, LineOfTextBecomesOneEntry)
{
    TextHistoryBuffer h;
    h.putCode('A');
    h.putCode('B');
    h.putLineEnd();
    EXPECT_EQ(h.getCount(), 2u);
    // Entry 0 is the open entry and entry 1 the newest closed one. Each code is stored low byte
    // first, and the line end is 00 02.
    EXPECT_EQ(entryBytes(h, 1), (std::vector<uint8_t>{0x41, 0, 0x42, 0, 0x00, 0x02}));
    EXPECT_TRUE(entryBytes(h, 0).empty());
}

TEST(TextHistoryBuffer, EndEntryOnEmptyEntryChangesNothing)
{
    TextHistoryBuffer h;
    h.endEntry();
    h.endEntry();
    EXPECT_EQ(h.getCount(), 1u);
    EXPECT_EQ(h.getHead(), 0u);
}

TEST(TextHistoryBuffer, DoubleByteStringsAndVoiceMarks)
{
    TextHistoryBuffer h;
    h.putVoiceMark(0x01020304);
    h.putString(testsupport::toCp932("あA") + "\x82");
    h.putLineEnd();
    // The voice mark is 00 05 followed by its value little-endian. The double-byte character is
    // stored as a 16-bit code, low byte first. The trailing lone 0x82 leaves no bytes.
    const std::vector<uint8_t> want{0x00, 0x05, 0x04, 0x03, 0x02, 0x01, 0xA0, 0x82, 0x41, 0x00, 0x00, 0x02};
    EXPECT_EQ(entryBytes(h, 1), want);
}

TEST(TextHistoryBuffer, RecordingOffIgnoresWrites)
{
    TextHistoryBuffer h;
    h.setEnabled(false);
    h.putCode('A');
    h.putVoiceMark(3);
    h.putPageSeparator();
    EXPECT_EQ(h.getWritePos(), 0u);
    EXPECT_EQ(h.getCount(), 1u);
}

TEST(TextHistoryBuffer, EntryRingKeepsThreeHundred)
{
    TextHistoryBuffer h;
    for (int i = 0; i < 400; ++i) {
        h.putCode(uint16_t('0' + i % 10));
        h.putLineEnd();
    }
    EXPECT_EQ(h.getCount(), 300u);
    // The oldest entry kept is line 101 (400 closed, 299 kept besides the open one).
    EXPECT_EQ(entryBytes(h, 299), (std::vector<uint8_t>{uint8_t('0' + 101 % 10), 0, 0x00, 0x02}));
}

TEST(TextHistoryBuffer, ByteRingDropsOldestEntries)
{
    TextHistoryBuffer h;
    // 100 entries of 200 bytes: 20,000 bytes pass through the ring.
    for (int e = 0; e < 100; ++e) {
        for (int i = 0; i < 99; ++i)
            h.putCode(uint16_t('a' + e % 26));
        h.putLineEnd();
    }
    // Each entry is 99 codes of 2 bytes plus a 2-byte line end, 200 bytes in all, so only the
    // entries that fit the byte ring remain.
    EXPECT_LT(h.getCount(), 83u);
    EXPECT_GE(h.getCount(), 81u);
    const uint32_t oldest = h.getCount() - 1;
    std::vector<uint8_t> bytes = entryBytes(h, oldest);
    ASSERT_EQ(bytes.size(), 200u);
    // Slot k holds loop entry 100 - k, and that sets the letter the oldest slot starts with.
    EXPECT_EQ(bytes[0], uint8_t('a' + (100 - oldest) % 26));
    // Past the count: an empty entry.
    EXPECT_TRUE(entryBytes(h, 299).empty());
}

TEST(TextHistoryBuffer, OneHugeEntryKeepsItsStart)
{
    TextHistoryBuffer h;
    h.putCode('x');
    h.putLineEnd();
    for (int i = 0; i < 10000; ++i)
        h.putCode(uint16_t(0x82A0 + i % 2));
    h.putVoiceMark(9);
    EXPECT_EQ(h.getCount(), 1u);
    EXPECT_LT(h.getWritePos(), TextHistoryBuffer::kRingSize);
    std::vector<uint8_t> bytes = entryBytes(h, 0);
    // The writes that no longer fit are dropped and the older "x" entry is pushed out, leaving the
    // open entry one two-byte unit short of the ring.
    EXPECT_EQ(bytes.size(), TextHistoryBuffer::kRingSize - 2);
    // The line end does not fit either; the entry is closed without it.
    h.putLineEnd();
    EXPECT_EQ(h.getCount(), 2u);
    EXPECT_EQ(entryBytes(h, 1).size(), TextHistoryBuffer::kRingSize - 2);
    // Reads every slot, including the ones past the count, to exercise selecting them.
    for (uint32_t k = 0; k < 300; ++k)
        entryBytes(h, k);
}

TEST(TextHistoryBuffer, RecordRoundTrips)
{
    TextHistoryBuffer h;
    h.putString(testsupport::toCp932("こんにちは"));
    h.putLineEnd();
    h.putPageSeparator();
    h.putCode('Q');
    h.setEnabled(false);
    const std::string bytes = saved(h);
    ASSERT_EQ(bytes.size(), TextHistoryBuffer::kRecordSize);
    TextHistoryBuffer copy;
    ASSERT_TRUE(loadBytes(copy, bytes));
    EXPECT_EQ(saved(copy), bytes);
    EXPECT_FALSE(copy.isEnabled());
    // The count is 3: the open 'Q' entry, the separator and the line.
    EXPECT_EQ(copy.getCount(), 3u);
    EXPECT_EQ(entryBytes(copy, 0), (std::vector<uint8_t>{'Q', 0}));
}

TEST(TextHistoryBuffer, BadRecordsAreRefused)
{
    TextHistoryBuffer h;
    h.putCode('A');
    h.putLineEnd();
    h.putCode('B');
    const std::string good = saved(h);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"ring size", 1, 8192},       {"write position", 16389, 16384}, {"slot count", 16393, 299},
        {"a start", 16397 + 8, 16384}, {"head", 17597, 300},             {"tail", 17601, 300},
        {"count zero", 17605, 0},      {"count too big", 17605, 301},    {"count not head - tail + 1", 17605, 3},
    };
    // Each case changes one little-endian field of a good record. The load must then return false
    // and leave the target as it was, with the write position of 2 left by its 'Z'.
    for (const Case& c : cases) {
        std::string bad = good;
        putU32(bad, c.at, c.value);
        TextHistoryBuffer target;
        target.putCode('Z');
        EXPECT_FALSE(loadBytes(target, bad)) << c.what;
        EXPECT_EQ(target.getWritePos(), 2u) << c.what;
    }
    // A truncated record, from empty to one byte short, throws IOFormatException instead of
    // returning false.
    for (size_t n : {size_t(0), size_t(1), size_t(100), good.size() - 1}) {
        TextHistoryBuffer target;
        EXPECT_THROW(loadBytes(target, good.substr(0, n)), nuvo::io::IOFormatException) << n;
    }
}

// --- Commands ----------------------------------------------------------------

struct HistoryScript {
    explicit HistoryScript(ScriptAssembler a)
    {
        ZetBuilder b;
        // The end is appended here, so the assembled code ends after the test's commands.
        a.end();
        b.code(a);
        d = std::make_unique<DecoderRig>(b);
        commands = std::make_unique<qel::TextHistCmdExecutor>(history);
        // The executor is registered before start, so the script's commands 128-130 reach the
        // history buffer.
        d->decoder->addExecutor(commands.get());
        d->decoder->start(0);
        d->runUntilIdle(1000);
    }
    boost::shared_ptr<TextHistoryBuffer> history = boost::make_shared<TextHistoryBuffer>();
    std::unique_ptr<DecoderRig> d;
    std::unique_ptr<qel::TextHistCmdExecutor> commands;
};

TEST(TextHistCommands, WriteActsInTagOrder)
{
    ScriptAssembler a;
    a.cmd(129, {{0, E::str("hi")}, {1, E::i(1)}, {2, E::i(1)}, {7, E::i(5)}});
    HistoryScript s(a);
    TextHistoryBuffer& h = *s.history;
    // Tag 0 writes "hi", tag 1 adds one line end (entry 2) and tag 2 one page separator (entry 1,
    // 00 01). Tag 7 adds nothing these checks see.
    EXPECT_EQ(h.getCount(), 3u);
    EXPECT_EQ(entryBytes(h, 2), (std::vector<uint8_t>{'h', 0, 'i', 0, 0x00, 0x02}));
    EXPECT_EQ(entryBytes(h, 1), (std::vector<uint8_t>{0x00, 0x01}));
}

TEST(TextHistCommands, VoiceTagRepeats)
{
    ScriptAssembler a;
    a.cmd(130, {{0, E::i(7)}, {0, E::i(0x123)}});
    HistoryScript s(a);
    s.history->selectEntry(0);
    std::vector<uint8_t> bytes(14);
    s.history->readBytes(bytes.data(), 14);
    // Each tag 0 adds its own voice mark, 00 05 plus four little-endian bytes. The zeros after
    // them end the open entry.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x05, 7, 0, 0, 0, 0x00, 0x05, 0x23, 0x01, 0, 0, 0, 0}));
}

TEST(TextHistCommands, ControlClearsAndSwitchesRecording)
{
    ScriptAssembler a;
    a.cmd(129, {{0, E::str("x")}, {1, E::i(2)}});
    a.cmd(128, {{0, E::i(1)}, {1, E::i(0)}});
    a.cmd(129, {{0, E::str("y")}, {2, E::i(3)}, {1, E::i(-4)}});
    HistoryScript s(a);
    EXPECT_FALSE(s.history->isEnabled());
    // The clear from command 128 empties the buffer, and with recording switched off the later
    // "y", page separators and line ends leave no trace.
    EXPECT_EQ(s.history->getCount(), 1u);
    EXPECT_EQ(s.history->getWritePos(), 0u);
}

// A count of line ends or page separators far past what the ring holds
// leaves exactly the buffer that many single calls leave, however much the
// buffer held before, and the largest count ends.
TEST(TextHistCommands, HugeCountsLeaveTheSameBufferAsSingleCalls)
{
    constexpr int32_t kCycle = 8192 * 75; // lcm(ring size / 2, entry slots)
    struct Case {
        const char* what;
        uint8_t tag;
        const char* before;
        int32_t count;
    };
    const Case cases[] = {
        {"line ends after an open line", 1, "open", 16684 + kCycle + 7},
        {"page separators on an empty buffer", 2, "", 16684 + kCycle + 1},
        {"line ends, one cycle and a half", 1, "", 16684 + kCycle + kCycle / 2},
        {"page separators after a closed line", 2, "line", 17000 + kCycle},
    };
    // Each case compares the whole saved record from the command with that of a buffer fed the
    // same number of single calls, so every field of the ring must match.
    for (const Case& c : cases) {
        ScriptAssembler a;
        if (*c.before)
            a.cmd(129, {{0, E::str(c.before)}});
        if (std::string(c.before) == "line")
            a.cmd(129, {{1, E::i(1)}});
        a.cmd(129, {{c.tag, E::i(c.count)}});
        HistoryScript s(a);

        TextHistoryBuffer expected;
        if (*c.before)
            expected.putString(c.before);
        if (std::string(c.before) == "line")
            expected.putLineEnd();
        for (int32_t n = 0; n < c.count; ++n) {
            if (c.tag == 1)
                expected.putLineEnd();
            else
                expected.putPageSeparator();
        }
        EXPECT_EQ(saved(*s.history), saved(expected)) << c.what;
    }

    ScriptAssembler a;
    // Both tags take the largest int32 count. The run ending shows the command finishes, and the
    // ring is then full of page separators.
    a.cmd(129, {{0, E::str("x")}, {1, E::i(2147483647)}, {2, E::i(2147483647)}});
    HistoryScript s(a);
    EXPECT_EQ(s.history->getCount(), TextHistoryBuffer::kEntrySlots);
    EXPECT_TRUE(entryBytes(*s.history, 0).empty());
    for (uint32_t k : {1u, TextHistoryBuffer::kEntrySlots - 1})
        EXPECT_EQ(entryBytes(*s.history, k), (std::vector<uint8_t>{0x00, 0x01})) << k;
}

} // namespace
