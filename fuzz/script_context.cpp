// The script machine's context records (decoder and code reader, static and
// auto variables, variable references, execution speed, bit set) read from
// arbitrary bytes against a small scenario: false or an IOException, never more.
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/BitSet.h"
#include "script/Decoder.h"
#include "script/ExecSpeed.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Writes v as four bytes, lowest first: 3 becomes 03 00 00 00, the form every count and chunk size
// in the built file takes.
void putU32(std::string& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(char(uint8_t(v >> (8 * k))));
}

// The name is followed by a zero byte that ends it.
void putName(std::string& out, const char* name)
{
    out += name;
    out.push_back('\0');
}

// Code "abcdefgh\x1A" in one section "main"; int, flag and string groups "a"
// (persistent "p" too); frame definition "F" {"n" int 2, "s" string 1}.
std::string scenario()
{
    // Each chunk after the magic and version is a four-letter tag, a four-byte body size, then the
    // body; "ENDS" with size 0 closes the file.
    std::string f = "ZET5";
    putU32(f, qel::kZetVersion);
    std::string vars;
    // One pass per variable kind, in the order int, flag, string: each writes a count of 2, then
    // groups "a" and "p", each a name, one byte (0 or 1) and two numbers.
    for (int t = 0; t < 3; ++t) {
        putU32(vars, 2);
        putName(vars, "a");
        vars.push_back('\0');
        putU32(vars, 0);
        putU32(vars, 3);
        putName(vars, "p");
        vars.push_back('\1');
        putU32(vars, 3);
        putU32(vars, 2);
    }
    f += "VARS";
    putU32(f, uint32_t(vars.size()));
    f += vars;
    std::string vara;
    putU32(vara, 1);
    putName(vara, "F");
    putU32(vara, 2);
    putName(vara, "n");
    vara.push_back('\0');
    putU32(vara, 0);
    putU32(vara, 2);
    putName(vara, "s");
    vara.push_back('\1');
    putU32(vara, 2);
    putU32(vara, 1);
    f += "VARA";
    putU32(f, uint32_t(vara.size()));
    f += vara;
    std::string czit;
    putU32(czit, 1);
    putName(czit, "main");
    putU32(czit, 0);
    f += "CZIT";
    putU32(f, uint32_t(czit.size()));
    f += czit;
    // Scrambles the code: each byte is XORed with a running key, which then grows by the stored
    // byte plus the addend, so every byte depends on all bytes before it.
    std::string code = "abcdefgh\x1A";
    uint8_t key = qel::kZetCodeInitialKey;
    for (char& c : code) {
        uint8_t stored = uint8_t(c) ^ key;
        c = char(stored);
        key = uint8_t(key + stored + qel::kZetCodeKeyAddend);
    }
    f += "CODE";
    putU32(f, uint32_t(code.size()));
    f += code;
    f += "ENDS";
    putU32(f, 0);
    return f;
}

// Only IOException is caught; any other exception leaves the fuzz target.
template <class F>
void guarded(F f)
{
    try {
        f();
    } catch (const nuvo::io::IOException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file is built once per process, but the reader, variables, decoder and bit set are made
    // afresh for each input, so nothing loaded earlier carries over.
    static const std::string file = scenario();
    qel::ZetReader zet;
    // The built file, not the input, is read here, so a failure means the built file is wrong.
    if (!zet.readMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size()))
        __builtin_trap();
    qel::VariableManager variables(&zet);
    qel::Decoder decoder(&variables, &zet);
    qel::BitSet bits(12);
    qel::ExecSpeed speed(&bits);
    if (size == 0)
        return 0;
    // The first byte picks the record, the rest is the record.
    const uint8_t which = data[0] % 6;
    // The record starts after the selector byte; a selector of 0x0B gives 11 % 6 = 5, the bit set
    // case.
    nuvo::io::MemoryInputStream in(data + 1, size - 1);
    guarded([&] {
        switch (which) {
        case 0:
            // afterLoadContext runs only when the load reports success.
            if (decoder.loadContext(in))
                decoder.afterLoadContext();
            break;
        case 1:
            variables.getGameSerializer().loadContext(in);
            break;
        case 2:
            // A loaded record is saved again so the save path runs over whatever the input left
            // behind.
            if (variables.getAutoVariables().loadContext(in)) {
                nuvo::io::ByteArrayOutputStream out;
                variables.getAutoVariables().saveContext(out);
            }
            break;
        case 3:
            variables.getAutoVariables().enterFrame(0, 3);
            // Four references are read one after another from the same stream; a stream that runs
            // short throws an IOException, which guarded catches.
            for (int i = 0; i < 4; ++i) {
                qel::VariableRef ref = variables.readVariableRef(in);
                variables.setIntByRef(ref, 1);
            }
            break;
        case 4:
            speed.loadContext(in);
            break;
        // Selector 5.
        default:
            bits.loadContext(in);
            break;
        }
    });
    return 0;
}
