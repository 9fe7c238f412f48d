// The executor templates: table rows, parameter skipping, foreign codes.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/CodeCmdExecutor.h"
#include "tests/support/DecoderRig.h"

#include <gtest/gtest.h>

using namespace testsupport;
using qel::DecoderState;

namespace {

// Executor built from a static command table; the test below shows that a row flagged 1 runs its
// handler with the reader already past the row's unevaluated parameter block, while a row flagged
// 0 leaves the block for the handler to read.
class TableExecutor : public qel::NoBlockCodeCmdExecutorImpl<TableExecutor> {
public:
    static const qel::CommandTableEntry<TableExecutor>* commandTable()
    {
        // Each row holds a code, the skip flag and a handler; the row with code 0 and a null
        // handler ends the table, so getCmdCode(3) gives 0 and findRow of an unlisted code gives
        // -1.
        static const qel::CommandTableEntry<TableExecutor> table[] = {
            {700, 1, &TableExecutor::skipped},
            {701, 0, &TableExecutor::reads},
            {702, 0, &TableExecutor::stops},
            {0, 1, nullptr},
        };
        return table;
    }
    // Records where the reader stands when the handler starts; for command 700 this must equal the
    // offset just after that command's block.
    void skipped() { positions.push_back(reader_->getPosition()); }
    void reads()
    {
        // Reads tag and value pairs until the 0xFF that ends the block, storing each value plus
        // 1000 times its tag: tag 1 with 5 gives 1005, and tag 3 with -2 gives 2998.
        for (uint8_t tag; (tag = reader_->readByte()) != 0xFF;)
            values.push_back(reader_->readInt() + 1000 * tag);
    }
    // Ends the command with false, which the rig's stop list records as the single entry {false}.
    void stops() { finishCommand(false); }
    std::vector<int32_t> positions;
    std::vector<int32_t> values;
};

} // namespace

TEST(CommandExecutor, TableRowsAndParameterBlocks)
{
    ScriptAssembler a;
    // Parameter 2 assigns 9 to variable 0; because row 700 skips its block, variable 0 is expected
    // to stay 0.
    a.cmd(700, {{0, Expr::i(1)}, {1, Expr::str("abc")}, {2, Expr::assignInt(0, Expr::i(9))}});
    // Offset right behind the first command, which is where the skip row's handler must find the
    // reader.
    const uint32_t afterFirst = a.offset();
    // After 702 ends its command with false, the test expects no text at all in the rig's log.
    a.cmd(701, {{1, Expr::i(5)}, {3, Expr::i(-2)}}).cmd(702).text("x").end();
    ZetBuilder b;
    b.intGroup("i", 2);
    b.code(a);
    DecoderRig rig(b);
    TableExecutor ex;
    EXPECT_EQ(ex.getCmdCode(0), 700);
    EXPECT_EQ(ex.getCmdCode(3), 0);
    EXPECT_EQ(TableExecutor::findRow(701), 1);
    EXPECT_EQ(TableExecutor::findRow(703), -1);
    rig.decoder->addExecutor(&ex);
    rig.decoder->start(0);
    rig.runUntilIdle();
    // The handler of a skip row runs behind the block, which was not evaluated.
    EXPECT_EQ(ex.positions, std::vector<int32_t>{int32_t(afterFirst)});
    EXPECT_EQ(rig.variables->getInt(0), 0);
    EXPECT_EQ(ex.values, (std::vector<int32_t>{1005, 2998}));
    EXPECT_EQ(rig.stops.stops, std::vector<bool>{false});
    EXPECT_FALSE(ex.isRunning());
    EXPECT_TRUE(rig.text.log.empty());
}

TEST(CommandExecutor, ForeignCodeConsumesTheBlockAndRunsOn)
{
    ScriptAssembler a;
    // A hand-made parameter block: tag 0, an integer expression and the 0xFF end mark, followed by
    // text so the script can go on afterwards.
    a.raw(std::string("\x00", 1)).expr(Expr::i(1)).raw("\xFF").text("x").end();
    ZetBuilder b;
    b.code(a);
    DecoderRig rig(b);
    TableExecutor ex;
    // A running command of another executor, ended by a direct call with a foreign code.
    rig.decoder->start(0);
    // Marks code 999 as running with ex as its executor, so the direct execute call below ends a
    // command whose code is not in ex's table.
    rig.decoder->beginCommand(999, &ex, 0);
    // For a code with no row, execute consumes the whole block (leaving the reader at 5) and
    // leaves the decoder running, and no handler runs.
    ex.execute(999, rig.decoder->getReader(), *rig.decoder);
    EXPECT_EQ(rig.decoder->getReader().getPosition(), 5);
    EXPECT_EQ(rig.decoder->getState(), DecoderState::Running);
    EXPECT_TRUE(ex.positions.empty());
    rig.runUntilIdle();
    EXPECT_EQ(rig.text.text, "x");
}

TEST(CommandExecutor, NonBlockingCannotBeSavedOrRestored)
{
    // An executor of the no-block kind has no running-command state, so both save and restore
    // throw IOException.
    TableExecutor ex;
    nuvo::io::ByteArrayOutputStream out;
    EXPECT_THROW(ex.saveRunningCommand(out), nuvo::io::IOException);
    ZetBuilder b;
    // A one-byte code is enough to build a decoder whose reader the restore call needs.
    b.code("\x1A");
    DecoderRig rig(b);
    nuvo::io::MemoryInputStream in("", size_t(0));
    EXPECT_THROW(ex.restoreRunningCommand(in, 700, rig.decoder->getReader(), *rig.decoder, false), nuvo::io::IOException);
}
