// Command 336: the string-input window under the built-in style sheet, the
// text stored on closing, the limits, skips, aborts and the running record.
#include "player/InputString.h"

#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "script/ContextManager.h"
#include "tests/player/player_screen_kit.h"
#include "tests/support/DecoderRig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;
using playertest::PlayerScreenTest;
using E = Expr;

namespace {

// String slot that the command stores its text into (parameter 1 of ask()); stored() reads the
// same slot. The script's string group "S" has four entries, so slot 2 lies inside it.
constexpr uint32_t kSlot = 2;

class InputStringTest : public PlayerScreenTest {
protected:
    // Feeds the decoder once more before tearing down. The executor is reset before the machine
    // because it was built with a pointer to the machine's variables and must not outlive them.
    ~InputStringTest() override
    {
        if (machine)
            machine->decoder->feedCommand();
        executor.reset();
        machine.reset();
    }

    // Each call builds a new script, rig and executor. The executor is registered before the
    // blocker, and its window's parent is root. The blocker claims command 900, so once the input
    // ends the decoder stops on it and running() shows that the script went past 336.
    void build(const ScriptAssembler& code)
    {
        ZetBuilder b;
        b.stringGroup("S", 4);
        b.code(code);
        machine = std::make_unique<DecoderRig>(b);
        executor = std::make_unique<qel::InputStringCmdExecutorWui>(machine->variables.get(), &root);
        machine->decoder->addExecutor(executor.get());
        machine->decoder->addExecutor(&blocker);
    }
    void start()
    {
        // Decoding starts at offset 0; settling afterwards lets the first command run, so a window
        // is already open when start() returns.
        ASSERT_TRUE(machine->decoder->start(0));
        settle();
    }
    void settle()
    {
        // The decoder runs first and the UI is pumped second: commands create or destroy windows,
        // and the messages this posts only take effect once they are dispatched.
        machine->runUntilIdle();
        pump();
    }
    void type(uint32_t code)
    {
        // Codes above 0xFF arrive as two-byte characters: 0x82A0 ends up in the text as the bytes
        // 82 A0.
        bool handled = false;
        root.characterTyped(handled, static_cast<int32_t>(code), false);
        pump();
    }
    qel::InputStringWindowWui* window() const { return executor->getWindow(); }
    std::string stored() const { return machine->variables->getString(kSlot); }
    qel::DecoderState state() const { return machine->decoder->getState(); }

    static ScriptAssembler ask(int32_t maxLength = 20)
    {
        ScriptAssembler a;
        // Parameters are 0 the prompt, 1 the target slot, 2 a value the window keeps (getValue()
        // returns 7), 3 the maximum length and 9 set to 1. Command 900 follows, so the script
        // visibly halts after 336.
        a.cmd(336, {{0, E::str("Name?")}, {1, E::i(kSlot)}, {2, E::i(7)}, {3, E::i(maxLength)}, {9, E::i(1)}});
        a.cmd(900).end();
        return a;
    }

    StubExecutor blocker {{900}, true};
    std::unique_ptr<DecoderRig> machine;
    std::unique_ptr<qel::InputStringCmdExecutorWui> executor;
};

// The four bytes of v in host order, used to build the expected running record one field at a
// time.
std::string le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

} // namespace

TEST_F(InputStringTest, WithoutATargetNothingOpensAndTheScriptGoesOn)
{
    ScriptAssembler a;
    // The first 336 has a prompt but no target, and the second has no parameters at all. Neither
    // opens a window, and the decoder runs straight on to 900.
    a.cmd(336, {{0, E::str("Name?")}}).cmd(336).cmd(900).end();
    build(a);
    start();
    EXPECT_TRUE(blocker.running());
    EXPECT_FALSE(executor->isActive());
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(root.getChildCount(), 0u);
}

TEST_F(InputStringTest, TheWindowIsStyledAndFocusesItsEditBox)
{
    build(ask());
    start();
    ASSERT_TRUE(executor->isActive());
    EXPECT_EQ(state(), qel::DecoderState::InCommand);
    EXPECT_EQ(machine->decoder->getCurrentCode(), 336);
    qel::InputStringWindowWui* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getParent(), &root);
    EXPECT_EQ(w->getClassName(), "input-string-window");
    EXPECT_EQ(w->promptLabel->getId(), "prompt");
    EXPECT_EQ(w->promptLabel->text, "Name?");
    EXPECT_EQ(w->body->getId(), "body");
    EXPECT_EQ(w->editBox->getId(), "edit-box");
    EXPECT_EQ(w->okButton->getId(), "ok-button");
    EXPECT_EQ(w->okButton->text, "OK");
    EXPECT_EQ(w->getValue(), 7);
    EXPECT_EQ(w->getMaxLength(), 20);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->editBox->hasFocus());
    // Sized by the style: the edit box is at least its minimum width.
    EXPECT_GE(w->editBox->getRect().width, 240);
    EXPECT_GT(w->getRect().width, 240);
}

TEST_F(InputStringTest, TypedTextIsStoredByOkEnterAndEscape)
{
    enum Closer { Ok, Enter, Escape };
    for (Closer closer : {Ok, Enter, Escape}) {
        SCOPED_TRACE(closer);
        // The blocker is a fixture member shared by every iteration, so its log is cleared;
        // build() replaces only the machine and the executor.
        blocker.log.clear();
        build(ask());
        start();
        ASSERT_NE(window(), nullptr);
        type(0x82A0); // HIRAGANA A
        type(0x8B43); // a kanji
        type('x');
        EXPECT_EQ(window()->getText(), "\x82\xa0\x8b\x43x");
        // Nothing reaches the variable while the window is open; the text is written only when the
        // window is closed.
        EXPECT_TRUE(stored().empty());
        if (closer == Ok)
            clickOn(window()->okButton);
        else
            tap(closer == Enter ? wuitest::kVkReturn : wuitest::kVkEscape);
        settle();
        EXPECT_EQ(stored(), "\x82\xa0\x8b\x43x");
        EXPECT_FALSE(executor->isActive());
        EXPECT_EQ(window(), nullptr);
        EXPECT_EQ(root.getChildCount(), 0u);
        // Closing the window clears the target to -1, which is what isActive() and a later save
        // see.
        EXPECT_EQ(executor->getTarget(), -1);
        EXPECT_TRUE(blocker.running());
        // Finishing command 900 lets the script end, so the next iteration starts from a decoder
        // that is idle.
        blocker.finish();
        settle();
    }
}

TEST_F(InputStringTest, TypingPastTheMaximumLengthIsRefused)
{
    build(ask(3));
    start();
    // The limit counts characters, not bytes. With a maximum of 3, 'a', 0x82A0 and 'b' fill it (4
    // bytes). Both 'c' and 0x82A2 are then refused.
    for (uint32_t c : {uint32_t('a'), 0x82A0u, uint32_t('b'), uint32_t('c'), 0x82A2u})
        type(c);
    EXPECT_EQ(window()->getText(), "a\x82\xa0" "b");
    tap(wuitest::kVkReturn);
    settle();
    EXPECT_EQ(stored(), "a\x82\xa0" "b");
}

TEST_F(InputStringTest, AFeedLeavesTheWindowOpenAndAnAbortEndsTheInput)
{
    build(ask());
    start();
    type('q');
    // Feeding while the input is open neither closes the window nor moves the decoder on. Only
    // abortCommand() ends it, and an abort leaves the variable empty.
    machine->decoder->feedCommand();
    settle();
    EXPECT_TRUE(executor->isActive());
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->getParent(), &root);
    EXPECT_EQ(state(), qel::DecoderState::InCommand);

    executor->abortCommand();
    settle();
    EXPECT_FALSE(executor->isActive());
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(root.getChildCount(), 0u);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(blocker.running());
}

TEST_F(InputStringTest, RunningRecordRoundTripsAndOpensAnEmptyWindow)
{
    build(ask(12));
    start();
    type('z');
    nuvo::io::ByteArrayOutputStream out;
    executor->saveRunningCommand(out);
    const std::string record(reinterpret_cast<const char*>(out.data()), out.size());
    // The record holds the target slot, the prompt length (5), the prompt bytes, the value and the
    // maximum length. The typed 'z' is not part of it, so a restore always opens an empty edit
    // box.
    EXPECT_EQ(record, le32(kSlot) + le32(5) + "Name?" + le32(7) + le32(12));

    executor->abortCommand();
    settle();
    nuvo::io::ByteArrayOutputStream none;
    // Once aborted there is no running command, and saving one throws instead of writing an empty
    // record.
    EXPECT_THROW(executor->saveRunningCommand(none), nuvo::io::IOException);

    nuvo::io::MemoryInputStream in(record.data(), record.size());
    auto& decoder = *machine->decoder;
    executor->restoreRunningCommand(in, 336, decoder.getReader(), decoder, false);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(executor->isActive());
    EXPECT_EQ(window()->promptLabel->text, "Name?");
    EXPECT_EQ(window()->getValue(), 7);
    EXPECT_EQ(window()->getMaxLength(), 12);
    EXPECT_EQ(window()->getText(), "");
    nuvo::io::ByteArrayOutputStream again;
    executor->saveRunningCommand(again);
    // Saving the restored command reproduces the record byte for byte, so save and restore are
    // exact inverses.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data()), again.size()), record);
}

TEST_F(InputStringTest, DamagedRecordsThrowAndOpenNothing)
{
    build(ask());
    const std::string record = le32(kSlot) + le32(5) + "Name?" + le32(7) + le32(12);
    auto& decoder = *machine->decoder;
    // Every prefix of the record, from 0 bytes up to one byte short, must throw and leave no
    // window open. This covers truncation inside each field.
    for (size_t n = 0; n < record.size(); ++n) {
        nuvo::io::MemoryInputStream in(record.data(), n);
        EXPECT_THROW(executor->restoreRunningCommand(in, 336, decoder.getReader(), decoder, false),
                     nuvo::io::IOException)
            << n;
        EXPECT_FALSE(executor->isActive());
        EXPECT_EQ(window(), nullptr);
    }
    // The prompt length claims 0x7FFFFFFF bytes but only 5 follow, so the restore throws instead
    // of reading past the end.
    const std::string huge = le32(kSlot) + le32(0x7FFFFFFF) + "Name?";
    nuvo::io::MemoryInputStream in(huge.data(), huge.size());
    EXPECT_THROW(executor->restoreRunningCommand(in, 336, decoder.getReader(), decoder, false),
                 nuvo::io::IOException);
    EXPECT_EQ(root.getChildCount(), 0u);
}

TEST_F(InputStringTest, SaveDuringTheInputThenLoadStoresTheNewText)
{
    build(ask());
    TempDir dir;
    qel::ContextManager contexts;
    contexts.setContextDirectory(dir.path().string());
    contexts.setGameHeader("QEL5 GAME CONTEXT FILE:Input:1.0");
    contexts.addGameContextHolder(&machine->variables->getGameSerializer());
    contexts.addGameContextHolder(machine->decoder.get());
    start();
    type('a');
    // The snapshot is taken after 'a' and the file is saved. Then 'b' is typed, and the load has
    // to replace that live window with one rebuilt from the record.
    contexts.takeSnapshot();
    const std::string path = contexts.makeAbsolutePath("input.kzd");
    ASSERT_TRUE(contexts.saveContextFile(path));
    type('b');
    ASSERT_TRUE(contexts.loadContextFile(path));
    settle();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(executor->isActive());
    EXPECT_EQ(window()->getText(), "");
    EXPECT_EQ(window()->promptLabel->text, "Name?");
    // Exactly one child shows that loading replaced the open window instead of adding a second
    // one.
    EXPECT_EQ(root.getChildCount(), 1u);
    type('k');
    tap(wuitest::kVkReturn);
    settle();
    EXPECT_EQ(stored(), "k");
    EXPECT_TRUE(blocker.running());
}
