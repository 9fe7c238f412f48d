// Commands 176 and 177 with the scenario's record of disabled names, and
// command 184 reading user settings into variables.
#include "player/UserCmdCmdExecutor.h"
#include "player/UserSettingCmdExecutor.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/DecoderRig.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

using namespace testsupport;
using E = Expr;

namespace {

// Counts its runs; with finishAtOnce it calls finish(true) inside execute, so it has stopped
// running before execute returns, otherwise it runs until the test finishes it.
class TestCmd : public qel::UserCmd {
public:
    TestCmd(const char* name, bool finishAtOnce) : name_(name), finishAtOnce_(finishAtOnce) {}
    const char* getName() const override { return name_; }
    void execute() override
    {
        ++executions;
        if (finishAtOnce_)
            finish(true);
    }
    int executions = 0;

private:
    const char* name_;
    bool finishAtOnce_;
};

// Eight integer and eight flag variables, enough for every slot the scripts below write.
ZetBuilder scenario(const ScriptAssembler& code)
{
    ZetBuilder b;
    b.intGroup("i", 8);
    b.flagGroup("f", 8);
    b.code(code);
    return b;
}

std::string bytesOf(const nuvo::io::ByteArrayOutputStream& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Builds the executor's saved form: a uint32 count, then each name as a uint32 length and its
// bytes, in host byte order. The count is passed apart from the names so it can disagree with
// them, e.g. record({"A"}, 2) promises a second name that never comes.
std::string record(std::initializer_list<std::string> names, uint32_t count)
{
    std::string s(reinterpret_cast<const char*>(&count), 4);
    for (const std::string& n : names) {
        uint32_t len = static_cast<uint32_t>(n.size());
        s += std::string(reinterpret_cast<const char*>(&len), 4) + n;
    }
    return s;
}

// Any exception from loadContext passes straight out, which BadRecords relies on.
bool load(qel::UserCmdCmdExecutor& e, const std::string& bytes)
{
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return e.loadContext(in);
}

// Registers Wait, which never finishes by itself, and Quick, which finishes at once, then puts the
// tested executor and a blocker for command 900 on the decoder; every 900 in a script holds the
// run there until next() finishes it.
struct UserCmdMachine {
    explicit UserCmdMachine(const ScriptAssembler& code) : d(scenario(code))
    {
        manager->addCommand(waiting);
        manager->addCommand(quick);
        d.decoder->addExecutor(&executor);
        d.decoder->addExecutor(&blocker);
    }
    void run()
    {
        d.decoder->start(0);
        d.runUntilIdle(1000);
    }
    // Finishing the blocker lets the script run on to its next 900 or to its end.
    void next()
    {
        blocker.finish();
        d.runUntilIdle(1000);
    }

    DecoderRig d;
    boost::shared_ptr<qel::UserCmdManager> manager = boost::make_shared<qel::UserCmdManager>();
    boost::shared_ptr<TestCmd> waiting = boost::make_shared<TestCmd>("Wait", false);
    boost::shared_ptr<TestCmd> quick = boost::make_shared<TestCmd>("Quick", true);
    qel::UserCmdCmdExecutor executor {manager};
    StubExecutor blocker {{900}, true};
};

} // namespace

// The first block starts Wait and reaches the 900 without waiting for Wait to finish. In the
// second, Wait is still running, and the unknown and empty names start nothing. Only after Wait
// finishes does the third block start it again.
TEST(UserCmdCommands, StartDoesNotWaitForTheCommand)
{
    ScriptAssembler a;
    a.cmd(176, {{0, E::str("Wait")}, {5, E::i(1)}}).cmd(900);
    a.cmd(176, {{0, E::str("Wait")}}).cmd(176, {{0, E::str("Missing")}}).cmd(176, {{0, E::str("")}}).cmd(900);
    a.cmd(176, {{0, E::str("Wait")}}).end();
    UserCmdMachine m(a);
    m.run();
    ASSERT_TRUE(m.blocker.running());
    EXPECT_EQ(m.waiting->executions, 1);
    EXPECT_TRUE(m.waiting->isRunning());
    m.next(); // a running command is not started again
    EXPECT_EQ(m.waiting->executions, 1);
    m.waiting->finish(true);
    m.next();
    EXPECT_EQ(m.waiting->executions, 2);
}

// Block one disables Quick twice through tag 1 = 0 and block two enables it through tag 1 = 1.
// Block three gives only one of tags 0 and 1, or an empty name, and none of these disables
// anything. Block four disables a name with no command; tag 3 there is ignored.
TEST(UserCmdCommands, DisablesDoNotStackAndOnlyTagZeroChangesNothing)
{
    ScriptAssembler a;
    a.cmd(177, {{0, E::str("Quick")}, {1, E::i(0)}}).cmd(177, {{0, E::str("Quick")}, {1, E::i(0)}}).cmd(900);
    a.cmd(177, {{0, E::str("Quick")}, {1, E::i(1)}}).cmd(900);
    a.cmd(177, {{0, E::str("Quick")}}).cmd(177, {{1, E::i(0)}}).cmd(177, {{0, E::str("")}, {1, E::i(0)}}).cmd(900);
    a.cmd(177, {{0, E::str("Nobody")}, {3, E::i(7)}, {1, E::i(0)}}).end();
    UserCmdMachine m(a);
    m.run();
    // Two disables from the same executor count as one.
    EXPECT_EQ(m.quick->getDisableCount(), 1);
    EXPECT_FALSE(m.manager->execute("Quick"));
    m.next();
    EXPECT_TRUE(m.quick->isEnabled());
    EXPECT_TRUE(m.executor.getDisabledNames().empty());
    m.next();
    EXPECT_EQ(m.quick->getDisableCount(), 0);
    EXPECT_TRUE(m.executor.getDisabledNames().empty());
    m.next();
    // A name without a command is recorded, so that a later enable finds it.
    ASSERT_EQ(m.executor.getDisabledNames().count("Nobody"), 1u);
    EXPECT_EQ(m.executor.getDisabledNames().at("Nobody"), nullptr);
}

// The answer is true only when the executor's own disable of the command changes: an empty name,
// enabling what it never disabled, and a second disable all give false.
TEST(UserCmdCommands, SetEnabledAnswers)
{
    auto manager = boost::make_shared<qel::UserCmdManager>();
    auto cmd = boost::make_shared<TestCmd>("A", true);
    manager->addCommand(cmd);
    qel::UserCmdCmdExecutor e(manager);
    EXPECT_FALSE(e.setUserCmdEnabled("", false));
    EXPECT_FALSE(e.setUserCmdEnabled("A", true));
    EXPECT_TRUE(e.setUserCmdEnabled("A", false));
    EXPECT_FALSE(e.setUserCmdEnabled("A", false));
    cmd->disable(); // another owner
    // The executor drops only its own disable, so the command stays disabled until the other owner
    // enables it too.
    EXPECT_TRUE(e.setUserCmdEnabled("A", true));
    EXPECT_FALSE(cmd->isEnabled());
    cmd->enable();
    EXPECT_TRUE(cmd->isEnabled());
}

TEST(UserCmdCommands, RecordRoundTripsAndLoadReplacesTheScenarioDisables)
{
    auto manager = boost::make_shared<qel::UserCmdManager>();
    auto a = boost::make_shared<TestCmd>("A", true);
    auto b = boost::make_shared<TestCmd>("B", true);
    manager->addCommand(a);
    manager->addCommand(b);
    qel::UserCmdCmdExecutor e(manager);
    e.setUserCmdEnabled("Nobody", false);
    e.setUserCmdEnabled("A", false);
    nuvo::io::ByteArrayOutputStream out;
    e.saveContext(out);
    // Names are written in the order of the disabled-names map's keys, so A comes before Nobody
    // although it was disabled after.
    EXPECT_EQ(bytesOf(out), record({"A", "Nobody"}, 2));

    // The decoder resets every holder before loading.
    e.resetContext();
    EXPECT_TRUE(a->isEnabled());
    // B is disabled and then dropped by the reset, so after loading only the recorded names are
    // disabled.
    e.setUserCmdEnabled("B", false);
    e.resetContext();
    ASSERT_TRUE(load(e, bytesOf(out)));
    EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(e.getDisabledNames().size(), 2u);
    EXPECT_EQ(e.getDisabledNames().at("Nobody"), nullptr);

    // A record of no names re-enables what the scenario had disabled.
    e.resetContext();
    ASSERT_TRUE(load(e, record({}, 0)));
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(e.getDisabledNames().empty());
}

// A count of 10001, a repeated name and an empty name are refused with false; a record that is cut
// short or has a 257-byte name throws IOFormatException. 256 bytes is still accepted. Each case
// starts from a reset so no earlier partial load affects the next.
TEST(UserCmdCommands, BadRecords)
{
    auto manager = boost::make_shared<qel::UserCmdManager>();
    qel::UserCmdCmdExecutor e(manager);
    EXPECT_FALSE(load(e, record({}, 10001)));
    e.resetContext();
    EXPECT_FALSE(load(e, record({"A", "A"}, 2)));
    e.resetContext();
    EXPECT_FALSE(load(e, record({""}, 1)));
    e.resetContext();
    EXPECT_TRUE(load(e, record({std::string(256, 'n')}, 1)));
    e.resetContext();
    EXPECT_THROW(load(e, record({std::string(257, 'n')}, 1)), nuvo::io::IOFormatException);
    e.resetContext();
    EXPECT_THROW(load(e, record({"A"}, 2)), nuvo::io::IOFormatException);
    e.resetContext();
    // Two bytes cannot hold the four-byte count.
    EXPECT_THROW(load(e, std::string("\1\0", 2)), nuvo::io::IOFormatException);
    e.resetContext();
    // The count says one name and the length says 5 bytes, but only two follow.
    EXPECT_THROW(load(e, record({}, 1) + std::string("\5\0\0\0ab", 6)), nuvo::io::IOFormatException);
}

namespace {

// Three choices with value 2 at the start; key is a field so a second instance can appear under
// the name Gone.
class Choice : public qel::SettingItemChoice {
public:
    Choice() : SettingItemChoice("Effect", "", {"Off", "Some", "All"}) {}
    std::string getKey() const override { return key; }
    int32_t getValue() const override { return value; }
    void setValue(int32_t v) override { value = v; }
    int32_t value = 2;
    std::string key = "Effect";
};

// A string item with no integer value, which makes the command use the missing-value tag for its
// integer slot.
class Text : public qel::SettingItemString {
public:
    Text() : SettingItemString("Name", "") {}
    int32_t getKind() const override { return kString; }
    std::string getString() const override { return "x"; }
    void setString(const std::string&) override {}
};

} // namespace

TEST(UserSettingCommand, CopiesExistenceAndValue)
{
    ScriptAssembler a;
    // Tags: key, flag slot, int slot, value when missing.
    a.cmd(184, {{0, E::str("Effect")}, {1, E::i(0)}, {2, E::i(0)}, {3, E::i(-5)}, {7, E::i(1)}});
    a.cmd(184, {{0, E::str("Name")}, {1, E::i(1)}, {2, E::i(1)}, {3, E::i(-5)}});
    // Without tag 3 a missing key writes 0 into its integer slot.
    a.cmd(184, {{0, E::str("Missing")}, {1, E::i(2)}, {2, E::i(2)}});
    // No slot tags: the command writes nothing.
    a.cmd(184, {{0, E::str("Effect")}});
    a.cmd(184, {{0, E::str("")}, {1, E::i(4)}, {2, E::i(4)}});
    // Tag 3 appears twice and the last, 9, is the one used.
    a.cmd(184, {{0, E::str("Missing")}, {2, E::i(6)}, {3, E::i(1)}, {3, E::i(9)}});
    a.cmd(184, {{0, E::str("Gone")}, {1, E::i(7)}, {2, E::i(7)}});
    // A failing expression ends the reading of its block; it stands last.
    a.cmd(184, {{0, E::str("Missing")}, {1, E::i(5)}, {2, E::i(5)}, {3, E().op(Op::Fail8A)}});
    a.end();
    using testsupport::OptionValue;
    // The forced status marks Gone as not changeable, and the command then treats it as missing.
    DecoderRig d(scenario(a).options(OptionValue::map(
        {{"SettingItemForcedStatus",
          OptionValue::map({{"Gone", OptionValue::map({{"Changeable", OptionValue::integer(0)}})}})}})));
    auto settings = boost::make_shared<qel::UserSettingManager>();
    settings->addItem(boost::make_shared<Choice>());
    settings->addItem(boost::make_shared<Text>());
    auto gone = boost::make_shared<Choice>();
    gone->key = "Gone";
    settings->addItem(gone);
    // The forced status is in the scenario's options when the items are loaded from it.
    settings->loadFromRegistry(d.zet);
    qel::UserSettingCmdExecutor executor(settings, d.variables.get());
    d.decoder->addExecutor(&executor);
    auto& v = *d.variables;
    // Every int starts at 77 and every flag true except flag 2, so a slot the command skips keeps
    // a visible mark.
    for (uint32_t s = 0; s < 8; ++s) {
        v.setInt(s, 77);
        v.setFlag(s, s != 2);
    }
    d.decoder->start(0);
    d.runUntilIdle(1000);
    EXPECT_TRUE(v.getFlag(0));
    EXPECT_EQ(v.getInt(0), 2);
    EXPECT_TRUE(v.getFlag(1));
    EXPECT_EQ(v.getInt(1), -5); // a string item has no integer value
    EXPECT_FALSE(v.getFlag(2));
    EXPECT_EQ(v.getInt(2), 0);
    EXPECT_TRUE(v.getFlag(4)); // an empty key writes nothing
    EXPECT_EQ(v.getInt(4), 77);
    EXPECT_EQ(v.getInt(5), 0); // a failing expression counts as 0
    EXPECT_EQ(v.getInt(6), 9); // the last of a repeated tag
    EXPECT_EQ(v.getInt(3), 77);
    EXPECT_FALSE(v.getFlag(7)); // removed by the forced status
    EXPECT_EQ(v.getInt(7), 0);
}
