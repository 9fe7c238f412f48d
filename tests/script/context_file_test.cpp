// Game and system context files, snapshots and the rewind history.
#include "tests/support/ContextRig.h"
#include "tests/support/temp_dir.h"

#include "image/ImageMemory.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "platform/io/OutputStream.h"
#include "script/ContextDigest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace testsupport;

namespace {

// Little-endian encodings: u16(2) gives bytes 02 00, and u32 writes the low byte first.
std::string u16(uint16_t v) { return std::string {char(v & 0xFF), char(v >> 8)}; }
std::string u32(uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Item layout: name, a 0 byte, version and revision as u16, payload size as u32, then the payload;
// item("date", 2, 0, 8 bytes) is 4+1+2+2+4+8 = 21 bytes.
std::string item(const std::string& name, uint16_t version, uint16_t revision, const std::string& payload)
{
    return name + std::string(1, '\0') + u16(version) + u16(revision) + u32(uint32_t(payload.size())) + payload;
}

// A game file as the manager writes it.
std::string gameFile(const std::vector<std::string>& items, const std::string& body,
                     const std::string& header = kGameHeader)
{
    // Header, its 0 byte, the item count as u32, the items and the body, with no digest block
    // after it.
    std::string s = header + std::string(1, '\0') + u32(uint32_t(items.size()));
    for (const auto& i : items)
        s += i;
    return s + body;
}

// Three probe holders registered under these names, in this order, ahead of the rig's own holders.
struct Probes {
    ProbeHolder vars, varA, decoder;
    std::map<std::string, qel::ContextHolder*> map() { return {{"Vars", &vars}, {"VarA", &varA}, {"Decoder", &decoder}}; }
};

class ContextFileTest : public ::testing::Test {
protected:
    TempDir dir;
    Probes probes;
    std::unique_ptr<ContextRig> rig;

    void make(int key = 0) { rig = std::make_unique<ContextRig>(dir.path().string(), probes.map(), key); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Sets each probe from one number: setState(9, ...) gives Vars 9, VarA "a9" and Decoder 18.
    void setState(int v, const std::string& chapter)
    {
        probes.vars.value = v;
        probes.varA.text = "a" + std::to_string(v);
        probes.decoder.value = v * 2;
        rig->chapter.setText(chapter);
    }
    // The reset count over all three probes; a load that touches no holder leaves it unchanged.
    int totalResets() const { return probes.vars.resets + probes.varA.resets + probes.decoder.resets; }
};

TEST_F(ContextFileTest, RegistersInTheEngineOrder)
{
    make();
    // The map's probes come first, then the rig's random generator, chapter, save group, load
    // group and proxy; indices 3, 5, 6 and 7 are checked below.
    EXPECT_EQ(rig->gameNames, (std::vector<std::string> {"Vars", "VarA", "Decoder", "RandomGenerator", "chapter",
                                                         "saveGroup", "loadGroup", "proxy"}));
    const auto& holders = rig->manager->getGameCollector().getHolders();
    ASSERT_EQ(holders.size(), 8u);
    EXPECT_EQ(holders[3], &rig->random);
    EXPECT_EQ(holders[5], rig->proxy->getSaveGroup().get());
    EXPECT_EQ(holders[6], rig->proxy->getLoadGroup().get());
    EXPECT_EQ(holders[7], rig->proxy.get());
}

TEST_F(ContextFileTest, GameFileIsByteExact)
{
    make();
    setState(7, "Chapter 1");
    rig->manager->takeSnapshot();
    rig->comment.setText("my comment");
    ASSERT_TRUE(rig->manager->saveContextFile(path("a.kzd")));
    std::string file = readFile(dir / "a.kzd");

    std::string snapshot = rig->snapshotBytes();
    // Header and its 0 byte, four items, then the date item's own header with version 2, revision
    // 0 and an 8-byte payload.
    std::string head = std::string(kGameHeader) + std::string(1, '\0') + u32(4) + "date" + std::string(1, '\0') +
                       u16(2) + u16(0) + u32(8);
    ASSERT_GT(file.size(), head.size() + 8);
    EXPECT_EQ(file.substr(0, head.size()), head);
    // The date's eight payload bytes depend on when the file is written, so they are cut out and
    // checked by value below.
    std::string date = file.substr(head.size(), 8);
    // Text items carry a trailing 0 byte, and the thumbnail payload is two zero u32 words,
    // followed by the unscrambled snapshot body.
    std::string rest = item("chapter", 1, 0, std::string("Chapter 1") + '\0') +
                       item("comment", 1, 0, std::string("my comment") + '\0') +
                       item("thumbnail", 1, 0, u32(0) + u32(0)) + snapshot;
    // The body, then its digest block.
    const std::vector<uint8_t> block =
        qel::makeContextDigestBlock(reinterpret_cast<const uint8_t*>(snapshot.data()), snapshot.size());
    EXPECT_EQ(file.substr(head.size() + 8), rest + std::string(block.begin(), block.end()));

    // The date is the time of writing.
    auto summary = rig->manager->readFileSummary(path("a.kzd"), nullptr);
    ASSERT_TRUE(summary);
    auto* d = dynamic_cast<qel::ContextSummaryDate*>((*summary)[0].second.get());
    ASSERT_TRUE(d);
    auto now = std::dynamic_pointer_cast<qel::ContextSummaryDate>(rig->date.getCurrentItem());
    EXPECT_LE(d->value(), now->value());
    // The saved date may lag the current date item by less than 600 times 10,000,000 in the units
    // of value().
    EXPECT_GT(d->value() + 600ull * 10000000ull, now->value());
    // A snapshot body is the holders' records in order.
    std::string chapterRecord = u32(9) + "Chapter 1";
    EXPECT_NE(snapshot.find(chapterRecord + "UCE " + std::string(1, '\0') + "UCE " + std::string(1, '\0') +
                            std::string(1, '\0')),
              std::string::npos);
}

TEST_F(ContextFileTest, ScrambledBodyHasTheSameLengthAndLoadsBack)
{
    make(0x5A);
    setState(3, "Scrambled");
    rig->manager->takeSnapshot();
    std::string saved = rig->snapshotBytes();
    ASSERT_TRUE(rig->manager->saveContextFile(path("k.kzd")));
    std::string file = readFile(dir / "k.kzd");
    // The body sits right before the digest block at the file's end and has the unscrambled
    // snapshot's length.
    std::string body = file.substr(file.size() - qel::kContextDigestBlockSize - saved.size(), saved.size());
    EXPECT_NE(body, saved);
    // Header, four items (the thumbnail payload has 8 bytes), body, digest block.
    size_t items = item("date", 2, 0, std::string(8, 'x')).size() + item("chapter", 1, 0, "Scrambled?").size() +
                   item("comment", 1, 0, "?").size() + item("thumbnail", 1, 0, std::string(8, '\0')).size();
    // sizeof kGameHeader counts the header's terminating 0 byte, and the 4 is the item count.
    EXPECT_EQ(file.size(), sizeof kGameHeader + 4 + items + saved.size() + qel::kContextDigestBlockSize);
    const std::vector<uint8_t> block =
        qel::makeContextDigestBlock(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    EXPECT_EQ(file.substr(file.size() - block.size()), std::string(block.begin(), block.end()))
        << "the digest is of the body as stored";

    // A different state and snapshot before the load make the restored values visible.
    setState(99, "Other");
    rig->manager->takeSnapshot();
    ASSERT_TRUE(rig->manager->loadContextFile(path("k.kzd")));
    EXPECT_EQ(rig->snapshotBytes(), saved);
    EXPECT_EQ(probes.vars.value, 3);
    EXPECT_EQ(rig->chapter.getText(), "Scrambled");
}

TEST_F(ContextFileTest, SaveChangeLoadGivesTheSavedSnapshot)
{
    make();
    setState(5, "Five");
    // The snapshot flag and save group are part of the saved state, so the load must bring them
    // back after they are changed below.
    rig->proxy->setSnapshotBeforeSave(true);
    rig->proxy->getSaveGroup()->setEnabled(true);
    rig->manager->takeSnapshot();
    std::string saved = rig->snapshotBytes();
    ASSERT_TRUE(rig->manager->saveContextFile(path("s.kzd")));

    setState(6, "Six");
    rig->proxy->setSnapshotBeforeSave(false);
    rig->proxy->getSaveGroup()->setEnabled(false);
    rig->proxy->getLoadGroup()->setEnabled(true);
    rig->manager->takeSnapshot();
    ASSERT_NE(rig->snapshotBytes(), saved);

    // The Vars probe's after-load hook must run exactly once per successful load.
    int afterLoads = probes.vars.afterLoads;
    ASSERT_TRUE(rig->manager->loadContextFile(path("s.kzd")));
    EXPECT_EQ(rig->snapshotBytes(), saved);
    EXPECT_EQ(probes.vars.afterLoads, afterLoads + 1);
    EXPECT_TRUE(rig->proxy->getSaveGroup()->isEnabled());
    EXPECT_FALSE(rig->proxy->getLoadGroup()->isEnabled());
    EXPECT_TRUE(rig->proxy->getSnapshotBeforeSave());
    EXPECT_EQ(rig->chapter.getText(), "Five");
}

TEST_F(ContextFileTest, BadHeaderOrCountFailsWithoutTouchingAHolder)
{
    make();
    setState(1, "x");
    rig->manager->takeSnapshot();
    std::string body = rig->snapshotBytes();
    // Each case must be refused with no probe reset and Vars left at 1.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"other title", gameFile({}, body, "QEL5 GAME CONTEXT FILE:Other:1.0")},
        {"other version", gameFile({}, body, "QEL5 GAME CONTEXT FILE:Rig:1.1")},
        {"no 0 byte", std::string(kGameHeader) + u32(0) + body},
        {"longer header", gameFile({}, body, std::string(kGameHeader) + "x")},
        {"100 items", gameFile(std::vector<std::string>(100, item("x", 1, 0, "")), body)},
        {"item cut", gameFile({}, "").substr(0, sizeof kGameHeader) + u32(1) + "na"},
        {"item size beyond end", std::string(kGameHeader) + '\0' + u32(1) + "x" + '\0' + u16(1) + u16(0) + u32(999)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "bad.kzd", c.bytes);
        int resets = totalResets();
        EXPECT_FALSE(rig->manager->loadContextFile(path("bad.kzd")));
        EXPECT_EQ(totalResets(), resets);
        EXPECT_EQ(probes.vars.value, 1);
    }
    EXPECT_FALSE(rig->manager->loadContextFile(path("absent.kzd")));

    // A file with 99 items and no digest block loads, bringing Vars back from 2 to 1.
    writeFile(dir / "ok.kzd", gameFile(std::vector<std::string>(99, item("x", 1, 0, "abc")), body));
    setState(2, "y");
    EXPECT_TRUE(rig->manager->loadContextFile(path("ok.kzd")));
    EXPECT_EQ(probes.vars.value, 1);
}

TEST_F(ContextFileTest, SaveBeforeAnySnapshotCreatesNoFile)
{
    make();
    rig->comment.setText("kept");
    // With no snapshot the save fails without creating the file and without clearing the comment
    // text.
    EXPECT_FALSE(rig->manager->saveContextFile(path("none.kzd")));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.kzd"));
    EXPECT_EQ(rig->comment.getText(), "kept");
}

// Writes three bytes of its payload and then throws, failing the save halfway through the items.
class ThrowingSummarizer : public qel::ContextSummarizerComment {
public:
    std::string getName() const override { return "broken"; }
    void writePayload(nuvo::io::OutputStream& out) override
    {
        out.write("abc", 3);
        throw nuvo::io::IOException();
    }
};

TEST_F(ContextFileTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    make();
    setState(1, "old");
    rig->manager->takeSnapshot();
    ASSERT_TRUE(rig->manager->saveContextFile(path("slot.kzd")));
    std::string old = readFile(dir / "slot.kzd");

    // A write error halfway through the items.
    setState(2, "new");
    rig->manager->takeSnapshot();
    ThrowingSummarizer broken;
    rig->manager->addSummarizer(&broken);
    EXPECT_FALSE(rig->manager->saveContextFile(path("slot.kzd")));
    // The earlier file's bytes must survive the failed save.
    EXPECT_EQ(readFile(dir / "slot.kzd"), old);

    // A holder throwing in the snapshot taken before the save.
    ContextRig other(dir.path().string(), {{"Vars", &probes.vars}});
    other.manager->takeSnapshot();
    other.proxy->getSaveGroup()->setEnabled(true);
    other.proxy->setSnapshotBeforeSave(true);
    probes.vars.throwOnSave = true;
    EXPECT_FALSE(other.proxy->saveWithComment(path("slot.kzd"), "c"));
    EXPECT_EQ(readFile(dir / "slot.kzd"), old);

    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files.push_back(e.path().filename().string());
    // No temporary file remains next to slot.kzd after either failure.
    EXPECT_EQ(files, std::vector<std::string> {"slot.kzd"});
}

TEST_F(ContextFileTest, SnapshotFailureKeepsSnapshotAndHistory)
{
    make();
    rig->manager->setRewindLimit(3);
    setState(1, "one");
    rig->manager->takeSnapshot();
    setState(2, "two");
    rig->manager->takeSnapshot();
    std::string current = rig->snapshotBytes();
    size_t history = rig->manager->getRewindHistorySize();

    probes.decoder.throwOnSave = true;
    // takeSnapshot throws and trySnapshot returns false, and neither replaces the snapshot or
    // grows the history.
    EXPECT_THROW(rig->manager->takeSnapshot(), nuvo::io::IOException);
    EXPECT_FALSE(rig->manager->trySnapshot());
    EXPECT_EQ(rig->snapshotBytes(), current);
    EXPECT_EQ(rig->manager->getRewindHistorySize(), history);
    probes.decoder.throwOnSave = false;
    // The kept snapshot is still usable for a save once the holder works again.
    EXPECT_TRUE(rig->manager->saveContextFile(path("after.kzd")));
}

TEST_F(ContextFileTest, FailedLoadReturnsToTheLastSnapshot)
{
    make();
    setState(4, "saved");
    rig->manager->takeSnapshot();
    ASSERT_TRUE(rig->manager->saveContextFile(path("good.kzd")));
    std::string file = readFile(dir / "good.kzd");

    setState(8, "current");
    rig->manager->takeSnapshot();
    std::string last = rig->snapshotBytes();
    // State changed after the last snapshot; a failed load must discard it in favour of the
    // snapshot, not keep it.
    setState(9, "unsnapshotted");

    // The body cut inside the third holder's record.
    writeFile(dir / "cut.kzd", file.substr(0, file.size() - rig->snapshotBytes().size() + 14));
    EXPECT_FALSE(rig->manager->loadContextFile(path("cut.kzd")));
    EXPECT_EQ(probes.vars.value, 8);
    EXPECT_EQ(rig->chapter.getText(), "current");
    EXPECT_EQ(rig->snapshotBytes(), last);

    // A holder refusing its record.
    probes.varA.failLoads = 1;
    EXPECT_FALSE(rig->manager->loadContextFile(path("good.kzd")));
    EXPECT_EQ(probes.vars.value, 8);
    EXPECT_EQ(rig->snapshotBytes(), last);

    // When the last snapshot cannot be restored either, the game is reset.
    probes.varA.failLoads = 2;
    EXPECT_FALSE(rig->manager->loadContextFile(path("good.kzd")));
    EXPECT_EQ(probes.vars.value, 0);
    EXPECT_EQ(rig->chapter.getText(), "");
}

TEST_F(ContextFileTest, ProxyFailedLoadEndsInTheNewGameState)
{
    make();
    setState(4, "x");
    rig->manager->takeSnapshot();
    // A one-byte body that cannot be read as the holders' records.
    writeFile(dir / "bad.kzd", gameFile({}, "\x01"));
    rig->proxy->getLoadGroup()->setEnabled(true);
    // A failed proxy load leaves the new-game state, with Vars 0, the chapter cleared and the load
    // group disabled again.
    EXPECT_FALSE(rig->proxy->load(path("bad.kzd")));
    EXPECT_EQ(probes.vars.value, 0);
    EXPECT_EQ(rig->chapter.getText(), "");
    EXPECT_FALSE(rig->proxy->getLoadGroup()->isEnabled());

    // Refused while the group is disabled: nothing happens.
    setState(5, "y");
    EXPECT_FALSE(rig->proxy->load(path("bad.kzd")));
    EXPECT_EQ(probes.vars.value, 5);
}

TEST_F(ContextFileTest, RewindHistory)
{
    make();
    // With a limit of 2 and four snapshots, the history keeps s[1] and s[2], the two taken before
    // the current s[3], oldest first.
    rig->manager->setRewindLimit(2);
    std::vector<std::string> s;
    for (int i = 1; i <= 4; ++i) {
        setState(i, "S" + std::to_string(i));
        rig->manager->takeSnapshot();
        s.push_back(rig->snapshotBytes());
    }
    ASSERT_EQ(rig->manager->getRewindHistorySize(), 2u);
    auto entry = [&](size_t i) {
        const auto& b = rig->manager->getRewindHistoryEntry(i);
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    };
    EXPECT_EQ(entry(0), s[1]);
    EXPECT_EQ(entry(1), s[2]);

    // A load leaves the history as it is.
    ASSERT_TRUE(rig->manager->saveContextFile(path("h.kzd")));
    ASSERT_TRUE(rig->manager->loadContextFile(path("h.kzd")));
    EXPECT_EQ(rig->manager->getRewindHistorySize(), 2u);

    // Each rewind steps back one entry: first to s[2] with Vars 3, then to s[1] with chapter "S2",
    // and a third rewind finds nothing left.
    ASSERT_TRUE(rig->manager->rewind());
    EXPECT_EQ(rig->snapshotBytes(), s[2]);
    EXPECT_EQ(probes.vars.value, 3);
    ASSERT_TRUE(rig->manager->rewind());
    EXPECT_EQ(rig->snapshotBytes(), s[1]);
    EXPECT_EQ(rig->chapter.getText(), "S2");
    EXPECT_FALSE(rig->manager->rewind());
}

TEST_F(ContextFileTest, RewindLimitZeroKeepsNoHistory)
{
    // No limit is set here, and three snapshots leave the history empty.
    make();
    for (int i = 0; i < 3; ++i) {
        setState(i, "");
        rig->manager->takeSnapshot();
    }
    EXPECT_EQ(rig->manager->getRewindHistorySize(), 0u);
    EXPECT_FALSE(rig->manager->rewind());

    // The first snapshot leaves an entry without bytes, which cannot be rewound to.
    ContextRig fresh(dir.path().string(), {{"Vars", &probes.vars}});
    fresh.manager->setRewindLimit(5);
    fresh.manager->takeSnapshot();
    EXPECT_EQ(fresh.manager->getRewindHistorySize(), 1u);
    EXPECT_FALSE(fresh.manager->rewind());
}

TEST_F(ContextFileTest, FailedRewindReturnsToTheLastSnapshot)
{
    make();
    rig->manager->setRewindLimit(4);
    setState(1, "one");
    rig->manager->takeSnapshot();
    setState(2, "two");
    rig->manager->takeSnapshot();
    std::string last = rig->snapshotBytes();
    // The Decoder probe refuses the rewind's load; the manager then falls back to the last
    // snapshot, so Vars goes back to 2 rather than staying at 3.
    probes.decoder.failLoads = 1;
    setState(3, "three");
    EXPECT_FALSE(rig->manager->rewind());
    EXPECT_EQ(probes.vars.value, 2);
    EXPECT_EQ(rig->snapshotBytes(), last);
}

TEST_F(ContextFileTest, ResetAllResetsEveryHolderAndSnapshots)
{
    make();
    setState(3, "c");
    rig->proxy->getSaveGroup()->setEnabled(true);
    // resetAll resets every holder, disables the save group and takes a snapshot of the reset
    // state.
    rig->manager->resetAll();
    EXPECT_EQ(probes.vars.value, 0);
    EXPECT_EQ(rig->chapter.getText(), "");
    EXPECT_FALSE(rig->proxy->getSaveGroup()->isEnabled());
    EXPECT_TRUE(rig->manager->getGameCollector().hasSnapshot());
}

TEST_F(ContextFileTest, SystemContextRoundTripAndReset)
{
    ProbeHolder persistent;
    // A system rig with key 0x33 whose default system file is persists.cfg in the folder.
    ContextRig sys(dir.path().string(), {{"PersistentVars", &persistent}}, 0x33);
    EXPECT_EQ(sys.manager->getSystemContextPath(), (dir / "persists.cfg").string());
    persistent.value = 42;
    persistent.text = "seen";
    ASSERT_TRUE(sys.manager->saveSystemContext());
    std::string file = readFile(dir / "persists.cfg");
    EXPECT_EQ(file.substr(0, sizeof kSystemHeader), std::string(kSystemHeader) + '\0');

    persistent.value = 1;
    ASSERT_TRUE(sys.manager->loadSystemContextOrReset());
    EXPECT_EQ(persistent.value, 42);
    EXPECT_EQ(persistent.text, "seen");

    // A file of another title resets the system context.
    writeFile(dir / "persists.cfg", std::string("QEL5 SYSTEM CONTEXT FILE:X:1.0") + '\0' + file.substr(sizeof kSystemHeader));
    persistent.value = 5;
    EXPECT_FALSE(sys.manager->loadSystemContextOrReset());
    EXPECT_EQ(persistent.value, 0);
    // A failed system save keeps the file.
    std::string before = readFile(dir / "persists.cfg");
    // A holder failing during a system save leaves the previous file bytes in place.
    persistent.throwOnSave = true;
    EXPECT_FALSE(sys.manager->saveSystemContext());
    EXPECT_EQ(readFile(dir / "persists.cfg"), before);
}

// The system file ends in the digest block of its body, as a game file does:
// a flipped body byte is refused before any holder runs, and a file of the
// earlier form, without the block, still loads.
TEST_F(ContextFileTest, TheSystemFileCarriesTheDigestOfItsBody)
{
    for (int key : {0, 0x33}) {
        SCOPED_TRACE(key);
        ProbeHolder persistent;
        ContextRig sys(dir.path().string(), {{"PersistentVars", &persistent}}, key);
        persistent.value = 42;
        persistent.text = "seen";
        ASSERT_TRUE(sys.manager->saveSystemContext());
        const std::string file = readFile(dir / "persists.cfg");
        // The body starts after the header and its 0 byte and ends where the digest block begins.
        const size_t bodyStart = sizeof kSystemHeader;
        const size_t blockStart = file.size() - qel::kContextDigestBlockSize;
        ASSERT_GT(blockStart, bodyStart);
        const std::string body = file.substr(bodyStart, blockStart - bodyStart);
        const std::vector<uint8_t> block =
            qel::makeContextDigestBlock(reinterpret_cast<const uint8_t*>(body.data()), body.size());
        EXPECT_EQ(file.substr(blockStart), std::string(block.begin(), block.end()));

        // Flips the low bit of each byte from body start to file end; only a flip in the block's
        // first eight bytes, its magic, still loads, since the file then reads as the earlier
        // form, while any other flip is refused before the holder loads.
        for (size_t at = bodyStart; at < file.size(); ++at) {
            std::string bad = file;
            bad[at] = char(bad[at] ^ 0x01);
            writeFile(dir / "persists.cfg", bad);
            persistent.value = 7;
            const int loads = persistent.loads;
            const bool inMagic = at >= blockStart && at < blockStart + 8;
            EXPECT_EQ(sys.manager->loadSystemContext(), inMagic) << at;
            EXPECT_EQ(persistent.loads, loads + (inMagic ? 1 : 0)) << at;
            EXPECT_EQ(persistent.value, inMagic ? 42 : 7) << at;
        }
        // The body without its block, the earlier form, loads and restores both values.
        writeFile(dir / "persists.cfg", file.substr(0, blockStart));
        persistent.value = 7;
        EXPECT_TRUE(sys.manager->loadSystemContext()) << "the earlier form";
        EXPECT_EQ(persistent.value, 42);
        EXPECT_EQ(persistent.text, "seen");
    }
}

TEST_F(ContextFileTest, PathsArePureOperations)
{
    make();
    char before[4096];
    // The working directory is recorded before and after to show that the path helpers never
    // change it.
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    std::string folder = dir.path().string();
    // Slot numbers are padded to two digits and longer numbers are kept whole, all under the rig's
    // folder.
    EXPECT_EQ(rig->manager->slotFileName(3), folder + "/save03.kzd");
    EXPECT_EQ(rig->manager->slotFileName(123), folder + "/save123.kzd");
    // Relative names are resolved against the folder with ".." folded away; absolute names pass
    // through unchanged, and a 300-character name is joined as it is.
    EXPECT_EQ(rig->manager->makeAbsolutePath("sub/../x.kzd"), folder + "/x.kzd");
    EXPECT_EQ(rig->manager->makeAbsolutePath("/abs/y.kzd"), "/abs/y.kzd");
    std::string longName(300, 'n');
    EXPECT_EQ(rig->manager->makeAbsolutePath(longName), folder + "/" + longName);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST_F(ContextFileTest, ChapterRecordRoundTrip)
{
    qel::ContextSummarizerChapter chapter;
    chapter.setText("Chapter \x82\xa0");
    nuvo::io::ByteArrayOutputStream out;
    chapter.saveContext(out);
    // The record is a u32 length and the raw bytes: the 8 characters plus two non-ASCII bytes give
    // 10, with no trailing 0 byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()), u32(10) + "Chapter \x82\xa0");
    EXPECT_TRUE(chapter.resetContext());
    EXPECT_EQ(chapter.getText(), "");
    nuvo::io::MemoryInputStream in(out.data(), out.size());
    EXPECT_TRUE(chapter.loadContext(in));
    EXPECT_EQ(chapter.getText(), "Chapter \x82\xa0");

    // A length one past kMaxTextLength is refused with a format exception, and so is a length of 5
    // followed by only 3 bytes.
    std::string huge = u32(qel::ContextSummarizerChapter::kMaxTextLength + 1);
    nuvo::io::MemoryInputStream tooLong(huge.data(), huge.size());
    EXPECT_THROW(chapter.loadContext(tooLong), nuvo::io::IOFormatException);
    std::string cut = u32(5) + "abc";
    nuvo::io::MemoryInputStream shortRecord(cut.data(), cut.size());
    EXPECT_THROW(chapter.loadContext(shortRecord), nuvo::io::IOFormatException);
}

// ---- the body's digest and what a file holds ----

TEST(ContextDigest, Sha256OfKnownTexts)
{
    // Formats each digest byte as two lowercase hex digits so the digests can be compared as text.
    auto hex = [](const std::string& text) {
        const qel::Sha256Digest d = qel::sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        std::string out;
        char two[3];
        for (uint8_t b : d) {
            std::snprintf(two, sizeof two, "%02x", b);
            out += two;
        }
        return out;
    };
    EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

// Every byte of a saved body flipped: the load refuses it and no holder is
// touched; a flip in the digest block's magic leaves a body that loads when
// asked, but a file without its block is told damaged until read through.
TEST_F(ContextFileTest, AFlippedByteInTheBodyIsRefusedAsDamaged)
{
    for (int key : {0, 0x5A}) {
        SCOPED_TRACE(key);
        make(key);
        setState(4, "Digest");
        rig->manager->takeSnapshot();
        ASSERT_TRUE(rig->manager->saveContextFile(path("d.kzd")));
        const std::string good = readFile(dir / "d.kzd");
        const size_t bodySize = rig->snapshotBytes().size();
        // The block sits at the end, and the body directly before it has the snapshot's length.
        const size_t blockStart = good.size() - qel::kContextDigestBlockSize;
        const size_t bodyStart = blockStart - bodySize;
        EXPECT_EQ(rig->manager->checkContextFile(path("d.kzd")), qel::ContextFileState::kGood);
        // Flips one bit per byte, a different bit at each position in turn, over the body and the
        // block's eight magic bytes; body flips fail with no holder reset, and magic flips load.
        for (size_t at = bodyStart; at < blockStart + 8; ++at) {
            std::string bad = good;
            bad[at] = char(bad[at] ^ (1 << (at % 8)));
            writeFile(dir / "bad.kzd", bad);
            const int resets = totalResets();
            const bool inMagic = at >= blockStart;
            EXPECT_EQ(rig->manager->loadContextFile(path("bad.kzd")), inMagic) << at;
            // The damage check is run at every 16th position and at every magic byte.
            if (at % 16 == 0 || inMagic) {
                EXPECT_EQ(rig->manager->checkContextFile(path("bad.kzd")), qel::ContextFileState::kDamaged) << at;
            }
            if (!inMagic) {
                EXPECT_EQ(totalResets(), resets) << at;
            }
        }
        // One byte fewer in the body is damage; a block cut short leaves a
        // whole body followed by bytes no record reads, which loads when
        // asked, and is told whole once read through.
        writeFile(dir / "bad.kzd", good.substr(0, bodyStart + 3) + good.substr(bodyStart + 4));
        EXPECT_EQ(rig->manager->checkContextFile(path("bad.kzd")), qel::ContextFileState::kDamaged);
        // Dropping the block's last byte leaves the file damaged until read through;
        // readThroughUndigestedSaves then counts this one file and it becomes good.
        writeFile(dir / "bad.kzd", good.substr(0, good.size() - 1));
        EXPECT_EQ(rig->manager->checkContextFile(path("bad.kzd")), qel::ContextFileState::kDamaged);
        EXPECT_EQ(rig->manager->readThroughUndigestedSaves(), 1);
        EXPECT_EQ(rig->manager->checkContextFile(path("bad.kzd")), qel::ContextFileState::kGood);
        setState(9, "Other");
        rig->manager->takeSnapshot();
        // The untouched file still loads, bringing Vars back from 9 to 4.
        ASSERT_TRUE(rig->manager->loadContextFile(path("d.kzd")));
        EXPECT_EQ(probes.vars.value, 4);
    }
}

TEST_F(ContextFileTest, AFileIsToldAsMissingGoodDamagedOrForeign)
{
    make();
    setState(1, "x");
    rig->manager->takeSnapshot();
    ASSERT_TRUE(rig->manager->saveContextFile(path("good.kzd")));
    const std::string good = readFile(dir / "good.kzd");
    const std::string body = rig->snapshotBytes();
    using State = qel::ContextFileState;
    struct Case {
        const char* what;
        std::string bytes;
        State state;
    } cases[] = {
        {"good", good, State::kGood},
        {"without digest block, not read through", gameFile({}, body), State::kDamaged},
        {"other title", gameFile({}, body, "QEL5 GAME CONTEXT FILE:Other:1.0"), State::kOtherScenario},
        {"other version", gameFile({}, body, "QEL5 GAME CONTEXT FILE:Rig:2.0"), State::kOtherVersion},
        {"no version", gameFile({}, body, "QEL5 GAME CONTEXT FILE:Rig:"), State::kOtherVersion},
        {"other kind", gameFile({}, body, "QEL5 SYSTEM CONTEXT FILE:Rig:1.0"), State::kDamaged},
        {"no 0 byte", std::string(kGameHeader) + "xyz", State::kDamaged},
        {"garbage", std::string(4000, '\x5c'), State::kDamaged},
        {"empty", "", State::kDamaged},
        {"cut in the items", good.substr(0, sizeof kGameHeader + 6), State::kDamaged},
        {"bad summary item", gameFile({item("date", 2, 0, "abc")}, body), State::kDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "f.kzd", c.bytes);
        EXPECT_EQ(rig->manager->checkContextFile(path("f.kzd")), c.state);
    }
    EXPECT_EQ(rig->manager->checkContextFile(path("absent.kzd")), State::kMissing);
}

// A file without the digest block (of the earlier form, or cut inside its
// body) is good only once its body was read through whole, and only while it
// stays the same bytes. The read-through leaves every holder and the snapshot
// as they were.
TEST_F(ContextFileTest, AFileWithoutTheDigestBlockIsGoodOnlyOnceReadThroughWhole)
{
    for (int key : {0, 0x5A}) {
        SCOPED_TRACE(key);
        testsupport::TempDir folder;
        // Fresh probes and a rig in a folder of their own for each key, so files of one pass never
        // meet the other.
        probes = Probes();
        rig = std::make_unique<ContextRig>(folder.path().string(), probes.map(), key);
        rig->manager->setRewindLimit(3);
        setState(4, "Older");
        rig->manager->takeSnapshot();
        ASSERT_TRUE(rig->manager->saveContextFile((folder / "digest.kzd").string()));
        const std::string withBlock = readFile(folder / "digest.kzd");
        // The earlier form: the saved file without its digest block.
        const std::string older = withBlock.substr(0, withBlock.size() - qel::kContextDigestBlockSize);
        const size_t bodyStart = older.size() - rig->snapshotBytes().size();
        writeFile(folder / "older.kzd", older);
        // Every cut inside the body, and the whole earlier form in a folder of its own.
        for (size_t n = bodyStart; n < older.size(); ++n)
            writeFile(folder / ("cut" + std::to_string(n) + ".kzd"), older.substr(0, n));
        std::filesystem::create_directory(folder / "elsewhere");
        writeFile(folder / "elsewhere" / "mine.kzd", older);
        const std::string cutPath = (folder / ("cut" + std::to_string(older.size() - 1) + ".kzd")).string();
        EXPECT_EQ(rig->manager->checkContextFile((folder / "older.kzd").string()), qel::ContextFileState::kDamaged);

        setState(9, "Now");
        rig->manager->takeSnapshot();
        const std::string snapshot = rig->snapshotBytes();
        const size_t history = rig->manager->getRewindHistorySize();
        // Counts two files read through whole, older.kzd and the extra mine.kzd; no cut file is
        // counted, and the holders, snapshot and history must stay at the values set by
        // setState(9).
        EXPECT_EQ(rig->manager->readThroughUndigestedSaves({(folder / "elsewhere" / "mine.kzd").string()}), 2);
        EXPECT_EQ(probes.vars.value, 9);
        EXPECT_EQ(probes.varA.text, "a9");
        EXPECT_EQ(probes.decoder.value, 18);
        EXPECT_EQ(rig->snapshotBytes(), snapshot);
        EXPECT_EQ(rig->manager->getRewindHistorySize(), history);

        using State = qel::ContextFileState;
        EXPECT_EQ(rig->manager->checkContextFile((folder / "older.kzd").string()), State::kGood);
        EXPECT_EQ(rig->manager->checkContextFile((folder / "elsewhere" / "mine.kzd").string()), State::kGood);
        EXPECT_EQ(rig->manager->checkContextFile((folder / "digest.kzd").string()), State::kGood);
        for (size_t n = bodyStart; n < older.size(); ++n) {
            EXPECT_EQ(rig->manager->checkContextFile((folder / ("cut" + std::to_string(n) + ".kzd")).string()),
                      State::kDamaged)
                << n;
        }
        // The same bytes anywhere are good; other bytes under a good name are not.
        writeFile(folder / "copy.kzd", older);
        EXPECT_EQ(rig->manager->checkContextFile((folder / "copy.kzd").string()), State::kGood);
        // These are now the same bytes as cutPath's file, so both are damaged, while copy.kzd,
        // holding the read-through bytes, is good.
        writeFile(folder / "older.kzd", older.substr(0, older.size() - 1));
        EXPECT_EQ(rig->manager->checkContextFile((folder / "older.kzd").string()), State::kDamaged);
        EXPECT_EQ(rig->manager->checkContextFile(cutPath), State::kDamaged);

        // The good copy loads and restores the state of setState(4).
        ASSERT_TRUE(rig->manager->loadContextFile((folder / "copy.kzd").string()));
        EXPECT_EQ(probes.vars.value, 4);
        EXPECT_EQ(probes.varA.text, "a4");
    }
}

TEST(ContextTemporaryFiles, LeftoversOfKilledWritesAreRemovedAndNothingElse)
{
    TempDir dir;
    // Each leftover is a name of a save, system, replay, thumbnail or backup file followed by
    // .tmp, in either case.
    const std::vector<std::string> leftovers = {"save03.kzd.tmp", "quick.kzd.tmp", "persists.cfg.tmp",
                                                "f001_20260101000000_00.rep.tmp", "f001_ent.thumbnail.kzg.tmp",
                                                "persists.cfg.20260101-000000.bak.tmp", "SAVE04.KZD.TMP"};
    // Kept: plain files, a .tmp name of no listed kind, a name with .tmp not at its end, and
    // another file.
    const std::vector<std::string> kept = {"save03.kzd", "persists.cfg", "f001_20260101000000_00.rep",
                                           "notes.tmp", "registry.ini", "save.kzd.tmp.old"};
    for (const auto& name : leftovers)
        writeFile(dir / name, "x");
    for (const auto& name : kept)
        writeFile(dir / name, "x");
    // A directory with a leftover-like name is not removed.
    std::filesystem::create_directory(dir / "folder.kzd.tmp");
    // The count returned equals the seven leftovers removed.
    EXPECT_EQ(qel::removeLeftoverTemporaryFiles(dir.path().string()), int(leftovers.size()));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    expected.push_back("folder.kzd.tmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    // A folder that does not exist gives 0.
    EXPECT_EQ(qel::removeLeftoverTemporaryFiles((dir / "absent").string()), 0);
}

} // namespace
