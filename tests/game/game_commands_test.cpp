// The game's script commands run by the decoder: the command table, the
// stage commands, object commands, queries and the play records.
#include "compat/testing/shell.h"
#include "compat/win32/codepage.h"
#include "compat/win32/resource.h"
#include "game/objects/PlayerToken.h"
#include "platform/util/MessageCatalog.h"
#include "tests/field/report_log.h"
#include "tests/game/game_script_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace gamescript;
using ro2::Ro2GameCmdExecutor;
using E = Expr;

TEST(GameCommandTable, HoldsTheThirtyCodesAndWhichSkipTheirParameters)
{
    const int32_t codes[] = {0x300, 0x301, 0x310, 0x311, 0x312, 0x313, 0x314, 0x315, 0x316, 0x317,
                             0x318, 0x320, 0x330, 0x331, 0x340, 0x341, 0x342, 0x343, 0x344, 0x345,
                             0x346, 0x347, 0x348, 0x349, 0x34a, 0x350, 0x351, 0x352, 0x360, 0x370};
    // The table is terminated by an entry whose code is 0. ASSERT_LT stops the loop before codes[]
    // could be read past its thirty entries.
    const auto* table = Ro2GameCmdExecutor::commandTable();
    int i = 0;
    for (; table[i].code != 0; ++i) {
        ASSERT_LT(i, 30);
        EXPECT_EQ(table[i].code, codes[i]);
        // Seven entries skip their parameters: 0x300, 0x311 through 0x315, and 0x352.
        const bool skips = table[i].code == 0x300 || (table[i].code >= 0x311 && table[i].code <= 0x315) ||
                           table[i].code == 0x352;
        EXPECT_EQ(table[i].skipParamsFlag, skips ? 1 : 0) << std::hex << table[i].code;
    }
    EXPECT_EQ(i, 30);
}

TEST(GameCommandTable, PositionsFloorIntoTheIntRange)
{
    // Rounds toward minus infinity: -0.5 gives -1 and 2.99 gives 2. NaN gives 0, and values
    // outside int32 clamp to its limits, with +infinity going to the maximum.
    EXPECT_EQ(Ro2GameCmdExecutor::floorToInt(-0.5f), -1);
    EXPECT_EQ(Ro2GameCmdExecutor::floorToInt(2.99f), 2);
    EXPECT_EQ(Ro2GameCmdExecutor::floorToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(Ro2GameCmdExecutor::floorToInt(3e9f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Ro2GameCmdExecutor::floorToInt(-3e9f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Ro2GameCmdExecutor::floorToInt(std::numeric_limits<float>::infinity()),
              std::numeric_limits<int32_t>::max());
}

using GameCommandTest = GameScriptTest;

TEST_F(GameCommandTest, StageCommandsIgnoreWhatFollowsThemAndASecondStartChangesNothing)
{
    ScriptAssembler a;
    // Parameters after the skipping commands would write int 9 if read.
    const auto trap = Expr::assignInt(9, E::i(1));
    // The first start of field 5 sets the flag in slot 0. The second start of the same field
    // clears slot 1 and builds nothing, so the play count stays 1 and only one player token
    // exists.
    a.cmd(0x310, {{0, E::i(5)}, {1, E::i(0)}});
    a.cmd(0x350).cmd(0x350, {{0, E::i(3)}});
    a.cmd(0x311, {{0, trap}}).cmd(0x313, {{0, trap}}).cmd(0x312, {{0, trap}}).cmd(0x352, {{0, trap}});
    a.cmd(0x310, {{0, E::i(5)}, {1, E::i(1)}}).text("a").cmd(900).end();
    load(a);
    run();
    EXPECT_EQ(text.text, "a");
    EXPECT_TRUE(flagVar(firstFlag + 0));
    EXPECT_FALSE(flagVar(firstFlag + 1));
    EXPECT_EQ(intVar(9), 0);
    lumo::FieldManager& field = manager->getScene()->getFieldManager();
    EXPECT_TRUE(field.isStarted());
    EXPECT_TRUE(field.hasScriptHold()) << "held before the start: no step until released";
    // No frame has been stepped yet, because the field is held.
    EXPECT_EQ(model().getFrameCount(), 0u);
    EXPECT_EQ(records->findFieldRecord(5)->playCount, 1) << "the second start built nothing";
    EXPECT_EQ(manager->getPlayerPosition(), nuvo::math::vecmath::Vector3(3, 1, 0.5f)) << "one player";
    int players = 0;
    for (int i = 0; i < model().getObjectCount(); ++i)
        players += boost::dynamic_pointer_cast<ro2::PlayerToken>(model().getObject(i)) ? 1 : 0;
    EXPECT_EQ(players, 1);
    blocker.finish();
}

// 0x34a's tag 3 tells the scenario what became of the replay file, so that
// it can tell a damaged replay from a stage that does not open.
TEST_F(GameCommandTest, AReplayStartTellsWhatBecameOfItsFile)
{
    // whole.rep and nowhere.rep differ only in their second argument. random.rep is 300 identical
    // bytes that form no replay, and "none" has no file at all.
    ASSERT_TRUE(ro2::writeReplayFile(contexts->makeAbsolutePath("whole.rep"), 5, 1000, 0, false, 0, 0, 1, false,
                                     std::vector<uint32_t>(10, 0u)));
    ASSERT_TRUE(ro2::writeReplayFile(contexts->makeAbsolutePath("nowhere.rep"), 777, 1000, 0, false, 0, 0, 1, false,
                                     std::vector<uint32_t>(10, 0u)));
    testsupport::writeFile(contexts->makeAbsolutePath("random.rep"), std::string(300, '\x5A'));
    ScriptAssembler a;
    const char* names[] = {"random", "none", "nowhere", "whole"};
    for (int i = 0; i < 4; ++i)
        a.cmd(0x34a, {{0, E::str(names[i])}, {1, E::i(firstFlag + uint32_t(i))}, {3, E::i(i)}});
    a.end();
    load(a);
    for (int i = 0; i < 4; ++i)
        decoder->variables->setInt(uint32_t(i), 55);
    run();
    EXPECT_EQ(intVar(0), ro2::kReplayFileDamaged);
    EXPECT_EQ(intVar(1), ro2::kReplayFileNotRead);
    // Read whole: a field that does not open is the stage's fault.
    EXPECT_EQ(intVar(2), ro2::kReplayFileRead);
    EXPECT_EQ(intVar(3), ro2::kReplayFileRead);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(flagVar(firstFlag + uint32_t(i))) << i;
    EXPECT_TRUE(flagVar(firstFlag + 3));
}

TEST_F(GameCommandTest, ObjectCommandsPassTheirArgumentsInOrder)
{
    ScriptAssembler a;
    a.cmd(0x310, {{0, E::i(5)}}).cmd(0x350);
    // Tag 0 names the object and tag 1 its command; each repeated tag 2 appends an argument in
    // order.
    a.cmd(0x360, {{0, E::str(placedIdText(1))}, {1, E::i(4)}, {2, E::i(7)}, {2, E::i(-8)}, {2, E::i(9)}});
    a.cmd(0x360, {{0, E::str(placedIdText(1))}, {2, E::i(1)}});
    a.cmd(0x360, {{0, E::str(placedIdText(1))}, {1, E::i(5)}});
    a.cmd(0x360, {{0, E::str("not an id")}, {1, E::i(6)}});
    a.end();
    load(a);
    run();
    const auto p = poster();
    ASSERT_TRUE(p);
    // Only the first and third commands reach the poster. The second has no tag 1 and the fourth
    // does not name an id, so neither delivers anything.
    EXPECT_EQ(p->commands, (std::vector<std::vector<int>>{{4, 7, -8, 9}, {5}}));
    EXPECT_EQ(manager->getScene()->getStageLog().changes.back().command, 5) << "logged for the replay";
}

TEST_F(GameCommandTest, AnEndRequestGivesItsReasonAndDestinationAfterTheNextStep)
{
    ScriptAssembler a;
    a.cmd(0x310, {{0, E::i(5)}}).cmd(0x350).cmd(0x311).cmd(0x312);
    // Before any step, the first 0x330 reports no request: its int slots read 0, -1 and -1, flag 0
    // is set and flag 1 is clear.
    a.cmd(0x330, {{0, E::i(0)}, {1, E::i(0)}, {2, E::i(1)}, {3, E::i(1)}, {4, E::i(2)}});
    a.cmd(0x331, {{0, E::i(1)}, {1, E::i(0)}, {2, E::i(6)}, {3, E::i(2)}}).cmd(900);
    a.cmd(0x330, {{0, E::i(2)}, {1, E::i(3)}, {2, E::i(3)}, {3, E::i(4)}, {4, E::i(5)}}).end();
    load(a);
    run();
    EXPECT_TRUE(flagVar(firstFlag + 0));
    EXPECT_EQ(intVar(0), 0);
    EXPECT_FALSE(flagVar(firstFlag + 1));
    EXPECT_EQ(intVar(1), -1);
    EXPECT_EQ(intVar(2), -1);
    // After one model step, the release and idle, the second 0x330 reads the values 6 and 2 that
    // 0x331 passed.
    stepToPlay();
    model().step();
    blocker.finish();
    idle();
    EXPECT_FALSE(flagVar(firstFlag + 2));
    EXPECT_EQ(intVar(3), 6);
    EXPECT_TRUE(flagVar(firstFlag + 3));
    EXPECT_EQ(intVar(4), 6);
    EXPECT_EQ(intVar(5), 2);
}

TEST_F(GameCommandTest, QueriesWithoutASceneWriteTheirFallbacks)
{
    ScriptAssembler a;
    // Presets ints 0 to 7 to 55, so that every fallback written below is visible.
    for (int i = 0; i < 8; ++i)
        a.expr(Expr::assignInt(uint32_t(i), E::i(55)));
    a.cmd(0x330, {{0, E::i(0)}, {1, E::i(0)}, {2, E::i(1)}, {3, E::i(1)}, {4, E::i(2)}});
    a.cmd(0x351, {{0, E::i(2)}, {1, E::i(3)}, {2, E::i(4)}, {4, E::i(5)}, {5, E::i(6)}, {6, E::i(7)}});
    a.cmd(0x370, {{0, E::str(placedIdText(2))}, {1, E::i(3)}});
    a.end();
    load(a);
    decoder->variables->setFlag(firstFlag + 3, true);
    run();
    // With no stage started, ints 1 to 4 fall back to -1 and ints 0, 5, 6 and 7 fall back to 0.
    EXPECT_EQ(intVar(0), 0);
    EXPECT_EQ(intVar(1), -1);
    EXPECT_EQ(intVar(2), -1);
    EXPECT_EQ(intVar(3), -1);
    EXPECT_EQ(intVar(4), -1);
    EXPECT_EQ(intVar(5), 0);
    EXPECT_EQ(intVar(6), 0);
    EXPECT_EQ(intVar(7), 0);
    EXPECT_TRUE(flagVar(firstFlag + 3)) << "0x370 writes nothing without its switch";
}

TEST_F(GameCommandTest, PlayerPositionsAreScaledFromTheScaleOnAndFloored)
{
    ScriptAssembler a;
    a.cmd(0x310, {{0, E::i(5)}}).cmd(0x350).cmd(900);
    // Tag 3 sets the scale for the outputs after it. The position (-0.5, 1.25, 0.5) therefore
    // gives floor(-0.5) = -1 before the scale, then floor(-5) = -5, floor(12.5) = 12 and floor(5)
    // = 5 at scale 10. The second command's scale of 1 gives -1 again.
    a.cmd(0x351, {{4, E::i(0)}, {3, E::i(10)}, {4, E::i(1)}, {5, E::i(2)}, {6, E::i(3)}});
    a.cmd(0x351, {{3, E::i(1)}, {4, E::i(4)}}).end();
    load(a);
    run();
    // The position is set between run() and the release, so the queries placed after 900 see it.
    model().getPlayer()->setPosition(nuvo::math::vecmath::Vector3(-0.5f, 1.25f, 0.5f));
    blocker.finish();
    idle();
    EXPECT_EQ(intVar(0), -1) << "unscaled before the scale";
    EXPECT_EQ(intVar(1), -5);
    EXPECT_EQ(intVar(2), 12);
    EXPECT_EQ(intVar(3), 5);
    EXPECT_EQ(intVar(4), -1);
}

TEST_F(GameCommandTest, SwitchStatesAreReadOnlyFromSwitches)
{
    ScriptAssembler a;
    a.cmd(0x310, {{0, E::i(5)}});
    // The id placedIdText(2) is read and sets flag 0. The poster, placedIdText(1), writes nothing,
    // so the preset flag 1 stays true.
    a.cmd(0x370, {{0, E::str(placedIdText(2))}, {1, E::i(0)}});
    a.cmd(0x370, {{0, E::str(placedIdText(1))}, {1, E::i(1)}});
    a.end();
    load(a);
    decoder->variables->setFlag(firstFlag + 1, true);
    run();
    EXPECT_TRUE(flagVar(firstFlag + 0));
    EXPECT_TRUE(flagVar(firstFlag + 1)) << "the poster is no switch";
}

TEST_F(GameCommandTest, HandlersOfKindsOutOfRangeNeverFireAndATakenIdKeepsItsHandler)
{
    ScriptAssembler a;
    a.cmd(0x320, {{0, E::i(7)}, {1, E::i(0)}, {3, E::i(65)}});
    a.cmd(0x320, {{0, E::i(7)}, {1, E::i(0)}, {3, E::i(40)}});
    a.cmd(0x320, {{1, E::i(0)}, {3, E::i(-5)}});
    a.cmd(0x320, {{3, E::i(40)}}).cmd(0x320, {{1, E::i(0)}});
    a.end();
    load(a);
    run();
    // Only two handlers remain: id 7 from the first command, and one under kFirstHandlerId. The
    // second command's reuse of id 7 does not replace the first.
    ASSERT_EQ(events->getHandlerCount(), 2u);
    EXPECT_EQ(events->getHandlers()[0].first, 7);
    EXPECT_EQ(events->getHandlers()[1].first, qel::EventManager::kFirstHandlerId);
    for (const auto& h : events->getHandlers()) {
        const auto* handler = dynamic_cast<const ro2::Ro2GameEventHandler*>(h.second.get());
        ASSERT_TRUE(handler);
        // Kinds 65 and -5 are out of range, so both handlers keep kind -1. They accept none of 40,
        // 65 or 0xFFFFFFFB, which is -5 read as unsigned.
        EXPECT_EQ(handler->getFilter().kind, -1);
        EXPECT_TRUE(handler->getFilter().hold) << "holds by default";
        for (uint32_t kind : {40u, 65u, 0xFFFFFFFBu})
            EXPECT_FALSE(handler->accepts(ro2::Ro2GameEvent(lumo::FieldEvent(kind, nullptr, nullptr, 0))));
    }
}

TEST_F(GameCommandTest, OpeningADocumentPassesItAsOneArgumentAndRefusesOptions)
{
    // Clears shell opens left by earlier tests, so that only this script's opens are counted.
    compat::testing::takeShellOpens();
    ScriptAssembler a;
    a.cmd(0x301).cmd(0x301, {{0, E::str("")}});
    a.cmd(0x301, {{0, E::str("https://example.org/a b")}});
    a.cmd(0x301, {{0, E::str("-x")}}).end();
    load(a);
    fieldtest::ReportLog warnings(3);
    run();
    const auto opens = compat::testing::takeShellOpens();
    // The missing and empty names open nothing, and "-x" is refused with one warning. Only the
    // name containing a space opens, passed whole with SW_SHOWNORMAL.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].utf8File, "https://example.org/a b");
    EXPECT_EQ(opens[0].showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(warnings.count("-x"), 1);
}

TEST_F(GameCommandTest, TheRefusalOfAnOptionReadsInTheCataloguesLanguage)
{
    // Loads the "GMO" resource "ID_GMO_RO2SYS" for language 1041 and registers it as catalogue
    // RO2SYS_JA. The previous catalogue is saved before selecting this one.
    HRSRC found = FindResourceExA(nullptr, "GMO", "ID_GMO_RO2SYS", 1041);
    ASSERT_NE(found, nullptr);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_TRUE(nuvo::util::registerMessageCatalog("RO2SYS_JA", bytes, SizeofResource(nullptr, found)));
    const nuvo::util::MessageCatalog* saved = nuvo::util::getCurrentMessageCatalog();
    nuvo::util::selectMessageCatalog("RO2SYS_JA");
    compat::testing::takeShellOpens();
    ScriptAssembler a;
    a.cmd(0x301, {{0, E::str("-x")}}).end();
    load(a);
    fieldtest::ReportLog warnings(3);
    run();
    // Restores the saved catalogue before any expectation runs, so later tests keep their
    // catalogue even when this one fails.
    nuvo::util::setCurrentMessageCatalog(saved);
    std::string expected;
    // The expected warning is converted from UTF-8 to code page 932, because the warning log is
    // compared in that encoding.
    ASSERT_TRUE(compat::utf8ToCodePage(
        932, "名前が「-」で始まる文書は開きません: -x A document whose name begins with \"-\" is not opened: -x",
        expected));
    EXPECT_EQ(warnings.count(expected), 1);
    EXPECT_TRUE(compat::testing::takeShellOpens().empty());
}

// ---- play records ----

class GameRecordCommandTest : public GameScriptTest {
protected:
    // Field 5 with three plays of the script, the newest of 1:00.00 through
    // exit 2 (to field 6), and field 7 counted once.
    void SetUp() override
    {
        // Field 5 is counted once and gets three script plays through exit 2 to field 6. Times are
        // in hundredths of a second, so the newest, 6000, reads as 1:00.00.
        GameScriptTest::SetUp();
        records->countPlay(5);
        for (int32_t time : {9000, 8000, 6000})
            records->addScriptPlay(5, 2, 6, 0, time);
    }
};

TEST_F(GameRecordCommandTest, ReadsCountsPlaysAndFallbacks)
{
    // Forces an impossible clear count on exit 2; the read is capped at the play count of 1.
    records->findFieldRecord(5)->findExitRecord(2)->clearCount = 123456789;
    ScriptAssembler a;
    a.cmd(0x340, {{0, E::i(5)}, {1, E::i(0)}, {2, E::i(1)}, {3, E::i(2)}});
    a.cmd(0x340, {{0, E::i(8)}, {1, E::i(3)}});
    a.cmd(0x341, {{0, E::i(5)}, {1, E::i(2)}, {3, E::i(4)}});
    a.cmd(0x341, {{0, E::i(5)}, {2, E::i(0)}, {3, E::i(5)}});
    a.cmd(0x342, {{0, E::i(5)}, {3, E::i(0)}, {4, E::i(0)}, {5, E::i(0)}, {6, E::i(1)}, {7, E::i(0)}, {9, E::i(6)},
                  {10, E::i(2)}, {11, E::i(1)}});
    a.cmd(0x342, {{0, E::i(5)}, {3, E::i(2)}, {5, E::i(3)}, {6, E::i(4)}, {7, E::i(2)}, {9, E::i(7)},
                  {10, E::i(5)}, {11, E::i(3)}});
    a.end();
    load(a);
    for (uint32_t s = 3; s <= 5; ++s)
        decoder->variables->setString(firstString + s, "old");
    decoder->variables->setFlag(firstFlag + 2, true);
    decoder->variables->setFlag(firstFlag + 3, true);
    decoder->variables->setInt(7, 55);
    // Output slots of strings and flags count from their tables' first slots.
    ASSERT_EQ(firstFlag, 0u);
    ASSERT_EQ(firstString, 0u);
    run();
    EXPECT_EQ(intVar(0), 1);
    EXPECT_EQ(intVar(1), 1) << "never more clears than plays";
    EXPECT_EQ(intVar(2), 1);
    EXPECT_EQ(intVar(3), 0);
    EXPECT_EQ(intVar(4), 99999999);
    EXPECT_EQ(intVar(5), 99999999);
    // The newest time is formatted with a leading space, padding 6000 to " 1:00.00".
    EXPECT_EQ(stringVar(0), " 1:00.00");
    EXPECT_EQ(stringVar(1).size(), 16u);
    EXPECT_TRUE(flagVar(0));
    EXPECT_EQ(intVar(6), 2);
    // The second 0x342 finds no play and clears every output it names, including strings preset to
    // "old", flags preset to true and int 7 preset to 55.
    EXPECT_EQ(stringVar(2), "");
    EXPECT_FALSE(flagVar(1));
    EXPECT_EQ(stringVar(3), "");
    EXPECT_EQ(stringVar(4), "");
    EXPECT_EQ(stringVar(5), "");
    EXPECT_FALSE(flagVar(2));
    EXPECT_FALSE(flagVar(3));
    EXPECT_EQ(intVar(7), 0);
}

TEST_F(GameRecordCommandTest, KeepingStopsAtFiveAndNeverTwice)
{
    ScriptAssembler a;
    // Keeping the same play twice adds one entry. Out-of-range indexes -1 and 3 keep nothing,
    // which leaves the newest play and the 9000 play.
    a.cmd(0x344, {{0, E::i(5)}, {4, E::i(0)}}).cmd(0x344, {{0, E::i(5)}, {4, E::i(0)}});
    a.cmd(0x344, {{0, E::i(5)}, {3, E::i(1)}, {4, E::i(0)}});
    a.cmd(0x345, {{0, E::i(5)}, {1, E::i(2)}, {3, E::i(0)}, {4, E::i(2)}});
    a.cmd(0x344, {{0, E::i(5)}, {4, E::i(-1)}}).cmd(0x344, {{0, E::i(5)}, {4, E::i(3)}});
    a.end();
    load(a);
    run();
    const auto field = records->findFieldRecord(5);
    ASSERT_EQ(field->kept.size(), 2u);
    EXPECT_EQ(field->kept[0], field->recent[0]);
    EXPECT_EQ(field->kept[1]->playTime, 9000) << "the slowest of the best list";

    // A full kept list takes nothing more.
    for (int32_t time : {100, 200, 300})
        records->addScriptPlay(5, 2, 6, 0, time);
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(field->keepPlay(field->recent[i]));
    ASSERT_EQ(field->kept.size(), 5u);
    records->addScriptPlay(5, 2, 6, 0, 50);
    ScriptAssembler b;
    b.cmd(0x344, {{0, E::i(5)}, {4, E::i(0)}}).end();
    load(b);
    run();
    EXPECT_EQ(field->kept.size(), 5u);
    EXPECT_FALSE(field->isKept(field->recent[0]));
}

TEST_F(GameRecordCommandTest, AddingNeedsARecordWhichCountingMakes)
{
    ScriptAssembler a;
    // This 0x349 comes before field 7 has any record, so it changes nothing. 0x348 with -1 creates
    // no record.
    a.cmd(0x349, {{0, E::i(7)}, {1, E::i(0)}, {2, E::i(8)}, {4, E::i(500)}});
    a.cmd(0x348, {{0, E::i(-1)}});
    a.cmd(0x348, {{0, E::i(7)}});
    a.cmd(0x349, {{0, E::i(7)}, {1, E::i(0)}, {2, E::i(8)}, {4, E::i(500)}});
    a.cmd(0x349, {{0, E::i(7)}, {1, E::i(1)}, {2, E::i(9)}});
    a.cmd(0x346, {{0, E::i(5)}, {4, E::i(0)}});
    a.cmd(0x347, {{0, E::i(5)}, {1, E::i(2)}, {3, E::i(1)}, {4, E::i(0)}});
    a.end();
    load(a);
    run();
    const auto field = records->findFieldRecord(7);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->playCount, 1);
    ASSERT_EQ(field->recent.size(), 2u);
    // The 0x349 without a time stores 359999; the one with time 500 stores 500. Only the exit 0
    // record to field 8 is checked.
    EXPECT_EQ(field->recent[0]->playTime, 359999);
    EXPECT_EQ(field->recent[1]->playTime, 500);
    EXPECT_EQ(field->clearCount, 1);
    ASSERT_TRUE(field->findExitRecord(0));
    EXPECT_EQ(field->findExitRecord(0)->destinationField, 8);
    EXPECT_EQ(records->getFieldRecords().size(), 2u) << "field -1 counts nothing";

    const auto five = records->findFieldRecord(5);
    // 0x346 and 0x347 each remove one entry from field 5: the newest play of 6000 leaves the
    // recent list, and exit 2's history drops to two.
    EXPECT_EQ(five->recent.size(), 2u);
    EXPECT_EQ(five->recent[0]->playTime, 8000);
    EXPECT_EQ(five->findExitRecord(2)->history.size(), 2u);
}

} // namespace
