// Commands 16-27: conditional statements, auto frames, random numbers, the date
// and time, string building and character edits, int and real conversions.
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/RandomGenerator.h"
#include "script/VariableManager.h"

namespace qel {

// Passes over the expression at the reader's position without evaluating it.
void passOverExpression(CodeReader& reader);

class CalcCmdExecutor : public NoBlockCodeCmdExecutorImpl<CalcCmdExecutor> {
public:
    CalcCmdExecutor(VariableManager* variables, RandomGenerator* random);

    static const CommandTableEntry<CalcCmdExecutor>* commandTable();

    void evalIf();
    void evalIfChain();
    void enterAutoFrame();
    void leaveAutoFrame();
    void seedRandom();
    void drawRandom();
    void getDateTime();
    void buildString();
    void getStringLength();
    void accessStringChar();
    void intToReal();
    void realToInt();

    // The clock of command 22 and of seed -1 (C time by default). For tests.
    using TimeSource = int64_t (*)();
    static void setTimeSource(TimeSource source);

private:
    VariableManager* variables_;
    RandomGenerator* random_;
};

} // namespace qel
