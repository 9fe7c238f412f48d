// Play records: the lists of a field and its exits, the replay files the
// records own, the record of an ended play, and the holder's record in the
// system context (read whole before it replaces anything).
#include "compat/testing/faults.h"
#include "game/stage/PlayRecords.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/ContextDigest.h"
#include "script/ContextManager.h"
#include "tests/field/report_log.h"
#include "tests/support/game_rig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace {

using namespace ro2;
using nuvo::math::vecmath::Vector3;

// Remembers the names it was asked to delete and deletes nothing.
struct CountingDeleter : Ro2FieldReplayDeleter {
    CountingDeleter() : Ro2FieldReplayDeleter(nullptr) {}
    void removeFile(const std::string& name) override { removed.push_back(name); }
    std::vector<std::string> removed;
};

class PlayRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        contexts = std::make_shared<qel::ContextManager>();
        contexts->setContextDirectory(dir.path().string());
    }

    Ro2FieldPlayRecordPtr play(int32_t time, bool cleared = true, const std::string& name = "")
    {
        return std::make_shared<Ro2FieldPlayRecord>(deleter, ++clock, time, cleared, cleared ? 2 : 3, 0, name);
    }
    static std::vector<int32_t> times(const PlayList& list)
    {
        std::vector<int32_t> t;
        for (const auto& p : list)
            t.push_back(p->playTime);
        return t;
    }

    testsupport::TempDir dir;
    std::shared_ptr<qel::ContextManager> contexts;
    std::shared_ptr<CountingDeleter> deleter = std::make_shared<CountingDeleter>();
    int64_t clock = 1000;
    const lumo::FieldExit exit{1, Vector3(), 12, 0, false, Vector3()};
};

TEST_F(PlayRecordsTest, BestTimesKeepEarlierPlaysFirstAmongEqualTimes)
{
    Ro2FieldRecord field(3);
    field.playCount = 20;
    const auto a = play(5000), b = play(5000), c = play(6000), d = play(5000);
    for (const auto& p : {a, b, c, d})
        field.addPlay(p, &exit);
    const auto best = field.findExitRecord(1)->best;
    ASSERT_EQ(times(best), (std::vector<int32_t>{5000, 5000, 5000, 6000}));
    EXPECT_EQ(best[2], d);
    EXPECT_EQ(best[3], c);
    field.addPlay(play(4000), &exit);
    const auto slow = play(7000);
    field.addPlay(slow, &exit);
    EXPECT_EQ(times(field.findExitRecord(1)->best), (std::vector<int32_t>{4000, 5000, 5000, 5000, 6000}));
    EXPECT_EQ(field.findExitRecord(1)->clearCount, 6);
    EXPECT_EQ(field.findExitRecord(1)->destinationField, 12);
}

TEST_F(PlayRecordsTest, RecordHistoryTakesOnlyNewBestTimes)
{
    Ro2FieldRecord field(3);
    field.playCount = 20;
    for (int32_t t : {6000, 5000, 5500, 5000})
        field.addPlay(play(t), &exit);
    EXPECT_EQ(times(field.findExitRecord(1)->history), (std::vector<int32_t>{5000, 6000}));
}

TEST_F(PlayRecordsTest, ClearCountNeverExceedsPlayCountAndFailuresFileNoExit)
{
    Ro2FieldRecord field(3);
    field.addPlay(play(100), &exit);
    EXPECT_EQ(field.clearCount, 0);
    field.playCount = 1;
    field.addPlay(play(100, false), &exit);
    EXPECT_EQ(field.clearCount, 0);
    EXPECT_EQ(field.findExitRecord(1)->best.size(), 1u);
    field.addPlay(play(100), nullptr);
    EXPECT_EQ(field.clearCount, 1);
    EXPECT_EQ(field.recent.size(), 3u);
}

TEST_F(PlayRecordsTest, ASixthRecentPlayDeletesTheOldestFileUnlessAnotherListHoldsIt)
{
    Ro2FieldRecord field(3);
    field.playCount = 20;
    field.addPlay(play(900, false, "oldest"), nullptr);
    field.addPlay(play(800, false, "kept"), nullptr);
    ASSERT_TRUE(field.keepPlay(field.recent[0]));
    EXPECT_FALSE(field.keepPlay(field.recent[0])) << "no record twice";
    for (int i = 0; i < 4; ++i)
        field.addPlay(play(700 + i, false, "p" + std::to_string(i)), nullptr);
    EXPECT_EQ(deleter->removed, (std::vector<std::string>{"oldest"}));
    field.addPlay(play(600, false, "p4"), nullptr);
    EXPECT_EQ(deleter->removed, (std::vector<std::string>{"oldest"})) << "the kept play keeps its file";
    removePlayAt(field.kept, 0);
    EXPECT_EQ(deleter->removed, (std::vector<std::string>{"oldest", "kept"}));
    removePlayAt(field.kept, 5); // beyond the size: nothing
    EXPECT_EQ(field.recent.size(), 5u);
}

TEST_F(PlayRecordsTest, KeptListHoldsFive)
{
    Ro2FieldRecord field(3);
    EXPECT_FALSE(field.keepPlay(nullptr));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(field.keepPlay(play(i)));
    EXPECT_FALSE(field.keepPlay(play(9)));
    EXPECT_EQ(field.kept.size(), 5u);
}

TEST_F(PlayRecordsTest, TheDeleterReachesOnlyPlainNamesInTheSaveFolder)
{
    testsupport::writeFile(dir / "plain.rep", "x");
    Ro2FieldReplayDeleter real(contexts);
    for (const char* name : {"a.b", "a:b", "a\\b", "a/b", "a?b", "a*b", "..", ""}) {
        EXPECT_FALSE(Ro2FieldReplayDeleter::isDeletableName(name)) << name;
        real.deleteReplayFile(name);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "plain.rep"));
    real.setAlive(false);
    real.deleteReplayFile("plain");
    EXPECT_TRUE(std::filesystem::exists(dir / "plain.rep"));
    real.setAlive(true);
    real.deleteReplayFile("plain");
    EXPECT_FALSE(std::filesystem::exists(dir / "plain.rep"));
    real.deleteReplayFile("plain"); // already gone: ignored
}

TEST_F(PlayRecordsTest, FormatPlayDateIsTheLocalMinute)
{
    std::tm tm{};
    tm.tm_year = 2009 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    Ro2FieldPlayRecord record(nullptr, std::mktime(&tm), 0, false, 0, 0, "");
    EXPECT_EQ(formatPlayDate(record), "2009-03-04 05:06");
}

// ---- an ended play ----

class RecordPlayTest : public PlayRecordsTest {
protected:
    // A field the player stands on, played until the scenario ends it.
    std::unique_ptr<testsupport::GameRig> endedPlay()
    {
        auto rig = std::make_unique<testsupport::GameRig>();
        rig->addPlain({"..........", "##########"}, Vector3(0, 0, 0));
        rig->setSeed(99);
        rig->build();
        rig->steps(3, 1);
        rig->model().requestEnd(true);
        rig->step(2);
        EXPECT_TRUE(rig->model().isEnded());
        return rig;
    }
};

TEST_F(RecordPlayTest, TwoPlaysInOneSecondGetTwoFiles)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Ro2GamePlayingRecord holder(contexts);
        holder.countPlay(4);
        holder.countPlay(4);
        auto rig = endedPlay();
        holder.recordPlay(4, &rig->model());
        holder.recordPlay(4, &rig->model());
        const auto field = holder.findFieldRecord(4);
        ASSERT_EQ(field->recent.size(), 2u);
        const std::string second = field->recent[0]->replayName;
        const std::string first = field->recent[1]->replayName;
        ASSERT_EQ(first.size(), 22u);
        if (first.substr(0, 19) != second.substr(0, 19)) {
            // The clock crossed a second: try again without these files (the
            // second one would take the new second's first number).
            std::filesystem::remove(holder.getReplayPath(first));
            std::filesystem::remove(holder.getReplayPath(second));
            continue;
        }
        EXPECT_EQ(first.substr(19), "_00");
        EXPECT_EQ(second.substr(19), "_01");
        EXPECT_EQ(field->clearCount, 2);
        EXPECT_EQ(field->findExitRecord(0), nullptr) << "an end request without exit files no exit";

        Ro2GameReplayData data;
        ASSERT_TRUE(data.read(holder.getReplayPath(first)));
        EXPECT_EQ(data.fieldNumber, 4);
        EXPECT_EQ(data.randomSeed, 99u);
        EXPECT_EQ(data.endReason, 6);
        EXPECT_TRUE(data.cleared);
        EXPECT_EQ(data.frameWords, rig->player().getFrameLog());
        EXPECT_EQ(data.playTime, roundToHundredths(rig->model().getElapsedTime()));

        // Dropping one record deletes its own file only.
        removePlayAt(field->recent, 1);
        EXPECT_FALSE(std::filesystem::exists(holder.getReplayPath(first)));
        EXPECT_TRUE(std::filesystem::exists(holder.getReplayPath(second)));
        return;
    }
    FAIL() << "no two plays in one second";
}

TEST_F(RecordPlayTest, WhenNoNameCanBeWrittenThePlayIsFiledWithoutFile)
{
    contexts->setContextDirectory((dir.path() / "missing").string());
    Ro2GamePlayingRecord holder(contexts);
    holder.countPlay(4);
    auto rig = endedPlay();
    fieldtest::ReportLog told(2);
    holder.recordPlay(4, &rig->model());
    ASSERT_EQ(told.texts().size(), 1u);
    EXPECT_NE(told.texts()[0].find("Could not write the replay file of the play of field 4."), std::string::npos);
    holder.recordPlay(5, &rig->model()); // no record of field 5: nothing
    EXPECT_EQ(told.texts().size(), 1u);
    const auto field = holder.findFieldRecord(4);
    ASSERT_EQ(field->recent.size(), 1u);
    EXPECT_EQ(field->recent[0]->replayName, "");
    EXPECT_FALSE(holder.findFieldRecord(5));
}

// A replay or records file that cannot be written is told at once, in one
// report that the player sees (level 2): what was lost, why in words and
// which file. A cause that is no taken name is not tried under other names.
TEST_F(RecordPlayTest, WhatOfAPlayCannotBeKeptIsToldAtOnceWithItsCause)
{
    struct Case {
        const char* name;
        const char* failingEnding;
        DWORD error;
        bool replayKept;
        bool recordsKept;
        const char* cause;
    };
    const Case cases[] = {
        {"read-only folder", ".tmp", ERROR_WRITE_PROTECT, false, false, "The folder is read-only."},
        {"full disk, replay", ".rep.tmp", ERROR_DISK_FULL, false, true,
         "The disk is full."},
        {"full disk, records", ".cfg.tmp", ERROR_DISK_FULL, true, false,
         "The disk is full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        auto saves = std::make_shared<qel::ContextManager>();
        saves->setContextDirectory(folder.path().string());
        saves->setSystemHeader("RecordsTest");
        saves->setSystemContextPath("persists.cfg");
        Ro2GamePlayingRecord holder(saves);
        saves->addSystemContextHolder(&holder);
        holder.countPlay(4);
        auto rig = endedPlay();
        fieldtest::ReportLog told(2);
        compat::testing::setFileCreateFails(c.failingEnding, c.error);
        holder.recordPlay(4, &rig->model());
        compat::testing::setFileCreateFails("", ERROR_SUCCESS);

        const auto field = holder.findFieldRecord(4);
        ASSERT_EQ(field->recent.size(), 1u) << "the play is filed";
        const std::string replay = field->recent[0]->replayName;
        EXPECT_EQ(replay.empty(), !c.replayKept);
        ASSERT_EQ(told.texts().size(), 1u);
        const std::string& text = told.texts()[0];
        auto has = [&text](const std::string& part) { return text.find(part) != std::string::npos; };
        EXPECT_EQ(has("Could not write the replay file of the play of field 4.\n"
                      "There is no replay of this play to watch.\n" +
                      std::string(c.cause) + "\n["),
                  !c.replayKept)
            << text;
        // One name tried: the first of the second.
        EXPECT_EQ(has("_00.rep]"), !c.replayKept) << text;
        EXPECT_EQ(has("The records of play (cleared stages, read text) could not be saved.\n" + std::string(c.cause) +
                      "\n[" + saves->getSystemContextPath() + "]"),
                  !c.recordsKept)
            << text;
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        std::vector<std::string> expected;
        if (c.recordsKept)
            expected.push_back("persists.cfg");
        if (c.replayKept)
            expected.insert(expected.begin(), replay + ".rep");
        EXPECT_EQ(files, expected) << "no temporary file is left";
    }
}

// The records failing again for the same cause, play after play, are one
// failure, told with the first play; a write that works ends it, and a
// failure after that is told again, as is one of another cause.
TEST_F(RecordPlayTest, ARecordsFailureIsToldOnceUntilAWriteWorks)
{
    contexts->setSystemHeader("RecordsTest");
    contexts->setSystemContextPath("persists.cfg");
    Ro2GamePlayingRecord holder(contexts);
    contexts->addSystemContextHolder(&holder);
    auto rig = endedPlay();
    const std::string records = "The records of play (cleared stages, read text) could not be saved.";
    struct Play {
        DWORD error;
        bool told;
    };
    const Play plays[] = {
        {ERROR_WRITE_PROTECT, true}, {ERROR_WRITE_PROTECT, false}, {ERROR_WRITE_PROTECT, false},
        {ERROR_DISK_FULL, true},     {ERROR_SUCCESS, false},       {ERROR_DISK_FULL, true},
    };
    for (size_t i = 0; i < std::size(plays); ++i) {
        SCOPED_TRACE(i);
        fieldtest::ReportLog told(4);
        if (plays[i].error != ERROR_SUCCESS)
            compat::testing::setFileCreateFails(".cfg.tmp", plays[i].error);
        holder.countPlay(4);
        holder.recordPlay(4, &rig->model());
        compat::testing::setFileCreateFails("", ERROR_SUCCESS);
        int count = 0;
        for (const std::string& line : told.texts())
            count += line.find(records) != std::string::npos;
        EXPECT_EQ(count, plays[i].told ? 1 : 0);
        EXPECT_EQ(holder.findFieldRecord(4)->recent.size(), std::min<size_t>(i + 1, 5)) << "every play is filed";
    }
}

// The system file is written when a play is filed, before the plays the
// lists drop delete their replays: on disk, the records and the replay files
// agree after every play.
TEST_F(RecordPlayTest, FilingAPlayWritesTheSystemFileBeforeDroppedReplaysGo)
{
    contexts->setSystemHeader("RecordsTest");
    contexts->setSystemContextPath("persists.cfg");
    Ro2GamePlayingRecord holder(contexts);
    contexts->addSystemContextHolder(&holder);
    auto rig = endedPlay();
    const std::string persists = contexts->getSystemContextPath();
    for (int play = 1; play <= 7; ++play) {
        holder.countPlay(4);
        std::string before;
        if (std::filesystem::exists(persists))
            before = testsupport::readFile(persists);
        holder.recordPlay(4, &rig->model());
        ASSERT_TRUE(std::filesystem::exists(persists)) << play;
        // What the file on disk names, read by a holder of its own.
        qel::ContextManager reader;
        reader.setContextDirectory(dir.path().string());
        reader.setSystemHeader("RecordsTest");
        reader.setSystemContextPath("persists.cfg");
        Ro2GamePlayingRecord onDisk(contexts, deleter);
        reader.addSystemContextHolder(&onDisk);
        ASSERT_TRUE(reader.loadSystemContext()) << play;
        std::vector<std::string> named;
        for (const auto& p : onDisk.findFieldRecord(4)->recent)
            named.push_back(p->replayName + ".rep");
        std::sort(named.begin(), named.end());
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().extension() == ".rep")
                files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(named, files) << play;
        EXPECT_EQ(named.size(), std::min(play, 5)) << play;
        EXPECT_EQ(onDisk.findFieldRecord(4)->playCount, play);
        onDisk.getDeleter()->setAlive(false);
    }
    EXPECT_TRUE(deleter->removed.empty());
}

TEST_F(RecordPlayTest, AScriptPlayIsClearedThroughItsExit)
{
    Ro2GamePlayingRecord holder(contexts);
    holder.addScriptPlay(8, 2, 9, 1, 4321);
    EXPECT_FALSE(holder.findFieldRecord(8));
    holder.countPlay(8);
    holder.addScriptPlay(8, 2, 9, 1, 4321);
    const auto field = holder.findFieldRecord(8);
    EXPECT_EQ(field->clearCount, 1);
    const auto exitRecord = field->findExitRecord(2);
    ASSERT_TRUE(exitRecord);
    EXPECT_EQ(exitRecord->destinationField, 9);
    EXPECT_EQ(exitRecord->best[0]->endReason, 6);
    EXPECT_EQ(exitRecord->best[0]->playTime, 4321);
}

// ---- the holder's record ----

class RecordFileTest : public PlayRecordsTest {
protected:
    // Field 3 with plays whose files exist: recent, kept and best share some.
    void fill(Ro2GamePlayingRecord& holder)
    {
        auto field = holder.getFieldRecord(3);
        field->playCount = 9;
        for (int i = 0; i < 4; ++i) {
            const std::string name = "r" + std::to_string(i);
            testsupport::writeFile(dir / (name + ".rep"), "x");
            auto p = std::make_shared<Ro2FieldPlayRecord>(holder.getDeleter(), 100 + i, 5000 - i, i % 2 == 0, 2,
                                                          1, name);
            field->addPlay(p, i % 2 == 0 ? &exit : nullptr);
        }
        field->keepPlay(field->recent[3]);
        holder.getFieldRecord(5)->playCount = 1;
    }
    std::vector<std::string> repFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().extension() == ".rep")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string save(Ro2GamePlayingRecord& holder)
    {
        nuvo::io::ByteArrayOutputStream out;
        holder.saveContext(out);
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    }
    static void load(Ro2GamePlayingRecord& holder, const std::string& bytes)
    {
        nuvo::io::MemoryInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        holder.loadContext(in);
    }
};

TEST_F(RecordFileTest, ARecordReadsBackToTheSameRecord)
{
    Ro2GamePlayingRecord holder(contexts);
    fill(holder);
    const std::string bytes = save(holder);
    Ro2GamePlayingRecord other(contexts);
    load(other, bytes);
    EXPECT_EQ(save(other), bytes);
    const auto field = other.findFieldRecord(3);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->playCount, 9);
    EXPECT_EQ(times(field->recent), (std::vector<int32_t>{4997, 4998, 4999, 5000}));
    EXPECT_EQ(field->kept[0], field->recent[3]) << "one record in several lists stays one";
    EXPECT_EQ(field->findExitRecord(1)->best[0], field->recent[1]);
    EXPECT_EQ(repFiles().size(), 4u);
}

TEST_F(RecordFileTest, ACutRecordLeavesEveryReplayFileAndTheOldRecords)
{
    Ro2GamePlayingRecord holder(contexts);
    fill(holder);
    const std::string bytes = save(holder);
    const auto before = repFiles();
    for (size_t n = 0; n < bytes.size(); ++n) {
        Ro2GamePlayingRecord other(contexts);
        fill(other);
        EXPECT_THROW(load(other, bytes.substr(0, n)), nuvo::io::IOException) << n;
        EXPECT_EQ(repFiles(), before) << n;
        EXPECT_EQ(other.findFieldRecord(3)->recent.size(), 4u) << n;
        other.getDeleter()->setAlive(false); // the two holders name the same files
    }
}

TEST_F(RecordFileTest, APersistsFileCutAtEveryByteLeavesEveryReplay)
{
    const std::string persists = contexts->makeAbsolutePath("persists.cfg");
    {
        qel::ContextManager saver;
        saver.setContextDirectory(dir.path().string());
        saver.setSystemHeader("RecordsTest");
        Ro2GamePlayingRecord holder(contexts);
        fill(holder);
        saver.addSystemContextHolder(&holder);
        saver.setSystemContextPath("persists.cfg");
        ASSERT_TRUE(saver.saveSystemContext());
    }
    const std::string bytes = testsupport::readFile(persists);
    // The digest block ends the file: a cut inside it leaves the whole record.
    const size_t recordEnd = bytes.size() - qel::kContextDigestBlockSize;
    const auto before = repFiles();
    ASSERT_EQ(before.size(), 4u);
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::filesystem::remove(persists);
        testsupport::writeFile(persists, bytes.substr(0, n));
        // As at start-up: a holder with no records loads the file, and a
        // file that fails resets the system context.
        qel::ContextManager loader;
        loader.setContextDirectory(dir.path().string());
        loader.setSystemHeader("RecordsTest");
        Ro2GamePlayingRecord holder(contexts);
        loader.addSystemContextHolder(&holder);
        loader.setSystemContextPath("persists.cfg");
        EXPECT_EQ(loader.loadSystemContextOrReset(), n >= recordEnd) << n;
        EXPECT_EQ(repFiles(), before) << n;
        if (n >= recordEnd) {
            EXPECT_EQ(holder.findFieldRecord(3)->recent.size(), 4u) << n;
        }
    }
    std::filesystem::remove(persists);
    testsupport::writeFile(persists, bytes);
    qel::ContextManager loader;
    loader.setContextDirectory(dir.path().string());
    loader.setSystemHeader("RecordsTest");
    Ro2GamePlayingRecord holder(contexts);
    loader.addSystemContextHolder(&holder);
    loader.setSystemContextPath("persists.cfg");
    EXPECT_TRUE(loader.loadSystemContextOrReset());
    EXPECT_EQ(holder.findFieldRecord(3)->recent.size(), 4u);
    EXPECT_EQ(repFiles(), before);
}

// A play that no list picks up never comes from the writer (it writes only
// the plays its lists hold): the file is damaged, and no replay goes, neither
// the unpicked play's nor one whose name a picked play shares.
TEST_F(RecordFileTest, APlayNoListPicksUpKeepsItsFile)
{
    for (const char* name : {"keep", "orphan", "shared"})
        testsupport::writeFile(dir / (std::string(name) + ".rep"), "x");
    nuvo::io::ByteArrayOutputStream out;
    nuvo::io::writeInt32(out, 1);
    for (int32_t v : {3, 2, 0})
        nuvo::io::writeInt32(out, v);
    nuvo::io::writeInt32(out, 4);
    for (const char* name : {"keep", "orphan", "shared", "shared"}) {
        nuvo::io::writeUInt64(out, 5);
        nuvo::io::writeInt32(out, 100);
        nuvo::io::writeBool(out, false);
        nuvo::io::writeInt32(out, 3);
        nuvo::io::writeInt32(out, 0);
        nuvo::io::writeString(out, name);
    }
    for (int32_t v : {2, 0, 2}) // recent: 0, 2
        nuvo::io::writeInt32(out, v);
    nuvo::io::writeInt32(out, 0); // kept
    nuvo::io::writeInt32(out, 0); // exits
    const std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());

    fieldtest::ReportLog told(2);
    Ro2GamePlayingRecord holder(contexts);
    load(holder, bytes);
    EXPECT_EQ(repFiles(), (std::vector<std::string>{"keep.rep", "orphan.rep", "shared.rep"}));
    EXPECT_EQ(holder.findFieldRecord(3)->recent.size(), 2u);
}

// A load over records: the files of the records it drops go, unless a
// loaded record names them; a reload of the same records keeps every file.
TEST_F(RecordFileTest, ALoadOverRecordsDeletesOnlyTheFilesNoLoadedRecordNames)
{
    Ro2GamePlayingRecord holder(contexts);
    fill(holder);
    const std::string bytes = save(holder);
    const auto all = repFiles();
    ASSERT_EQ(all.size(), 4u);

    // The reset a collector makes before each load, then the load.
    auto reload = [&](const std::string& record) {
        ASSERT_TRUE(holder.resetContextForLoad());
        load(holder, record);
    };
    reload(bytes);
    EXPECT_EQ(repFiles(), all) << "the same records again";
    EXPECT_EQ(save(holder), bytes);

    // Records that name r0 and r2 only (another holder's, on other files):
    // r1 and r3 go, r0 and r2 stay.
    Ro2GamePlayingRecord fewer(contexts, deleter);
    auto field = fewer.getFieldRecord(3);
    field->playCount = 2;
    for (const char* name : {"r0", "r2"})
        field->addPlay(std::make_shared<Ro2FieldPlayRecord>(fewer.getDeleter(), 1, 1, false, 3, 0, name), nullptr);
    reload(save(fewer));
    EXPECT_EQ(repFiles(), (std::vector<std::string>{"r0.rep", "r2.rep"}));
    EXPECT_EQ(holder.findFieldRecord(3)->recent.size(), 2u);

    // A load that fails deletes nothing, also of the records set aside.
    const std::string two = save(holder);
    ASSERT_TRUE(holder.resetContextForLoad());
    EXPECT_THROW(load(holder, two.substr(0, two.size() - 3)), nuvo::io::IOException);
    EXPECT_EQ(repFiles(), (std::vector<std::string>{"r0.rep", "r2.rep"}));
}

// Through the system file as the engine loads it a second time ("ReloadZet"):
// every holder is reset, then loaded.
TEST_F(RecordFileTest, ASecondLoadOfTheSystemFileKeepsEveryReplay)
{
    qel::ContextManager manager;
    manager.setContextDirectory(dir.path().string());
    manager.setSystemHeader("RecordsTest");
    Ro2GamePlayingRecord holder(contexts);
    manager.addSystemContextHolder(&holder);
    manager.setSystemContextPath("persists.cfg");
    fill(holder);
    ASSERT_TRUE(manager.saveSystemContext());
    const auto before = repFiles();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(manager.loadSystemContext());
        EXPECT_EQ(repFiles(), before) << i;
        EXPECT_EQ(holder.findFieldRecord(3)->recent.size(), 4u);
    }
    // A plain reset still drops every record and its file.
    manager.getSystemCollector().resetAll();
    EXPECT_TRUE(repFiles().empty());
}

// A list with an index out of range or an index twice, or a play that no list
// picks up: the file is damaged. The load deletes no file (neither of the
// records it drops nor of plays no list picks), keeps a dated copy of the
// system file as it was and says so once; the plays the lists pick load.
TEST_F(RecordFileTest, AListWithABadOrRepeatedIndexKeepsEveryFileAndACopy)
{
    // Field 3: plays a, b, c; recent lists two of them, best and the rest empty.
    auto record = [](std::initializer_list<int32_t> recent) {
        nuvo::io::ByteArrayOutputStream out;
        nuvo::io::writeInt32(out, 1);
        for (int32_t v : {3, 2, 0})
            nuvo::io::writeInt32(out, v);
        nuvo::io::writeInt32(out, 3);
        for (const char* name : {"a", "b", "c"}) {
            nuvo::io::writeUInt64(out, 5);
            nuvo::io::writeInt32(out, 100);
            nuvo::io::writeBool(out, false);
            nuvo::io::writeInt32(out, 3);
            nuvo::io::writeInt32(out, 0);
            nuvo::io::writeString(out, name);
        }
        nuvo::io::writeInt32(out, static_cast<int32_t>(recent.size()));
        for (int32_t v : recent)
            nuvo::io::writeInt32(out, v);
        nuvo::io::writeInt32(out, 0); // kept
        nuvo::io::writeInt32(out, 0); // exits
        return std::string(reinterpret_cast<const char*>(out.data()), out.size());
    };
    const std::string header = "RecordsTest";
    struct Case {
        const char* name;
        std::initializer_list<int32_t> recent;
        size_t loaded;
    };
    for (const Case& c : {Case{"out of range", {0, 7, 1}, 2}, Case{"negative", {0, -1}, 1},
                          Case{"twice", {0, 0, 1}, 3}, Case{"a play no list picks up", {0, 2}, 2}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        auto files = std::make_shared<qel::ContextManager>();
        files->setContextDirectory(folder.path().string());
        files->setSystemHeader(header);
        files->setSystemContextPath("persists.cfg");
        for (const char* name : {"a", "b", "c", "old"})
            testsupport::writeFile(folder / (std::string(name) + ".rep"), "x");
        Ro2GamePlayingRecord holder(files);
        files->addSystemContextHolder(&holder);
        // Records from before the load that name a file the damaged one does not.
        holder.getFieldRecord(9)->addPlay(
            std::make_shared<Ro2FieldPlayRecord>(holder.getDeleter(), 1, 1, false, 3, 0, "old"), nullptr);
        const std::string persists = files->getSystemContextPath();
        const std::string damaged = header + std::string(1, '\0') + record(c.recent);
        testsupport::writeFile(persists, damaged);

        fieldtest::ReportLog told(2);
        ASSERT_TRUE(files->loadSystemContext());
        std::vector<std::string> left, copies;
        for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".rep")
                left.push_back(name);
            else if (name.rfind("persists.cfg.", 0) == 0 && e.path().extension() == ".bak")
                copies.push_back(name);
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"a.rep", "b.rep", "c.rep", "old.rep"}));
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].size(), std::string("persists.cfg.20260101-000000.bak").size()) << copies[0];
        EXPECT_EQ(testsupport::readFile(folder / copies[0]), damaged) << "the file as it was";
        EXPECT_EQ(told.texts().size(), 1u);
        EXPECT_NE((told.texts().empty() ? std::string() : told.texts()[0]).find(copies[0]), std::string::npos);
        const auto field = holder.findFieldRecord(3);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->recent.size(), c.loaded);
        EXPECT_FALSE(holder.findFieldRecord(9));

        // Written back whole, the next load is quiet and cleans up as usual.
        ASSERT_TRUE(files->saveSystemContext());
        fieldtest::ReportLog quiet(2);
        ASSERT_TRUE(files->loadSystemContext());
        EXPECT_TRUE(quiet.texts().empty());
    }
}

// The records of a cleared play (held by the exit's best times and record
// history only) and five give-ups after it (the recent list), in the system
// file as the engine writes it and in the earlier form without the digest
// block. Every byte flipped: the file written now loads exactly as it was
// saved or is refused, and no form ever deletes a replay.
TEST_F(RecordFileTest, EveryFlippedByteOfThePersistsFileKeepsEveryReplay)
{
    const std::string header = "RecordsTest";
    const std::string persists = contexts->makeAbsolutePath("persists.cfg");
    std::string record, written;
    {
        Ro2GamePlayingRecord holder(contexts);
        auto field = holder.getFieldRecord(1);
        field->playCount = 6;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "f001_2026010100000" + std::to_string(i) + "_00";
            testsupport::writeFile(dir / (name + ".rep"), "x");
            const bool cleared = i == 0;
            field->addPlay(std::make_shared<Ro2FieldPlayRecord>(holder.getDeleter(), 1000 + i, 4000 + i, cleared,
                                                                cleared ? 2 : 1, cleared ? 1 : 0, name),
                           cleared ? &exit : nullptr);
        }
        ASSERT_EQ(field->findExitRecord(1)->best.size(), 1u);
        record = save(holder);
        qel::ContextManager saver;
        saver.setContextDirectory(dir.path().string());
        saver.setSystemHeader(header);
        saver.addSystemContextHolder(&holder);
        saver.setSystemContextPath("persists.cfg");
        ASSERT_TRUE(saver.saveSystemContext());
        written = testsupport::readFile(persists);
        holder.getDeleter()->setAlive(false);
    }
    const auto all = repFiles();
    ASSERT_EQ(all.size(), 6u);
    ASSERT_GT(written.size(), header.size() + 1 + record.size()) << "the digest block follows the record";
    const std::string earlier = header + std::string(1, '\0') + record;

    fieldtest::ReportLog told(2);
    for (const bool now : {true, false}) {
        const std::string& good = now ? written : earlier;
        SCOPED_TRACE(now ? "as written now" : "the earlier form");
        size_t refused = 0;
        for (size_t at = 0; at < good.size(); ++at) {
            std::string bad = good;
            bad[at] = char(bad[at] ^ 0x01);
            testsupport::writeFile(persists, bad);
            // As at start-up: a holder with no records loads the file, and a
            // file that fails resets the system context.
            qel::ContextManager loader;
            loader.setContextDirectory(dir.path().string());
            loader.setSystemHeader(header);
            Ro2GamePlayingRecord holder(contexts);
            loader.addSystemContextHolder(&holder);
            loader.setSystemContextPath("persists.cfg");
            const bool loaded = loader.loadSystemContextOrReset();
            EXPECT_EQ(repFiles(), all) << "byte " << at;
            if (now && loaded) {
                EXPECT_EQ(save(holder), record) << "byte " << at;
            }
            refused += loaded ? 0 : 1;
            holder.getDeleter()->setAlive(false); // the holders of every pass name the same files
        }
        EXPECT_GT(refused, 0u);
    }
}

TEST_F(RecordFileTest, CountsSaturateAtTheIntRange)
{
    Ro2GamePlayingRecord holder(contexts, deleter);
    auto field = holder.getFieldRecord(3);
    field->playCount = std::numeric_limits<int32_t>::max();
    field->clearCount = std::numeric_limits<int32_t>::max();
    Ro2GamePlayingRecord loaded(contexts, deleter);
    load(loaded, save(holder));
    loaded.countPlay(3);
    loaded.findFieldRecord(3)->addPlay(play(100), &exit);
    const auto got = loaded.findFieldRecord(3);
    EXPECT_EQ(got->playCount, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(got->clearCount, std::numeric_limits<int32_t>::max());
    got->findExitRecord(1)->clearCount = std::numeric_limits<int32_t>::max();
    got->addPlay(play(100), &exit);
    EXPECT_EQ(got->findExitRecord(1)->clearCount, std::numeric_limits<int32_t>::max());
}

TEST_F(RecordFileTest, ListsOverFiveAndLongNamesAreFormatErrors)
{
    auto header = [](nuvo::io::ByteArrayOutputStream& out, const std::string& name) {
        nuvo::io::writeInt32(out, 1);
        for (int32_t v : {3, 2, 0})
            nuvo::io::writeInt32(out, v);
        nuvo::io::writeInt32(out, 1);
        nuvo::io::writeUInt64(out, 5);
        nuvo::io::writeInt32(out, 100);
        nuvo::io::writeBool(out, false);
        nuvo::io::writeInt32(out, 3);
        nuvo::io::writeInt32(out, 0);
        nuvo::io::writeString(out, name);
    };
    nuvo::io::ByteArrayOutputStream six;
    header(six, "a");
    nuvo::io::writeInt32(six, 6);
    for (int i = 0; i < 6; ++i)
        nuvo::io::writeInt32(six, 0);
    nuvo::io::writeInt32(six, 0);
    nuvo::io::writeInt32(six, 0);
    Ro2GamePlayingRecord holder(contexts, deleter);
    EXPECT_THROW(load(holder, std::string(reinterpret_cast<const char*>(six.data()), six.size())),
                 nuvo::io::IOFormatException);

    nuvo::io::ByteArrayOutputStream longName;
    header(longName, std::string(129, 'n'));
    EXPECT_THROW(load(holder, std::string(reinterpret_cast<const char*>(longName.data()), longName.size())),
                 nuvo::io::IOFormatException);
    EXPECT_TRUE(deleter->removed.empty());
}

TEST_F(RecordFileTest, ResetDeletesEveryReplayAndTheEndOfTheHolderNone)
{
    {
        Ro2GamePlayingRecord holder(contexts);
        fill(holder);
    }
    EXPECT_EQ(repFiles().size(), 4u);
    Ro2GamePlayingRecord holder(contexts);
    fill(holder);
    EXPECT_TRUE(holder.resetContext());
    EXPECT_TRUE(repFiles().empty());
    EXPECT_TRUE(holder.getFieldRecords().empty());
}

} // namespace
