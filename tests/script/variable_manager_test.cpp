// Variables: static arrays, auto frames, references and their records.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/VariableManager.h"
#include "tests/support/ScriptRig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace testsupport;
using nuvo::io::ByteArrayOutputStream;
using nuvo::io::IOFormatException;
using nuvo::io::MemoryInputStream;
using qel::VariableManager;
using qel::VariableRef;

namespace {

// These are the exact report texts the manager sends; ReportCapture collects them, so the checks
// compare whole messages.
const char kLeaveEmpty[] = "Auto variable stack is empty. Failed to leave frame.\nPlease check the scenario files.\n"
                           "The scenario file may have lost saved game data compatibility.";
const char kLeaveInconsistent[] = "Auto variable stack has lost consistency. Failed to leave frame.\n"
                                  "Please check the scenario files.\n"
                                  "The scenario file may have lost saved game data compatibility.";
const char kAccessEmpty[] = "Auto variable stack is empty. Failed to access to the auto variable.\n"
                            "Please check the scenario files.\n"
                            "The scenario file may have lost saved game data compatibility.";
const char kOutOfRange[] = "Auto variable reference out of range.\nPlease check the scenario files.\n"
                           "The scenario file may have lost saved game data compatibility.";

// A slot with this top bit set addresses the current auto frame, with the low bits as the index
// inside it; without the bit the slot is static.
constexpr uint32_t A = 0x80000000u;

// Static layout from the builder: ints gi 0-2, si 3-4 and the unnamed group 5-6; flags gf 0-8 and
// sf 9; strings gs 0-1 and ss 2. Groups built with true are saved by the system serializer and the
// rest by the game serializer.
struct Scenario {
    ZetBuilder b;
    uint32_t gameInts, sysInts, gameFlags, sysFlags, gameStrings, sysStrings;
    FrameInfo frame, other;
    Scenario()
    {
        gameInts = b.intGroup("gi", 3);
        sysInts = b.intGroup("si", 2, true);
        b.intGroup("", 2); // unnamed: never saved
        gameFlags = b.flagGroup("gf", 9);
        sysFlags = b.flagGroup("sf", 1, true);
        gameStrings = b.stringGroup("gs", 2);
        sysStrings = b.stringGroup("ss", 1, true);
        // Frame F holds an int pair n and a string pair t, and frame G a single int x; frame.slots
        // gives their auto slots.
        frame = b.frame("F", {{"n", 0, 2}, {"t", 1, 2}});
        other = b.frame("G", {{"x", 0, 1}});
    }
};

std::string bytesOf(const ByteArrayOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

template <class Holder>
std::string saved(Holder& h)
{
    ByteArrayOutputStream out;
    h.saveContext(out);
    return bytesOf(out);
}

// Loads from a memory stream and, when asked, reports the bytes left unread, so the checks can
// confirm that a record is consumed exactly.
template <class Holder>
bool loaded(Holder& h, const std::string& record, size_t* left = nullptr)
{
    MemoryInputStream in(record.data(), record.size());
    bool ok = h.loadContext(in);
    if (left)
        *left = in.remaining();
    return ok;
}

} // namespace

TEST(VariableManager, StaticSlotsAndBounds)
{
    Scenario s;
    ScriptRig rig(s.b);
    VariableManager& v = *rig.variables;
    ReportCapture reports;
    v.setInt(0, 5);
    v.setInt(6, 6);
    // Writes outside every group are ignored, and reads outside return 0, false or no storage, all
    // without a report.
    v.setInt(7, 7); // past the array
    EXPECT_EQ(v.getInt(0), 5);
    EXPECT_EQ(v.getInt(6), 6);
    EXPECT_EQ(v.getInt(7), 0);
    v.setFlag(8, true);
    EXPECT_TRUE(v.getFlag(8));
    EXPECT_FALSE(v.getFlag(10));
    v.setString(2, "p");
    EXPECT_EQ(v.getString(2), "p");
    // There is no storage for slot 3, since the strings end at slot 2.
    EXPECT_EQ(v.getStringStorage(3), nullptr);
    *v.getStringStorage(0) = "in place";
    EXPECT_EQ(v.getString(0), "in place");

    // Slot 0xFFFFFFFF names no variable.
    v.setInt(qel::kNoSlot, 1);
    v.setReal(qel::kNoSlot, 2.0);
    EXPECT_EQ(v.getInt(qel::kNoSlot), 0);
    EXPECT_EQ(v.getReal(qel::kNoSlot), 0.0);
    EXPECT_FALSE(v.getFlag(qel::kNoSlot));
    EXPECT_EQ(v.getStringStorage(qel::kNoSlot), nullptr);
    EXPECT_EQ(v.getInt(0), 5);
    EXPECT_TRUE(reports.texts().empty());
}

TEST(VariableManager, RealsUseTwoIntSlots)
{
    Scenario s;
    ScriptRig rig(s.b);
    VariableManager& v = *rig.variables;
    v.setReal(1, 1.5);
    EXPECT_EQ(v.getInt(1), 0);
    // A real takes two ints: 1.5 is the double 0x3FF8000000000000, so slot 1 gets the low word 0
    // and slot 2 the high word 0x3FF80000.
    EXPECT_EQ(uint32_t(v.getInt(2)), 0x3FF80000u);
    EXPECT_EQ(v.getReal(1), 1.5);
}

TEST(VariableManager, ReloadKeepsValues)
{
    TempDir dir;
    ZetBuilder small;
    small.intGroup("a", 2);
    small.stringGroup("s", 1);
    ZetBuilder big;
    big.intGroup("a", 2);
    big.intGroup("b", 3);
    big.stringGroup("s", 2);
    qel::ZetReader zet;
    ASSERT_TRUE(zet.readFile(small.write(dir, "a.zet").string()));
    VariableManager v(&zet);
    v.setInt(1, 42);
    v.setString(0, "kept");
    // Slot 3 is past the two ints of the first scenario, so this write is dropped.
    v.setInt(3, 1);
    EXPECT_EQ(v.getInt(3), 0);
    // Opening a larger scenario keeps the values already held and grows the arrays, here to five
    // ints.
    ASSERT_TRUE(zet.open(big.write(dir, "b.zet").string()));
    EXPECT_EQ(v.getInt(1), 42);
    EXPECT_EQ(v.getString(0), "kept");
    v.setInt(4, 9);
    EXPECT_EQ(v.getInt(4), 9);
    EXPECT_EQ(v.getStaticVariables().ints.size(), 5u);
}

TEST(AutoVariableManager, FrameIds)
{
    Scenario s;
    ScriptRig rig(s.b);
    auto& autos = rig.variables->getAutoVariables();
    // Ids start at 1 and rise with each frame; a reset empties the stack and leaves no current id,
    // which reads as 0.
    autos.enterFrame(0, 4);
    EXPECT_EQ(autos.getCurrentFrameId(), 1u);
    autos.enterFrame(0, 4);
    EXPECT_EQ(autos.getCurrentFrameId(), 2u);
    autos.resetContext();
    EXPECT_EQ(autos.getFrameCount(), 0u);
    EXPECT_EQ(autos.getCurrentFrameId(), 0u);
    // The counter wraps past UINT64_MAX to 1, so 0 is skipped; findFrame returns whether the id is
    // on the stack and its index from the bottom.
    autos.setNextFrameId(UINT64_MAX);
    autos.enterFrame(0, 1);
    EXPECT_EQ(autos.getCurrentFrameId(), UINT64_MAX);
    autos.enterFrame(0, 1);
    EXPECT_EQ(autos.getCurrentFrameId(), 1u);
    EXPECT_EQ(autos.findFrame(UINT64_MAX), std::make_pair(true, 0));
    EXPECT_EQ(autos.findFrame(5).first, false);
}

TEST(AutoVariableManager, ReportsAndStackRules)
{
    Scenario s;
    ScriptRig rig(s.b);
    VariableManager& v = *rig.variables;
    auto& autos = v.getAutoVariables();
    ReportCapture reports;

    // On an empty stack each access to an auto slot reports once, so the get and the set give two
    // reports.
    EXPECT_EQ(v.getInt(A), 0);
    v.setInt(A, 1);
    EXPECT_EQ(reports.texts(), (std::vector<std::string>{kAccessEmpty, kAccessEmpty}));
    reports.clear();
    autos.leaveFrame(0);
    EXPECT_EQ(reports.texts(), std::vector<std::string>{kLeaveEmpty});
    reports.clear();

    // Leaving with a definition other than the top frame's reports the mismatch and keeps the
    // frame.
    autos.enterFrame(0, 2);
    autos.leaveFrame(1);
    EXPECT_EQ(reports.texts(), std::vector<std::string>{kLeaveInconsistent});
    EXPECT_EQ(autos.getFrameCount(), 1u);
    reports.clear();

    // The frame has two slots, so index 2 is out of range: it is reported and read as 0.
    EXPECT_EQ(v.getInt(A | 2), 0);
    EXPECT_EQ(reports.texts(), std::vector<std::string>{kOutOfRange});
    reports.clear();

    // Stack not empty but no frame current: silent.
    autos.selectFrame(12345);
    v.setInt(A, 3);
    EXPECT_EQ(v.getInt(A), 0);
    EXPECT_EQ(v.getString(A), "");
    EXPECT_TRUE(reports.texts().empty());
    autos.selectTop();

    autos.leaveFrame(0);
    EXPECT_EQ(autos.getFrameCount(), 0u);
    EXPECT_TRUE(reports.texts().empty());
}

TEST(AutoVariableManager, SlotKinds)
{
    Scenario s;
    ScriptRig rig(s.b);
    VariableManager& v = *rig.variables;
    auto& autos = v.getAutoVariables();
    autos.enterFrame(0, 4);
    // Auto slots carry their own kind: a flag is stored as int 1 or 0, a nonzero int reads as a
    // true flag, and an int slot has no string storage.
    v.setFlag(A, true);
    EXPECT_EQ(v.getInt(A), 1);
    v.setFlag(A, false);
    EXPECT_EQ(v.getInt(A), 0);
    v.setInt(A | 1, 7);
    EXPECT_TRUE(v.getFlag(A | 1));
    EXPECT_EQ(v.getString(A | 1), "");
    EXPECT_EQ(v.getStringStorage(A | 1), nullptr);
    // Setting a string turns the slot into a string, which reads as int 0; setting a real turns it
    // back into an int, and the string then reads empty.
    v.setString(A | 2, "s");
    EXPECT_EQ(v.getInt(A | 2), 0);
    EXPECT_EQ(*v.getStringStorage(A | 2), "s");
    v.setReal(A | 2, 1.5); // a string slot becomes an int
    EXPECT_EQ(v.getReal(A | 2), 1.5);
    EXPECT_EQ(v.getString(A | 2), "");
}

TEST(AutoVariableManager, SlotCountsAreBounded)
{
    Scenario s;
    ScriptRig rig(s.b);
    auto& autos = rig.variables->getAutoVariables();
    ReportCapture reports;
    // A negative count gives an empty frame without a report, and more than 2^20 gives an empty
    // frame with one report, while exactly 2^20 is allowed; each call still pushes a frame.
    autos.enterFrame(0, -5);
    EXPECT_EQ(autos.getCurrentFrame()->values.size(), 0u);
    EXPECT_TRUE(reports.texts().empty());
    autos.enterFrame(0, (1 << 20) + 1);
    EXPECT_EQ(autos.getCurrentFrame()->values.size(), 0u);
    EXPECT_EQ(reports.texts().size(), 1u);
    autos.enterFrame(0, 1 << 20);
    EXPECT_EQ(autos.getCurrentFrame()->values.size(), size_t(1) << 20);
    EXPECT_EQ(autos.getFrameCount(), 3u);
}

TEST(VariableManager, SetIntByRefUsesTheRefsFrame)
{
    Scenario s;
    ScriptRig rig(s.b);
    VariableManager& v = *rig.variables;
    auto& autos = v.getAutoVariables();
    autos.enterFrame(0, 2);
    const uint64_t bottom = autos.getCurrentFrameId();
    autos.enterFrame(0, 2);
    const uint64_t top = autos.getCurrentFrameId();
    // A reference carrying the bottom frame's id writes into that frame, and the top frame stays
    // current.
    v.setIntByRef(VariableRef{VariableRef::Int, A | 1, bottom}, 5);
    EXPECT_EQ(v.getInt(A | 1), 0);
    EXPECT_EQ(autos.getCurrentFrameId(), top);
    autos.selectFrame(bottom);
    EXPECT_EQ(v.getInt(A | 1), 5);
    // With no frame current, a write through a reference leaves none current afterwards.
    autos.selectFrame(777); // none current: stays none afterwards
    v.setIntByRef(VariableRef{VariableRef::Int, A, top}, 8);
    EXPECT_EQ(autos.getCurrentFrameId(), 0u);
    // Frame id 0 marks a static slot; the default reference writes nothing.
    v.setIntByRef(VariableRef{VariableRef::Int, 1, 0}, 3);
    EXPECT_EQ(v.getInt(1), 3);
    v.setIntByRef(VariableRef{}, 4);
    EXPECT_EQ(v.getInt(0), 0);
}

TEST(StaticVariableSerializer, RecordsSplitByPersistence)
{
    Scenario s;
    ScriptRig rig(s.b);
    VariableManager& v = *rig.variables;
    const std::string longText(5000, 'L');
    // The unnamed group belongs to neither record, and the game reset clears it along with the
    // game groups.
    v.setInt(s.gameInts + 2, -7);
    v.setInt(s.sysInts + 1, 9);
    v.setInt(5, 55); // unnamed group
    v.setFlag(s.gameFlags + 8, true);
    v.setFlag(s.sysFlags, true);
    // A 5000-character string checks that long strings round trip.
    v.setString(s.gameStrings + 1, longText);
    v.setString(s.sysStrings, "sys");
    std::string game = saved(v.getGameSerializer());
    std::string sys = saved(v.getSystemSerializer());

    EXPECT_TRUE(v.getGameSerializer().resetContext());
    EXPECT_EQ(v.getInt(s.gameInts + 2), 0);
    EXPECT_EQ(v.getInt(s.sysInts + 1), 9);
    EXPECT_EQ(v.getInt(5), 0);
    EXPECT_TRUE(v.getSystemSerializer().resetContext());
    EXPECT_EQ(v.getInt(s.sysInts + 1), 0);
    EXPECT_EQ(v.getString(s.sysStrings), "");

    size_t left = 1;
    ASSERT_TRUE(loaded(v.getGameSerializer(), game, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(v.getInt(s.gameInts + 2), -7);
    EXPECT_TRUE(v.getFlag(s.gameFlags + 8));
    EXPECT_EQ(v.getString(s.gameStrings + 1), longText);
    // Loading the game record leaves the system variables as the reset left them.
    EXPECT_EQ(v.getInt(s.sysInts + 1), 0);
    ASSERT_TRUE(loaded(v.getSystemSerializer(), sys, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(v.getInt(s.sysInts + 1), 9);
    EXPECT_TRUE(v.getFlag(s.sysFlags));
    EXPECT_EQ(v.getString(s.sysStrings), "sys");
    EXPECT_EQ(v.getInt(5), 0);

    // Every shorter prefix throws; a record with different first four bytes returns false instead.
    for (size_t cut = 0; cut < game.size(); ++cut)
        EXPECT_THROW(loaded(v.getGameSerializer(), game.substr(0, cut)), IOFormatException) << cut;
    EXPECT_FALSE(loaded(v.getGameSerializer(), "Varz" + game.substr(4)));
}

TEST(StaticVariableSerializer, ChangedGroupsAreSkipped)
{
    ZetBuilder before;
    // Groups are matched by name and size, not by position: kept moves to slots 3-4 and takes its
    // values; resized changed its size and renamed is gone, so neither is loaded, yet the record
    // is still read to its end.
    before.intGroup("kept", 2);
    before.intGroup("renamed", 1);
    before.intGroup("resized", 2);
    before.stringGroup("strs", 1);
    ScriptRig old(before);
    old.variables->setInt(0, 1);
    old.variables->setInt(1, 2);
    old.variables->setInt(2, 3);
    old.variables->setInt(3, 4);
    old.variables->setString(0, "x");
    std::string record = saved(old.variables->getGameSerializer());

    ZetBuilder after;
    after.intGroup("resized", 3);
    after.intGroup("kept", 2);
    after.intGroup("other", 1);
    after.stringGroup("strs", 1);
    ScriptRig now(after);
    size_t left = 1;
    ASSERT_TRUE(loaded(now.variables->getGameSerializer(), record, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(now.variables->getInt(3), 1);
    EXPECT_EQ(now.variables->getInt(4), 2);
    EXPECT_EQ(now.variables->getInt(0), 0);
    EXPECT_EQ(now.variables->getInt(5), 0);
    EXPECT_EQ(now.variables->getString(0), "x");
}

TEST(AutoVariableManager, RecordRoundTrips)
{
    Scenario s;
    ScriptRig rig(s.b);
    VariableManager& v = *rig.variables;
    auto& autos = v.getAutoVariables();
    autos.enterFrame(s.frame.index, int32_t(s.frame.slotCount));
    v.setInt(s.frame.slots[0] + 1, 12);
    v.setString(s.frame.slots[1], "t0");
    // An int written into a string slot saves as an empty string.
    v.setInt(s.frame.slots[1] + 1, 5); // an int in a string variable saves as empty
    // A frame with no definition keeps its id but loads with no values.
    autos.enterFrame(-1, 3);           // no definition
    autos.enterFrame(s.other.index, 1);
    v.setInt(s.other.slots[0], -4);
    const std::string record = saved(autos);

    autos.resetContext();
    size_t left = 1;
    ASSERT_TRUE(loaded(autos, record, &left));
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(autos.getFrameCount(), 3u);
    EXPECT_EQ(autos.getFrame(0).id, 1u);
    EXPECT_EQ(autos.getFrame(1).definition, -1);
    EXPECT_EQ(autos.getFrame(1).values.size(), 0u);
    EXPECT_EQ(autos.getFrame(1).id, 2u);
    // Ids 1, 2 and 3 come back, with the next id 4 and the top frame current; saving again gives
    // the same bytes.
    EXPECT_EQ(autos.getNextFrameId(), 4u);
    EXPECT_EQ(autos.getCurrentFrameId(), 3u);
    EXPECT_EQ(v.getInt(s.other.slots[0]), -4);
    autos.selectFrame(1);
    EXPECT_EQ(v.getInt(s.frame.slots[0] + 1), 12);
    EXPECT_EQ(v.getString(s.frame.slots[1]), "t0");
    EXPECT_EQ(v.getString(s.frame.slots[1] + 1), "");
    EXPECT_EQ(saved(autos), record);

    for (size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_THROW(loaded(autos, record.substr(0, cut)), IOFormatException) << cut;
}

TEST(AutoVariableManager, RecordAgainstAnotherScenario)
{
    Scenario s;
    ScriptRig rig(s.b);
    auto& autos = rig.variables->getAutoVariables();
    autos.enterFrame(s.other.index, 1);
    const std::string record = saved(autos);

    // A frame record fails to load, returning false, when its definition was renamed, retyped or
    // resized in the other scenario.
    ZetBuilder renamed;
    renamed.frame("F", {{"n", 0, 2}, {"t", 1, 2}});
    renamed.frame("H", {{"x", 0, 1}});
    ScriptRig other(renamed);
    EXPECT_FALSE(loaded(other.variables->getAutoVariables(), record));

    ZetBuilder retyped;
    retyped.frame("G", {{"x", 1, 1}});
    ScriptRig third(retyped);
    EXPECT_FALSE(loaded(third.variables->getAutoVariables(), record));

    ZetBuilder resized;
    resized.frame("G", {{"x", 0, 2}});
    ScriptRig fourth(resized);
    EXPECT_FALSE(loaded(fourth.variables->getAutoVariables(), record));

    // Putting 2 into the 32-bit field that follows the first four bytes makes the load return
    // false.
    EXPECT_FALSE(loaded(autos, "VarA" + std::string("\2\0\0\0", 4) + record.substr(8)));
}

TEST(VariableManager, ReferencesRoundTrip)
{
    Scenario s;
    ScriptRig rig(s.b);
    VariableManager& v = *rig.variables;
    auto& autos = v.getAutoVariables();
    autos.enterFrame(s.frame.index, int32_t(s.frame.slotCount));
    const uint64_t id = autos.getCurrentFrameId();
    const VariableRef none{};
    // Each case pairs the reference to write with the one expected back: static references read
    // back with frame 0, an auto reference keeps its frame id, and a reference that cannot be
    // resolved reads back as the default none.
    const struct {
        VariableRef ref;
        VariableRef expected;
    } cases[] = {
        {{VariableRef::Int, s.sysInts + 1, 0}, {VariableRef::Int, s.sysInts + 1, 0}},
        {{VariableRef::Flag, s.gameFlags + 8, 0}, {VariableRef::Flag, s.gameFlags + 8, 0}},
        {{VariableRef::String, s.sysStrings, 99}, {VariableRef::String, s.sysStrings, 0}},
        {{VariableRef::Int, s.frame.slots[1] + 1, id}, {VariableRef::Int, s.frame.slots[1] + 1, id}},
        {{VariableRef::Int, 50, 0}, none},                     // outside every group
        {{VariableRef::Int, A | 9, id}, none},                 // no definition holds it
        {{VariableRef::Int, s.frame.slots[0], id + 5}, none},  // frame not on the stack
        {{VariableRef::None, 3, 0}, none},
        {{7, 3, 0}, none},
    };
    for (const auto& c : cases) {
        ByteArrayOutputStream out;
        v.writeVariableRef(out, c.ref);
        std::string bytes = bytesOf(out);
        MemoryInputStream in(bytes.data(), bytes.size());
        EXPECT_EQ(v.readVariableRef(in), c.expected) << c.ref.kind << " " << c.ref.slot;
        EXPECT_EQ(in.remaining(), 0u);
        // Every prefix of a written reference throws, even for references that read back as none.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            MemoryInputStream part(bytes.data(), cut);
            EXPECT_THROW(v.readVariableRef(part), IOFormatException);
        }
    }
}
