// Context files: arbitrary bytes loaded as a game file (with its summary) and as
// a system file through the test rig's manager, whose holders stand in the
// engine's order. Every load either succeeds or leaves a consistent state that
// saves again.
#include "fuzz/fuzz_files.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "tests/support/ContextRig.h"
#include "tests/support/ZetBuilder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string folder()
{
    static std::string path = [] {
        char name[] = "/tmp/ro2-fuzz-context-XXXXXX";
        const char* made = mkdtemp(name);
        if (!made)
            std::abort();
        return std::string(made);
    }();
    return path;
}

using fuzzsupport::writeBytes;

// The scenario of the corpus writer: variables of every kind and three resources.
const std::string& scenarioBytes()
{
    static std::string bytes = [] {
        testsupport::ZetBuilder b;
        b.intGroup("I", 4);
        b.stringGroup("S", 3);
        b.intGroup("P", 2, true);
        b.resource("first", "IMG", "IAR", "a");
        b.resource("", "IMG", "IAR", "nameless");
        b.resource("third", "SND", "WAV", "c");
        b.code(std::string(16, '\0'));
        return b.bytes();
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qel::ZetReader zet;
    const std::string& scenario = scenarioBytes();
    if (!zet.readMemory(reinterpret_cast<const uint8_t*>(scenario.data()), scenario.size()))
        __builtin_trap();
    qel::VariableManager variables(&zet);
    testsupport::ContextRig rig(folder(), {}, 0, &zet, &variables);
    rig.manager->takeSnapshot();
    const std::string path = folder() + "/input.kzd";
    writeBytes(path, data, size);

    rig.manager->readFileSummary(path, nullptr);
    std::vector<std::string> names {"date", "thumbnail"};
    rig.manager->readFileSummary(path, &names);
    rig.manager->loadContextFile(path);
    if (!rig.manager->getGameCollector().hasSnapshot())
        __builtin_trap();

    writeBytes(folder() + "/persists.cfg", data, size);
    rig.manager->loadSystemContextOrReset();
    std::remove(path.c_str());
    std::remove((folder() + "/persists.cfg").c_str());
    return 0;
}
