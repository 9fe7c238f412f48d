// Commands 40-43: named arguments of script subroutines. The caller pushes its
// (id, expression) pairs unevaluated; the subroutine declares the ids it takes
// and where each value goes, fetches them (evaluated in the caller's frame) and
// drops the entry. The stack is a game holder ("CPCE").
#pragma once

#include "script/CodeCmdExecutor.h"
#include "script/ContextHolder.h"
#include "script/VariableManager.h"

#include <cstdint>
#include <vector>

namespace qel {

class ZetReader;

struct CmdParamArgument {
    int32_t id = 0;
    int32_t position = 0;
};

struct CmdParamFormat {
    int32_t id = 0;
    int32_t condition = -1;
    bool counted = false;
    int32_t counterSlot = -1;
    int32_t kind = 0;
    int32_t targetSlot = -1;
    int32_t jump = -1;
};

struct CmdParamEntry {
    uint64_t frameId = 0;
    std::vector<CmdParamArgument> arguments;
    std::vector<CmdParamFormat> formats;
    uint32_t cursor = 0;
};

class CmdParamCmdExecutor : public NoBlockCodeCmdExecutorImpl<CmdParamCmdExecutor>, public ContextHolder {
public:
    static constexpr uint32_t kVersion = 10000;
    static constexpr uint32_t kMaxListSize = 100;

    CmdParamCmdExecutor(ZetReader* zetReader, VariableManager* variables);

    static const CommandTableEntry<CmdParamCmdExecutor>* commandTable();

    void push();
    void format();
    void get();
    void pop();

    const std::vector<CmdParamEntry>& getStack() const { return stack_; }

    bool resetContext() override;
    void saveContext(nuvo::io::OutputStream& out) override;
    bool loadContext(nuvo::io::InputStream& in) override;

private:
    // Reports, then stops the Decoder.
    bool failOnEmpty(const char* command);

    ZetReader* zetReader_;
    VariableManager* variables_;
    std::vector<CmdParamEntry> stack_;
};

} // namespace qel
