// Scenario file reader: parse arbitrary bytes, then exercise the lookups and the
// saved-position encoding on whatever loaded.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/ZetReader.h"

#include <cstdint>
#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qel::ZetReader reader;
    if (!reader.readMemory(data, size))
        return 0;
    // A reload of the same bytes must succeed as well.
    if (!reader.readMemory(data, size))
        __builtin_trap();

    reader.readIntOption("A", 0);
    reader.readStringOption("A", "");
    reader.readMapOption("A");
    reader.readTupleOption("A");
    for (int32_t i = -1; i <= reader.getResourceCount(); ++i)
        reader.findResource(reader.getResourceName(i));
    for (auto table : {qel::VariableTable::Int, qel::VariableTable::Flag, qel::VariableTable::String})
        for (uint32_t slot : {0u, 1u, 100u, reader.getVariableTotal(table)})
            reader.findVariableGroupOfSlot(table, slot);

    const int32_t codeSize = static_cast<int32_t>(reader.getCodeSize());
    for (int32_t p : {-1, 0, 1, codeSize / 2, codeSize - 1, codeSize}) {
        nuvo::io::ByteArrayOutputStream out;
        reader.writeCodePosition(out, p);
        nuvo::io::MemoryInputStream in(out.data(), out.size());
        // Duplicate or empty section names make a position read back elsewhere or not at all.
        try {
            reader.readCodePosition(in);
        } catch (const nuvo::io::IOException&) {
        }
    }
    nuvo::io::MemoryInputStream raw(data, size);
    try {
        reader.readCodePosition(raw);
    } catch (const nuvo::io::IOException&) {
    }
    return 0;
}
