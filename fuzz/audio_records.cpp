// The audio records from arbitrary bytes: the audio manager's channel record
// (against a scenario with two sounds and an image) and the channel wait's
// running-command record. Each loads or throws an IOException; what loaded
// saves again.
#include "media/sound/AudioCmdExecutor.h"
#include "media/sound/AudioManager.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "script/Decoder.h"
#include "script/VariableManager.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <cstdint>
#include <string>

namespace {

const std::string& scenarioBytes()
{
    static std::string bytes = [] {
        testsupport::ZetBuilder b;
        b.audioFile("loop", "file-ogg", "loop.ogg");
        b.audioFile("voice", "file-wav", "voice.wav");
        b.resource("pic", "image", "file-pxg", "a.pxg");
        b.code(std::string(4, '\x1A'));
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

    qel::AudioManager manager(&zet);
    try {
        nuvo::io::MemoryInputStream in(data, size);
        manager.loadContext(in);
    } catch (const nuvo::io::IOException&) {
        if (!manager.getChannelIds().empty())
            __builtin_trap(); // a refused record opens nothing
    }
    nuvo::io::ByteArrayOutputStream out;
    manager.saveContext(out);
    manager.resetContext();

    qel::VariableManager variables(&zet);
    qel::Decoder decoder(&variables, &zet);
    qel::AudioCmdExecutor executor(nullptr, nullptr);
    try {
        nuvo::io::MemoryInputStream in(data, size);
        executor.restoreRunningCommand(in, 278, decoder.getReader(), decoder, false);
        nuvo::io::ByteArrayOutputStream saved;
        executor.saveRunningCommand(saved);
        executor.abortCommand();
    } catch (const nuvo::io::IOException&) {
        if (executor.isWaiting())
            __builtin_trap();
    }
    return 0;
}
