// Game events: what a handler takes, the saved records of handlers and
// pending events, and events of a real stage dispatched to scenario code.
#include "game/objects/TypeIds.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/game/game_script_rig.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using namespace gamescript;
using ro2::Ro2GameEvent;
using ro2::Ro2GameEventHandler;
using ro2::Ro2GameEventSource;
using E = Expr;

// Minimal field token whose instance id and type id are fixed at construction, so each case can
// choose exactly which ids and types a handler's filter sees on the event's subject and other
// token.
class Token : public lumo::BasicToken {
public:
    Token(const nuvo::util::Guid& instance, const nuvo::util::Guid& type) : BasicToken(1.0f), type_(type)
    {
        setInstanceId(instance);
    }
    // Filters with an other-type constraint compare against this stored id, so the subject built
    // with the player token type and the other built with kTypeX let the table tell "type of the
    // other" apart from "type of the subject".
    const nuvo::util::Guid& getTypeId() const override { return type_; }

private:
    nuvo::util::Guid type_;
};

const nuvo::util::Guid kA("{11111111-2222-3333-4444-555566667777}");
// Bytes 8-11 and 12-15 of A swapped: the same hash, another id.
const nuvo::util::Guid kSwapped("{11111111-2222-3333-6666-777744445555}");
const nuvo::util::Guid kB("{AAAAAAAA-0000-0000-0000-000000000001}");
const nuvo::util::Guid kTypeX("{7E570000-0000-4000-8000-0000000000F1}");

// One row of the acceptance table: the handler's filter, whether the event carries an other token,
// the event's kind and value as the unsigned numbers the field event holds, and the result accepts
// must give; name is streamed with a failed expectation.
struct AcceptCase {
    const char* name;
    Ro2GameEventHandler::Filter filter;
    bool withOther;
    uint32_t kind;
    uint32_t value;
    bool accepted;
};

// Every constraint left as nullopt stays absent, so filter(35) checks the kind alone; hold is not
// set here and keeps the Filter's default.
Ro2GameEventHandler::Filter filter(int32_t kind, std::optional<nuvo::util::Guid> subject = std::nullopt,
                                   std::optional<nuvo::util::Guid> other = std::nullopt,
                                   std::optional<nuvo::util::Guid> otherType = std::nullopt,
                                   std::optional<int32_t> value = std::nullopt)
{
    Ro2GameEventHandler::Filter f;
    f.kind = kind;
    f.subjectId = subject;
    f.otherId = other;
    f.otherTypeId = otherType;
    f.value = value;
    return f;
}

TEST(GameEventHandler, TakesTheEventsItsFiltersAllow)
{
    // Precondition of the "folding alike" row: the two ids share a hash, so rejecting kSwapped
    // there shows the handler compares whole ids, not their hashes.
    ASSERT_EQ(kA.hash(), kSwapped.hash());
    const AcceptCase cases[] = {
        {"no filters, its kind", filter(35), true, 35, 9, true},
        {"no filters, its kind, no other", filter(35), false, 35, 9, true},
        {"another kind", filter(35), true, 36, 9, false},
        {"subject id", filter(35, kA), true, 35, 9, true},
        {"subject id folding alike", filter(35, kSwapped), true, 35, 9, false},
        {"other id", filter(35, std::nullopt, kB), true, 35, 9, true},
        {"other id without other", filter(35, std::nullopt, kB), false, 35, 9, false},
        {"other type", filter(35, std::nullopt, std::nullopt, kTypeX), true, 35, 9, true},
        {"other type without other", filter(35, std::nullopt, std::nullopt, kTypeX), false, 35, 9, false},
        {"other type of the subject", filter(35, std::nullopt, std::nullopt, ro2::playerTokenTypeId()), true, 35,
         9, false},
        {"value", filter(35, std::nullopt, std::nullopt, std::nullopt, 9), true, 35, 9, true},
        {"another value", filter(35, std::nullopt, std::nullopt, std::nullopt, 8), true, 35, 9, false},
        {"kind out of range", filter(65), true, 65, 9, false},
        {"null subject id", filter(35, nuvo::util::Guid()), true, 35, 9, false},
        {"negative kind", filter(-5), true, 0xFFFFFFFBu, 9, false},
    };
    // The source gets no scenario reader, and the rest of this test only creates handlers and asks
    // them to accept events.
    auto source = boost::make_shared<Ro2GameEventSource>(nullptr);
    const auto subject = boost::make_shared<Token>(kA, ro2::playerTokenTypeId());
    const auto other = boost::make_shared<Token>(kB, kTypeX);
    // The nameless token has a null instance id, so the next check shows that a filter on the null
    // id matches nothing, not even a subject whose own id is null.
    const auto nameless = boost::make_shared<Token>(nuvo::util::Guid(), kTypeX);
    EXPECT_FALSE(source->createHandler(0, 0, filter(35, nuvo::util::Guid()))
                     ->accepts(Ro2GameEvent(lumo::FieldEvent(35, nameless, nullptr, 0))));
    for (const AcceptCase& c : cases) {
        const auto handler = source->createHandler(0, 0, c.filter);
        // Every case posts the same subject (id kA, player type); only the presence of the other
        // token, the kind and the value vary per row.
        const Ro2GameEvent event(lumo::FieldEvent(c.kind, subject, c.withOther ? other : nullptr, c.value));
        EXPECT_EQ(handler->accepts(event), c.accepted) << c.name;
    }
    // The value 0xFFFFFFFE comes back from getParam(1) as -2, the same 32 bits read as signed;
    // getParam(0) is the kind and getParam(2) reads 0 although an other token is present.
    const Ro2GameEvent event(lumo::FieldEvent(35, subject, other, 0xFFFFFFFEu));
    EXPECT_EQ(event.getParam(0), 35);
    EXPECT_EQ(event.getParam(1), -2);
    EXPECT_EQ(event.getParam(2), 0);
    EXPECT_EQ(event.getTypeName(), "RO2GAME_EVENT");
}

// Records need the scenario reader's code positions.
class GameEventRecordTest : public ::testing::Test {
protected:
    // The builder's tiny code block gives the source a scenario reader, which saveHandler and
    // loadHandler use to write and read a handler's code position.
    void SetUp() override
    {
        testsupport::ZetBuilder builder;
        builder.code(ScriptAssembler().text("abc").end());
        decoder = std::make_unique<testsupport::DecoderRig>(builder);
        source = boost::make_shared<Ro2GameEventSource>(&decoder->zet);
    }
    // Saves the handler to memory and loads it back through the same source; readByte returning -1
    // afterwards shows loadHandler consumed every byte it was given, so a record whose read length
    // differs from its written length fails here.
    qel::ManagedEventHandlerPtr roundTrip(const qel::ManagedEventHandler& handler)
    {
        nuvo::io::ByteArrayOutputStream out;
        source->saveHandler(out, handler);
        nuvo::io::MemoryInputStream in(out.data(), static_cast<uint32_t>(out.size()));
        auto loaded = source->loadHandler(in);
        EXPECT_EQ(in.readByte(), -1) << "the record is read whole";
        return loaded;
    }
    std::unique_ptr<testsupport::DecoderRig> decoder;
    boost::shared_ptr<Ro2GameEventSource> source;
};

TEST_F(GameEventRecordTest, HandlersComeBackWithEachFilterPresentOrAbsent)
{
    // Bits 0 to 3 of mask choose which of the four optional constraints are set and bit 4 sets
    // hold, so the 32 passes cover every present/absent combination of the optionals with hold
    // both off and on.
    for (int mask = 0; mask < 32; ++mask) {
        Ro2GameEventHandler::Filter f;
        f.kind = 37;
        if (mask & 1)
            f.subjectId = kA;
        if (mask & 2)
            f.otherId = kB;
        if (mask & 4)
            f.otherTypeId = kTypeX;
        if (mask & 8)
            f.value = -7;
        f.hold = (mask & 16) != 0;
        // Code position 2 and activation count 3 are checked after loading, next to the filter
        // fields.
        const auto handler = source->createHandler(2, 3, f);
        const auto loaded = boost::dynamic_pointer_cast<Ro2GameEventHandler>(roundTrip(*handler));
        ASSERT_TRUE(loaded) << mask;
        EXPECT_EQ(loaded->getCodePosition(), 2);
        EXPECT_EQ(loaded->getActivationCount(), 3);
        const Ro2GameEventHandler::Filter& g = loaded->getFilter();
        EXPECT_EQ(g.kind, 37);
        EXPECT_EQ(g.subjectId, f.subjectId) << mask;
        EXPECT_EQ(g.otherId, f.otherId) << mask;
        EXPECT_EQ(g.otherTypeId, f.otherTypeId) << mask;
        EXPECT_EQ(g.value, f.value) << mask;
        EXPECT_EQ(g.hold, f.hold) << mask;
    }
}

TEST_F(GameEventRecordTest, AKindOutOfRangeComesBackAsNone)
{
    // Written as another build would: kind 70.
    nuvo::io::ByteArrayOutputStream out;
    // The record is written by hand in the order roundTrip's saveHandler output is read: a code
    // position through the reader, an int32 0, the kind 70, then five zero bytes.
    decoder->zet.writeCodePosition(out, 1);
    nuvo::io::writeInt32(out, 0);
    nuvo::io::writeInt32(out, 70);
    for (int i = 0; i < 5; ++i)
        out.writeByte(0);
    nuvo::io::MemoryInputStream in(out.data(), static_cast<uint32_t>(out.size()));
    const auto loaded = boost::dynamic_pointer_cast<Ro2GameEventHandler>(source->loadHandler(in));
    ASSERT_TRUE(loaded);
    // loadHandler turns the stored kind 70 into -1.
    EXPECT_EQ(loaded->getFilter().kind, -1);
    // 0, 1 and 64 are kinds other handlers take, 70 is the stored one and 0xFFFFFFFF is -1 read as
    // signed, so even an event whose kind equals the none value of -1 is not taken.
    for (uint32_t kind : {0u, 1u, 64u, 70u, 0xFFFFFFFFu})
        EXPECT_FALSE(loaded->accepts(Ro2GameEvent(lumo::FieldEvent(kind, nullptr, nullptr, 0)))) << kind;
}

TEST_F(GameEventRecordTest, APendingEventComesBackWithItsKindOnly)
{
    const auto subject = boost::make_shared<Token>(kA, kTypeX);
    for (uint32_t kind : {35u, 70u}) {
        nuvo::io::ByteArrayOutputStream out;
        source->saveEvent(out, Ro2GameEvent(lumo::FieldEvent(kind, subject, subject, 5)));
        // Four bytes: one 32-bit kind and nothing else.
        EXPECT_EQ(out.size(), 4u);
        nuvo::io::MemoryInputStream in(out.data(), static_cast<uint32_t>(out.size()));
        const auto loaded = boost::dynamic_pointer_cast<Ro2GameEvent>(source->loadEvent(in));
        ASSERT_TRUE(loaded);
        // As with handlers, the out-of-range kind 70 comes back as -1, while 35 is kept.
        EXPECT_EQ(loaded->getParam(0), kind == 35 ? 35 : -1);
        EXPECT_EQ(loaded->getParam(1), 0);
        EXPECT_FALSE(loaded->getFieldEvent().subject);
        EXPECT_FALSE(loaded->getFieldEvent().other);
        if (kind == 35) {
            // A kind-only filter still takes the loaded event, but filters on a subject id or a
            // value now reject it because those fields did not survive the save.
            EXPECT_TRUE(source->createHandler(0, 0, filter(35))->accepts(*loaded));
            EXPECT_FALSE(source->createHandler(0, 0, filter(35, kA))->accepts(*loaded));
            EXPECT_FALSE(source->createHandler(0, 0, filter(35, std::nullopt, std::nullopt, std::nullopt, 5))
                             ->accepts(*loaded));
        }
    }
}

// ---- a real stage ----

// Builds field 5, places the player, prepares and starts play, binds the
// handlers and waits for events (ints 0 and 1 take kind and value).
void stage(ScriptAssembler& a, const std::function<void()>& bind)
{
    a.cmd(0x310, {{0, E::i(5)}}).cmd(0x350).cmd(0x311).cmd(0x312);
    // The handlers are bound after play is started and before the wait command, so the handlers
    // exist when the scenario starts waiting.
    bind();
    a.cmd(435, {{0, E::i(0)}, {0, E::i(1)}});
    a.cmd(432).text("done").end();
}

using GameEventStageTest = GameScriptTest;

TEST_F(GameEventStageTest, AHoldingHandlerHoldsTheFieldBeforeItsCodeRuns)
{
    ScriptAssembler a;
    stage(a, [&] {
        // H carries a subject id argument that names placed object 1, and N differs from it in
        // setting argument 16 to 0; the checks below show that H holds the field and N does not.
        a.cmd(0x320, {{1, E::label("H")}, {3, E::i(40)}, {4, E::str(placedIdText(1))}});
        a.cmd(0x320, {{1, E::label("N")}, {3, E::i(41)}, {16, E::i(0)}});
    });
    a.label("H").text("h").cmd(4);
    a.label("N").text("n").cmd(4);
    load(a);
    run();
    ASSERT_TRUE(events->isWaiting());
    ASSERT_EQ(events->getHandlerCount(), 2u);
    stepToPlay();
    lumo::FieldManager& field = manager->getScene()->getFieldManager();

    // Kind 40 with value 7; the hold is already set after model().step(), while H's text appears
    // only once idle() lets the decoder run, where ints 0 and 1 receive 40 and 7.
    poster()->queue(40, 7, false);
    model().step();
    EXPECT_TRUE(field.hasScriptHold()) << "held as the handler was chosen";
    EXPECT_EQ(text.text, "") << "the code runs in the decoder's step";
    idle();
    EXPECT_EQ(text.text, "h");
    EXPECT_EQ(intVar(0), 40);
    EXPECT_EQ(intVar(1), 7);

    // H's hold is released first, so the hold check that follows N's event shows that N set none.
    manager->releaseField();
    poster()->queue(41, 3, false);
    model().step();
    idle();
    EXPECT_FALSE(field.hasScriptHold());
    EXPECT_EQ(text.text, "hn");
    EXPECT_EQ(intVar(1), 3);
}

// Without the stage's wait command the event manager stays Off, so a posted event is neither
// queued nor allowed to hold the field, even with a handler bound.
TEST_F(GameEventStageTest, WithDispatchingOffNothingIsQueued)
{
    ScriptAssembler a;
    a.cmd(0x310, {{0, E::i(5)}}).cmd(0x350).cmd(0x311).cmd(0x312);
    a.cmd(0x320, {{1, E::label("H")}, {3, E::i(40)}}).end();
    a.label("H").text("h").cmd(4);
    load(a);
    run();
    ASSERT_EQ(events->getState(), qel::EventManager::Off);
    stepToPlay();
    poster()->queue(40, 7, false);
    model().step();
    EXPECT_TRUE(events->isQueueEmpty());
    EXPECT_FALSE(manager->getScene()->getFieldManager().hasScriptHold());
}

TEST_F(GameEventStageTest, AHandlerOfTheEndThatEndsTheGameFreesNoRunningModel)
{
    ScriptAssembler a;
    // H takes kind 1 with argument 2 set to 1; requestEnd below produces the event that wakes it.
    stage(a, [&] { a.cmd(0x320, {{1, E::label("H")}, {3, E::i(1)}, {2, E::i(1)}}); });
    a.label("H").cmd(0x300).text("h").cmd(433).cmd(4);
    load(a);
    run();
    stepToPlay();
    manager->requestEnd(true, std::nullopt);
    // The end event is dispatched during this step, yet the scene must outlive the step; it
    // disappears only once idle() runs H's code.
    model().step();
    ASSERT_TRUE(manager->getScene()) << "the scene stays through the step";
    idle();
    EXPECT_FALSE(manager->getScene());
    // "hdone" shows H's text followed by the main code's text, which resumes after the wait
    // command.
    EXPECT_EQ(text.text, "hdone");
    EXPECT_EQ(records->findFieldRecord(5)->recent.size(), 1u) << "the ended play was recorded";
}

} // namespace

// Writes the corpus of fuzz/game_event_records. Disabled; run as
// RO2_CORPUS_DIR=fuzz/corpus test_game --gtest_also_run_disabled_tests
// --gtest_filter='*WriteGameEventFuzzCorpus*'
TEST(FuzzCorpus, DISABLED_WriteGameEventFuzzCorpus)
{
    const char* root = std::getenv("RO2_CORPUS_DIR");
    ASSERT_NE(root, nullptr);
    // Corpus files go into a game_event_records folder under the directory given in
    // RO2_CORPUS_DIR; the assertion above stops the run when that variable is unset.
    const std::filesystem::path out = std::filesystem::absolute(std::filesystem::path(root) / "game_event_records");
    std::filesystem::create_directories(out);
    // The fuzz target's scenario.
    testsupport::ZetBuilder builder;
    // Eight int variables named "i", so the parameter variable bound below to int slot 1 refers to
    // a variable that exists.
    builder.intGroup("i", 8);
    // A 64-byte code block gives the reader code into which the handlers' code positions are
    // written.
    builder.code(std::string(64, '\x1A'));
    testsupport::DecoderRig rig(builder);
    qel::EventManager manager(&rig.zet, rig.variables.get(), rig.decoder.get());
    auto source = boost::make_shared<Ro2GameEventSource>(&rig.zet);
    // Source and manager are linked both ways, so saveContext writes the source's handler and
    // event records as part of the manager's context.
    source->setEventManager(&manager);
    manager.registerEventType(source);
    auto write = [&](const std::string& name) {
        nuvo::io::ByteArrayOutputStream bytes;
        manager.saveContext(bytes);
        testsupport::writeFile(out / name, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    // Written before anything changes: the context of an Off manager with no handlers and no
    // queued events.
    write("empty.bin");
    // Waiting is set first, since an Off manager queues nothing (see the dispatching-off stage
    // test).
    manager.setState(qel::EventManager::Waiting);
    // This handler sets every constraint and hold, while the second has only a kind and the code
    // position -1, so the corpus holds both full and empty filters; one is added under the
    // explicit id 5, the other under nextHandlerId().
    Ro2GameEventHandler::Filter all = filter(35, kA, kB, kTypeX, -3);
    all.hold = true;
    manager.addHandler(source->createHandler(10, 2, all), 5);
    manager.addHandler(source->createHandler(-1, 0, filter(1)), manager.nextHandlerId());
    const auto subject = boost::make_shared<Token>(kA, kTypeX);
    // One pending event with tokens and one without; both are saved by kind only.
    manager.postEvent(boost::make_shared<Ro2GameEvent>(lumo::FieldEvent(35, subject, subject, 4)));
    manager.postEvent(boost::make_shared<Ro2GameEvent>(lumo::FieldEvent(1, nullptr, nullptr, 0)));
    qel::VariableRef ref;
    ref.kind = qel::VariableRef::Int;
    ref.slot = 1;
    // Binds parameter 0 to int slot 1, so the saved context also carries a parameter binding.
    manager.setParameterVariable(0, ref);
    write("handlers_and_events.bin");
    // Empties the manager's handlers and events before it and the rig go out of scope.
    manager.resetContext();
}
