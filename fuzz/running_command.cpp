// Running-command records of the blocking executors read from arbitrary
// bytes: an IOException (the Decoder then ends the command) and never more.
// The first byte picks the executor; the rest is the record.
//   0: the text executor, waiting for text areas -2 and 5 of the text rig,
//      restored paused or not by bit 7 of the first byte.
#include "compat/testing/fonts.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/text_area_rig.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fontsSet = [] {
        compat::testing::useFontConfigFile(RO2_TEST_FONTS_CONF);
        return true;
    }();
    (void)fontsSet;
    if (size == 0)
        return 0;
    const bool paused = (data[0] & 0x80) != 0;
    if ((data[0] & 0x7F) != 0)
        return 0;
    testsupport::ScriptAssembler code;
    code.end();
    testsupport::TextScriptRig rig(code);
    auto other = rig.makeTextArea();
    rig.layers->addLocalLayer(5, other);
    for (auto* layer : {&rig.layer(), other.get()}) {
        layer->appendString("abcdef");
        layer->update();
        layer->startReveal();
    }
    nuvo::io::MemoryInputStream in(data + 1, size - 1);
    auto& decoder = *rig.decoder->decoder;
    try {
        rig.executor->restoreRunningCommand(in, -1, decoder.getReader(), decoder, paused);
        if (rig.executor->getWaitingLayers().empty())
            __builtin_trap();
        if (paused)
            rig.executor->resumeCommand();
        rig.advance(40);
        rig.executor->feedCommand();
    } catch (const nuvo::io::IOException&) {
        if (!rig.executor->getWaitingLayers().empty())
            __builtin_trap();
    }
    rig.advance(200);
    return 0;
}
