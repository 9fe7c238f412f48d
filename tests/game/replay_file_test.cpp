// Replay files: the 42-byte header and the words, the checks of the reader,
// the stage block after the words, the file names and the texts of a play.
#include "game/objects/PlayerInput.h"
#include "game/stage/ReplayFile.h"
#include "tests/support/open_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

using namespace ro2;

// The calendar seconds of a local date and time.
int64_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    // mktime reads the fields as local time. tm_isdst -1 lets it decide whether daylight saving
    // applies; the result is cast to 64 bits.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// Overwrites four bytes at 'at' with v, lowest byte first. The string must already reach at + 4.
void put32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(v >> (8 * i));
}

// The fixture provides a temporary folder for the files. Its out values are preset to sentinels,
// so a check can tell whether a failed read assigned them.
class ReplayFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name = "a") const { return (dir.path() / (name + ".rep")).string(); }

    // Every write carries the same header: field 7, a fixed local date, play time 7523, cleared,
    // reason 2, exit index 1, seed 0xDEADBEEF and invincible.
    bool write(const std::string& p, const std::vector<uint32_t>& words, const ReplayStageBlock* block = nullptr)
    {
        return writeReplayFile(p, 7, localTime(2009, 3, 4, 5, 6, 7), 7523, true, 2, 1, 0xDEADBEEF, true, words,
                               block);
    }

    bool read(const std::string& p, std::vector<uint32_t>* words = nullptr,
              std::optional<ReplayStageBlock>* block = nullptr)
    {
        // Passes the fixture's members as out values. The words and the block are optional, and
        // null skips them.
        return readReplayFile(p, field, date, time, cleared, reason, exitIndex, seed, invincible, words, block);
    }

    testsupport::TempDir dir;
    int32_t field = -5;
    int64_t date = -5;
    int32_t time = -5;
    bool cleared = false;
    int32_t reason = -5;
    int32_t exitIndex = -5;
    uint32_t seed = 5;
    bool invincible = false;
};

TEST_F(ReplayFileTest, TheFileIsTheHeaderAndTheWordsByteForByte)
{
    const int64_t when = localTime(2009, 3, 4, 5, 6, 7);
    ASSERT_TRUE(write(path(), {0x01223344u, 5u}));
    const std::string bytes = testsupport::readFile(path());
    // The header layout is checked byte by byte: magic at 0, version 2 at 4, field at 8, the
    // eight-byte date at 12, play time at 20, cleared at 24, reason at 25, exit index at 29, seed
    // at 33, invincible at 37 and word count at 38. That is 42 bytes in all, with every number
    // stored lowest byte first.
    std::string expected("RO2R\x02\0\0\0\x07\0\0\0", 12);
    for (int i = 0; i < 8; ++i)
        expected += static_cast<char>(static_cast<uint64_t>(when) >> (8 * i));
    expected += std::string("\x63\x1d\0\0", 4);        // play time 7523
    expected += '\x01';                                // cleared
    expected += std::string("\x02\0\0\0\x01\0\0\0", 8); // reason, exit index
    expected += "\xEF\xBE\xAD\xDE";                    // seed
    expected += '\x01';                                // invincible
    expected += std::string("\x02\0\0\0", 4);          // word count
    ASSERT_EQ(expected.size(), kReplayHeaderSize);
    // The words follow the header at four bytes each, lowest byte first, so 0x01223344 is stored
    // as 44 33 22 01.
    expected += std::string("\x44\x33\x22\x01\x05\0\0\0", 8);
    EXPECT_EQ(bytes, expected);
    // The writer goes through a .tmp file and leaves none behind.
    EXPECT_FALSE(std::filesystem::exists(path() + ".tmp"));

    std::vector<uint32_t> words;
    std::optional<ReplayStageBlock> block;
    ASSERT_TRUE(read(path(), &words, &block));
    EXPECT_EQ(field, 7);
    EXPECT_EQ(date, when);
    EXPECT_EQ(time, 7523);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(reason, 2);
    EXPECT_EQ(exitIndex, 1);
    EXPECT_EQ(seed, 0xDEADBEEFu);
    EXPECT_TRUE(invincible);
    EXPECT_EQ(words, (std::vector<uint32_t>{0x01223344u, 5u}));
    // No block was written, so none is read.
    EXPECT_FALSE(block);
}

TEST_F(ReplayFileTest, WritingReadingAndHashingCloseTheirFiles)
{
    // Counting open descriptors before and after 50 rounds of writing, reading and hashing shows
    // that each call closes what it opens.
    const size_t before = testsupport::openDescriptorCount();
    for (int i = 0; i < 50; ++i) {
        const std::string number = std::to_string(i);
        const std::string p = path("p" + number);
        ASSERT_TRUE(write(p, {1, 2}));
        ASSERT_TRUE(read(p));
        uint64_t size = 0;
        uint64_t hash = 0;
        ASSERT_TRUE(hashFile(p, size, hash));
        // Two words after the header make 42 + 8 bytes, and hashFile's hash is FNV-1a 64 over the
        // whole file.
        EXPECT_EQ(size, kReplayHeaderSize + 8);
        EXPECT_EQ(hash, fnv1a64(testsupport::readFile(p).data(), size));
    }
    EXPECT_EQ(testsupport::openDescriptorCount(), before);
}

TEST_F(ReplayFileTest, ANameThatIsTakenIsNotReplaced)
{
    // The writer refuses an existing name rather than replacing it, and leaves the old bytes in
    // place with no .tmp file.
    testsupport::writeFile(path(), "other");
    EXPECT_FALSE(write(path(), {1}));
    EXPECT_EQ(testsupport::readFile(path()), "other");
    EXPECT_FALSE(std::filesystem::exists(path() + ".tmp"));
    // A folder that does not exist: nothing is left behind either.
    EXPECT_FALSE(write((dir.path() / "none" / "b.rep").string(), {1}));
}

struct HeaderCase {
    const char* name;
    size_t offset;
    uint32_t value;
    bool valid;
};

// Parameterised over HeaderCase: each run changes one four-byte field of a freshly written file.
class ReplayHeaderChecks : public ReplayFileTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ReplayHeaderChecks, EachFieldIsCheckedByTheReader)
{
    ASSERT_TRUE(write(path(), {}));
    std::string bytes = testsupport::readFile(path());
    const HeaderCase& c = GetParam();
    put32(bytes, c.offset, c.value);
    // The date is eight bytes. Its high half at 16 takes the sign of the low half's top bit, so
    // 0xFFFFFFFF reads as -1 rather than a large positive date.
    if (c.offset == 12) // the date's high half follows
        put32(bytes, 16, c.value >> 31 ? 0xFFFFFFFFu : 0);
    std::filesystem::remove(path());
    testsupport::writeFile(path(), bytes);
    EXPECT_EQ(read(path()), c.valid) << c.name;
    if (!c.valid) {
        EXPECT_EQ(field, -5) << "out values are only assigned on success";
    }
}

// The cases mark the edges of what reads: only version 2, field numbers from 0 to 99999999, dates
// and times that are not negative, and reasons from 0 to 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayHeaderChecks,
    ::testing::Values(HeaderCase{"version 1", 4, 1, false}, HeaderCase{"version 3", 4, 3, false},
                      HeaderCase{"field -1", 8, 0xFFFFFFFFu, false}, HeaderCase{"field 100000000", 8, 100000000, false},
                      HeaderCase{"field 99999999", 8, 99999999, true}, HeaderCase{"field 0", 8, 0, true},
                      HeaderCase{"date -1", 12, 0xFFFFFFFFu, false}, HeaderCase{"date 0", 12, 0, true},
                      HeaderCase{"negative time", 20, 0xFFFFFF9Cu, false}, HeaderCase{"time 0", 20, 0, true},
                      HeaderCase{"reason 7", 25, 7, false}, HeaderCase{"reason 6", 25, 6, true},
                      HeaderCase{"reason -1", 25, 0xFFFFFFFFu, false}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so spaces and '-'
        // become '_'.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST_F(ReplayFileTest, DatesUpToTheEndOfTheYear3000Only)
{
    // The writer takes any date. The reader refuses any date after 32535215999, and both 64-bit
    // extremes.
    for (const auto& [value, valid] : std::vector<std::pair<int64_t, bool>>{
             {32535215999LL, true}, {32535216000LL, false}, {INT64_MAX, false}, {INT64_MIN, false}}) {
        // The file is removed each round because the writer will not replace an existing file.
        std::filesystem::remove(path());
        ASSERT_TRUE(writeReplayFile(path(), 1, value, 0, false, 0, 0, 0, false, {}));
        EXPECT_EQ(read(path()), valid) << value;
    }
}

TEST_F(ReplayFileTest, WordCountsUpToFiveHoursLessOneFrame)
{
    std::vector<uint32_t> words;
    ASSERT_TRUE(write(path("zero"), {}));
    EXPECT_TRUE(read(path("zero"), &words));
    EXPECT_TRUE(words.empty());

    // kReplayMaxWords is 1079999 words, which is 5 × 3600 × 60 − 1. The last word is changed to
    // show that the end is read too.
    std::vector<uint32_t> most(kReplayMaxWords, 3u);
    most.back() = 9u;
    ASSERT_TRUE(write(path("most"), most));
    ASSERT_TRUE(read(path("most"), &words));
    EXPECT_EQ(words.size(), 1079999u);
    EXPECT_EQ(words.back(), 9u);
    // With no words vector, the words are still read past and the read succeeds.
    EXPECT_TRUE(read(path("most"))); // read and discarded

    // One word over the limit: the writer still writes the file, but the reader refuses it.
    most.push_back(1u);
    ASSERT_TRUE(write(path("over"), most));
    EXPECT_FALSE(read(path("over"), &words));
}

TEST_F(ReplayFileTest, TruncatedFilesAndStrayBytesAfterTheWords)
{
    ASSERT_TRUE(write(path(), {1, 2, 3}));
    const std::string bytes = testsupport::readFile(path());
    // Every prefix shorter than the file fails, from the empty file up to one byte short of the
    // last word.
    for (size_t n = 0; n < bytes.size(); ++n) {
        testsupport::writeFile(path("cut"), bytes.substr(0, n));
        EXPECT_FALSE(read(path("cut"))) << n;
    }
    // Bytes after the words that are no stage block are not read.
    testsupport::writeFile(path("tail"), bytes + "xyz!junk");
    std::optional<ReplayStageBlock> block;
    EXPECT_TRUE(read(path("tail"), nullptr, &block));
    EXPECT_FALSE(block);
    // A file that does not exist fails too.
    EXPECT_FALSE(read(path("missing")));
}

// A block with one change of each kind, in the order the reader accepts: prepare, place, start,
// end, then a command at the same word count and step as the end.
ReplayStageBlock sampleBlock()
{
    ReplayStageBlock block;
    block.earlyStartStep = 37;
    block.fieldFileSize = 1234;
    block.fieldFileHash = 0x0123456789ABCDEFull;
    ReplayChange place;
    place.kind = ReplayChange::kPlacePlayer;
    place.entrance = 2;
    ReplayChange prepare;
    prepare.kind = ReplayChange::kPrepareField;
    ReplayChange start;
    start.kind = ReplayChange::kStartPlay;
    ReplayChange end;
    end.kind = ReplayChange::kEndRequest;
    end.wordCount = 100;
    end.step = 140;
    end.flag = true;
    end.exit = ReplayChange::Exit{3, {1.5f, 2, 3}, 12, 4, false, {0, 0, -1}};
    ReplayChange command;
    command.kind = ReplayChange::kObjectCommand;
    command.wordCount = 100;
    command.step = 140;
    command.instanceId = nuvo::util::Guid("{01020304-0506-0708-090A-0B0C0D0E0F10}");
    command.command = 7;
    command.args = {-1, 2, 3};
    block.changes = {prepare, place, start, end, command};
    return block;
}

TEST_F(ReplayFileTest, TheStageBlockIsReadBack)
{
    const ReplayStageBlock block = sampleBlock();
    ASSERT_TRUE(write(path(), {4, 5}, &block));
    std::vector<uint32_t> words;
    std::optional<ReplayStageBlock> back;
    ASSERT_TRUE(read(path(), &words, &back));
    EXPECT_EQ(words, (std::vector<uint32_t>{4, 5}));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, block);

    // Every cut inside the block fails the whole read, and so does damage.
    const std::string bytes = testsupport::readFile(path());
    // The block follows two words after the 42-byte header, so its magic starts at byte 50.
    const size_t blockStart = kReplayHeaderSize + 8;
    ASSERT_EQ(bytes.substr(blockStart, 4), "RO2X");
    // Cuts from the end of the magic onwards must fail; cuts inside the magic are not checked
    // here.
    for (size_t n = blockStart + 4; n < bytes.size(); ++n) {
        testsupport::writeFile(path("cut"), bytes.substr(0, n));
        EXPECT_FALSE(read(path("cut"))) << n;
    }
    std::string damaged = bytes;
    // Offsets inside the block: the version is at +4, the change count at +28 and the first
    // change's kind at +32.
    put32(damaged, blockStart + 4, 3); // block version
    testsupport::writeFile(path("v3"), damaged);
    EXPECT_FALSE(read(path("v3")));
    damaged = bytes;
    // A change count of 0xFFFFFFFF must make the read fail.
    put32(damaged, blockStart + 28, 0xFFFFFFFFu); // change count
    testsupport::writeFile(path("count"), damaged);
    EXPECT_FALSE(read(path("count")));
    damaged = bytes;
    put32(damaged, blockStart + 32, 99); // kind of the first change
    testsupport::writeFile(path("kind"), damaged);
    EXPECT_FALSE(read(path("kind")));
}

// The block ends with the sum of the file's bytes: a byte changed anywhere
// is known. Blocks written before the sum (version 1) still read.
TEST_F(ReplayFileTest, TheFilesSumFindsAnyChangedByte)
{
    const ReplayStageBlock block = sampleBlock();
    ASSERT_TRUE(write(path(), {4, 5, 6}, &block));
    const std::string bytes = testsupport::readFile(path());
    // Three words this time, so the block starts at byte 54.
    const size_t blockStart = kReplayHeaderSize + 12;
    ASSERT_EQ(bytes.substr(blockStart, 4), "RO2X");
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        // Flips bit 4 of each byte in turn; every single change must fail the read.
        changed[at] = static_cast<char>(changed[at] ^ 0x10);
        testsupport::writeFile(path("changed"), changed);
        ReplayReadFailure why = ReplayReadFailure::None;
        EXPECT_FALSE(readReplayFile(path("changed"), field, date, time, cleared, reason, exitIndex, seed, invincible,
                                    nullptr, nullptr, &why))
            << at;
        // A change in the magic or the version is no replay of this program;
        // any other is damage (or, in a length, a file that seems cut).
        EXPECT_TRUE(at < 8 || why == ReplayReadFailure::Damaged || why == ReplayReadFailure::CutShort)
            << at << " " << int(why);
    }

    // A smaller word count leaves the block among the bytes after the words.
    std::string fewer = bytes;
    // Bytes after the words are otherwise allowed, but this read must fail because the block now
    // lies behind the third word.
    put32(fewer, 38, 2);
    testsupport::writeFile(path("fewer"), fewer);
    EXPECT_FALSE(read(path("fewer")));

    // Dropping the last eight bytes (the sum) and setting block version 1 gives the older form of
    // the block, which still reads back equal.
    std::string older = bytes.substr(0, bytes.size() - 8);
    put32(older, blockStart + 4, 1);
    testsupport::writeFile(path("older"), older);
    std::optional<ReplayStageBlock> back;
    ASSERT_TRUE(read(path("older"), nullptr, &back));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, block);
    // Nothing follows a block of version 1.
    testsupport::writeFile(path("older_tail"), older + "tail");
    EXPECT_FALSE(read(path("older_tail")));
}

// A word count damaged upwards takes the block's bytes in as words, and a
// damaged block magic leaves the block as bytes after the words: either way
// the file is told damaged, not played without its block.
TEST_F(ReplayFileTest, ABlockTakenInAmongTheWordsOrWithADamagedMagicIsDamage)
{
    const ReplayStageBlock block = sampleBlock();
    ASSERT_TRUE(write(path(), {4, 5, 6}, &block));
    const std::string bytes = testsupport::readFile(path());
    const size_t blockStart = kReplayHeaderSize + 12;
    ASSERT_EQ(bytes.substr(blockStart, 4), "RO2X");
    // The number of whole four-byte words after the header, block included. A count this large
    // takes the entire block in as words.
    const size_t wholeWords = (bytes.size() - kReplayHeaderSize) / 4;
    // The same file with its sum made again over the changed bytes.
    auto resummed = [](std::string b) {
        // The sum is FNV-1a 64 of every byte before it, stored lowest byte first in the file's
        // last eight bytes.
        const uint64_t sum = fnv1a64(b.data(), b.size() - 8);
        for (int i = 0; i < 8; ++i)
            b[b.size() - 8 + i] = static_cast<char>(sum >> (8 * i));
        return b;
    };
    auto withCount = [&](uint32_t count) {
        std::string b = bytes;
        put32(b, 38, count);
        return b;
    };
    auto withMagic = [&](const char* magic) {
        std::string b = bytes;
        b.replace(blockStart, 4, magic);
        return b;
    };
    // An older block with no sum, so only the reader's other checks can find the word count raised
    // from 3 to 4.
    std::string older = bytes.substr(0, bytes.size() - 8);
    put32(older, blockStart + 4, kReplayBlockVersionWithoutSum);
    std::string olderCounted = older;
    put32(olderCounted, 38, 4);

    struct Case {
        const char* name;
        std::string file;
    };
    // Every case must fail as Damaged. The cases are counts raised with the sum stale or made
    // again, counts with a higher bit set, a count covering the whole block, and a changed block
    // magic.
    const Case cases[] = {
        {"count one more, sum stale", withCount(4)},
        {"count one more, sum made again", resummed(withCount(4))},
        {"count bit 2 set (3 to 7)", withCount(7)},
        {"count bit 3 set (3 to 11)", withCount(11)},
        {"count bit 4 set (3 to 19)", withCount(19)},
        {"count takes in every whole word of the block", resummed(withCount(uint32_t(wholeWords)))},
        {"older block, count one more", olderCounted},
        {"magic changed, sum stale", withMagic("RO2Y")},
        {"magic changed, sum made again", resummed(withMagic("XO2R"))},
    };
    for (const Case& c : cases) {
        testsupport::writeFile(path("damaged"), c.file);
        ReplayReadFailure why = ReplayReadFailure::None;
        std::vector<uint32_t> words;
        EXPECT_FALSE(readReplayFile(path("damaged"), field, date, time, cleared, reason, exitIndex, seed, invincible,
                                    &words, nullptr, &why))
            << c.name << ": read with " << words.size() << " words";
        // The cause must be Damaged: neither a success without the block nor a file that seems cut
        // short.
        EXPECT_EQ(why, ReplayReadFailure::Damaged) << c.name;
    }

    // What the format allows still reads: bytes after the words that are no
    // block, and a block of version 1 with a word of every input.
    std::vector<uint32_t> everyInput;
    // One word for each input bit of every action and kind, plus a word with every bit outside
    // kPlayerInputUnusedBits set. These words before a version-1 block must still read.
    for (int action = 0; action < kPlayerActionCount; ++action)
        for (int kind : {kInputDown, kInputPressed, kInputReleased})
            everyInput.push_back(playerInputBit(action, kind));
    everyInput.push_back(~kPlayerInputUnusedBits);
    ASSERT_TRUE(write(path("all"), everyInput, &block));
    std::string allOlder = testsupport::readFile(path("all"));
    allOlder.resize(allOlder.size() - 8);
    // The block's version lies four bytes past the block's start, which follows the header and the
    // words.
    put32(allOlder, kReplayHeaderSize + 4 * everyInput.size() + 4, kReplayBlockVersionWithoutSum);
    testsupport::writeFile(path("all_older"), allOlder);
    std::vector<uint32_t> words;
    std::optional<ReplayStageBlock> back;
    ASSERT_TRUE(read(path("all_older"), &words, &back));
    EXPECT_EQ(words, everyInput);
    EXPECT_TRUE(back);
    ASSERT_TRUE(write(path("plain"), everyInput));
    // Twelve zero bytes and a text after the words are stray bytes, so the read succeeds with no
    // block.
    testsupport::writeFile(path("plain_tail"), testsupport::readFile(path("plain")) + std::string(12, '\0') + "tail");
    EXPECT_TRUE(read(path("plain_tail"), &words, &back));
    EXPECT_FALSE(back);
}

TEST_F(ReplayFileTest, AFailedReadTellsItsCause)
{
    const ReplayStageBlock block = sampleBlock();
    ASSERT_TRUE(write(path(), std::vector<uint32_t>(300, 7u), &block));
    const std::string bytes = testsupport::readFile(path());
    std::string random(bytes.size(), '\0');
    // A fixed byte pattern derived from the index, so the file is the same on every run.
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) >> 3);
    std::string version = bytes;
    put32(version, 4, 3);
    std::string farField = bytes;
    put32(farField, 8, 100000000);
    struct Case {
        const char* name;
        std::string bytes;
        ReplayReadFailure why;
    };
    // Each case names the cause the reader must give: an empty file, bytes that are no replay,
    // cuts inside the magic, the words or the sum, an unknown version, and a field number out of
    // range, which counts as Damaged.
    const Case cases[] = {
        {"empty", "", ReplayReadFailure::EmptyFile},
        {"random", random, ReplayReadFailure::NotAReplay},
        {"cut in the magic", "RO2", ReplayReadFailure::CutShort},
        {"cut in half", bytes.substr(0, bytes.size() / 2), ReplayReadFailure::CutShort},
        {"cut in the sum", bytes.substr(0, bytes.size() - 3), ReplayReadFailure::CutShort},
        {"version 3", version, ReplayReadFailure::UnsupportedVersion},
        {"field number out of range", farField, ReplayReadFailure::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(path("bad"), c.bytes);
        ReplayReadFailure why = ReplayReadFailure::None;
        Ro2GameReplayData data;
        EXPECT_FALSE(data.read(path("bad"), &why));
        EXPECT_EQ(why, c.why);
    }
    // why starts as Damaged, so the checks show that the read overwrites it: FileNotFound for a
    // missing file and None on success.
    ReplayReadFailure why = ReplayReadFailure::Damaged;
    Ro2GameReplayData data;
    EXPECT_FALSE(data.read(path("missing"), &why));
    EXPECT_EQ(why, ReplayReadFailure::FileNotFound);
    EXPECT_TRUE(data.read(path(), &why));
    EXPECT_EQ(why, ReplayReadFailure::None);
}

TEST_F(ReplayFileTest, ChangesOutOfOrderAreRefused)
{
    ReplayStageBlock block = sampleBlock();
    // The swap puts the end request before the start of play.
    std::swap(block.changes[3], block.changes[2]); // a step before play started
    // The writer accepts any order; only the reader checks it.
    ASSERT_TRUE(write(path("early"), {}, &block));
    EXPECT_FALSE(read(path("early")));
    block = sampleBlock();
    block.changes.push_back(block.changes[2]); // started twice
    ASSERT_TRUE(write(path("twice"), {}, &block));
    EXPECT_FALSE(read(path("twice")));
    block = sampleBlock();
    // The command's step 139 is earlier than the end request's step 140, although the command
    // follows it in the list.
    block.changes[4].step = 139; // back in time
    ASSERT_TRUE(write(path("back"), {}, &block));
    EXPECT_FALSE(read(path("back")));
}

TEST_F(ReplayFileTest, ReplayDataReadsIntoItsFields)
{
    const ReplayStageBlock block = sampleBlock();
    ASSERT_TRUE(write(path(), {8, 9}, &block));
    Ro2GameReplayData data;
    // fieldNumber is -1 before any read.
    EXPECT_EQ(data.fieldNumber, -1);
    ASSERT_TRUE(data.read(path()));
    EXPECT_EQ(data.fieldNumber, 7);
    EXPECT_EQ(data.randomSeed, 0xDEADBEEFu);
    EXPECT_TRUE(data.invincible);
    EXPECT_EQ(data.frameWords, (std::vector<uint32_t>{8, 9}));
    ASSERT_TRUE(data.stage);
    EXPECT_EQ(data.stage->earlyStartStep, 37u);
}

TEST(ReplayNames, FieldDateAndCounter)
{
    // The name is f, then the field number padded to three digits, the local date and time as
    // fourteen digits, and a two-digit counter. Wider field numbers are written in full.
    EXPECT_EQ(makeReplayName(7, localTime(2009, 3, 4, 5, 6, 7), 0), "f007_20090304050607_00");
    EXPECT_EQ(makeReplayName(1234, localTime(2020, 12, 31, 23, 59, 58), 99), "f1234_20201231235958_99");
}

TEST(PlayTexts, FormatPlayTime)
{
    // Values are hundredths of a second, so 7523 is 75.23 s, or 1:15.23. Minutes are padded to two
    // places with a space, and a minus goes before that padding. INT32_MIN's magnitude, 2147483648
    // hundredths, gives 357913 minutes 56.48 seconds.
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {7523, " 1:15.23"},   {359999, "59:59.99"}, {720000, "120:00.00"},
        {-150, "- 0:01.50"}, {0, " 0:00.00"},      {INT32_MIN, "-357913:56.48"},
        {INT32_MAX, "357913:56.47"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatPlayTime(value), text) << value;
}

TEST(PlayTexts, RoundToHundredths)
{
    // Rounds to the nearest hundredth, with 0.005 going up. Negative input gives 0, values too
    // large clamp to INT32_MAX, and NaN gives 0.
    const std::vector<std::pair<double, int>> cases = {
        {75.234, 7523}, {75.236, 7524}, {0.004, 0}, {-0.5, 0}, {-1e9, 0}, {0.005, 1}, {1e12, INT32_MAX},
    };
    for (const auto& [seconds, value] : cases)
        EXPECT_EQ(roundToHundredths(seconds), value) << seconds;
    EXPECT_EQ(roundToHundredths(std::nan("")), 0);
}

TEST(ReplayHash, Fnv1aOfKnownTexts)
{
    // Empty input gives the FNV-1a 64 offset basis.
    EXPECT_EQ(fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar", 6), 0x85944171f73967e8ull);
}

// The replay device gives no word while the field waits, except Jump pressed
// at the countdown step in which the recorded play started early.
TEST(ReplayDevice, TheRecordedStartIsJumpPressedAtItsCountdownStep)
{
    // The frames are the recorded words; the early start step places the recorded Jump among the
    // updates made while the field waits.
    PlayerInputDeviceReplay device;
    device.setFrames({7, 8});
    device.setEarlyStartStep(3);
    const PlayerInputFrame jump = playerInputBit(kActionJump, kInputDown) | playerInputBit(kActionJump, kInputPressed);
    std::vector<PlayerInputFrame> seen;
    // Of four waiting updates, only the third gives Jump held and pressed; the rest give 0.
    for (int i = 0; i < 4; ++i) {
        device.update();
        seen.push_back(device.getFrameInput());
    }
    EXPECT_EQ(seen, (std::vector<PlayerInputFrame>{0, 0, jump, 0}));
    // latchFrame hands out the recorded words in order, 7 and then 8.
    device.latchFrame();
    EXPECT_EQ(device.getFrameInput(), 7u);
    device.latchFrame();
    EXPECT_EQ(device.getFrameInput(), 8u);

    // Without an early start step, all 200 waiting updates give no input.
    PlayerInputDeviceReplay plain;
    plain.setFrames({7});
    for (int i = 0; i < 200; ++i) {
        plain.update();
        EXPECT_EQ(plain.getFrameInput(), 0u);
    }
}

} // namespace
