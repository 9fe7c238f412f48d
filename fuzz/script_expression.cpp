// Expression evaluator and code reader over arbitrary code: evaluate, measure and
// skip a parameter block from position 0 against a small variable table.
#include "script/CodeReader.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "platform/util/Report.h"

#include <cstdint>
#include <cstddef>
#include <string>

namespace {

void putU32(std::string& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(char(uint8_t(v >> (8 * k))));
}

// A scenario with 8 ints, 8 flags and 4 strings, one frame definition, and the input as code.
std::string scenario(const uint8_t* data, size_t size)
{
    std::string f = "ZET5";
    putU32(f, qel::kZetVersion);
    std::string vars;
    for (uint32_t count : {8u, 8u, 4u}) {
        putU32(vars, 1);
        vars += std::string("g\0", 2);
        vars.push_back('\0');
        putU32(vars, 0);
        putU32(vars, count);
    }
    f += "VARS";
    putU32(f, uint32_t(vars.size()));
    f += vars;
    std::string code(reinterpret_cast<const char*>(data), size);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Script errors are still reported and formatted, but not shown: a looping
    // expression reports on every pass, and each shown box costs a conversion
    // and a line on stderr.
    static const bool quiet = nuvo::util::setReportLevel("MessageBox", -1) &&
                              nuvo::util::setReportLevel("DebugString", -1);
    (void)quiet;
    const std::string file = scenario(data, size);
    qel::ZetReader zet;
    if (!zet.readMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size()))
        __builtin_trap();
    qel::VariableManager variables(&zet);
    qel::CodeReader reader(&zet, &variables);
    variables.getAutoVariables().enterFrame(-1, 4);

    int32_t consumed = 0;
    reader.readIntAt(0, &consumed);
    if (consumed < 0 || uint32_t(consumed) > size)
        __builtin_trap();
    reader.readStringAt(0);
    reader.readRealAt(0);

    qel::ExpressionEvaluator& eval = reader.getEvaluator();
    eval.setCode(zet.getCode(), zet.getCodeSize(), 0);
    if (eval.measure() && uint32_t(eval.getConsumed()) > size)
        __builtin_trap();

    reader.setPosition(0);
    reader.skipParams();
    if (reader.getPosition() < 0 || uint32_t(reader.getPosition()) > size)
        __builtin_trap();
    return 0;
}
