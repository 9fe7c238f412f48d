// Running-command records of the blocking executors read from arbitrary
// bytes: an IOException (the Decoder then ends the command) and never more.
// The first byte picks the executor; the rest is the record.
//   0: the text executor, waiting for text areas -2 and 5 of the text rig,
//      restored paused or not by bit 7 of the first byte.
//   1: the string-input executor: a restored input opens its window, takes
//      a character and closes, storing the text (or is aborted by bit 7).
//   2: the choice executor holding two choices on text area -2 (the
//      selection is restored, paused by bit 7, pointed at and decided).
#include "compat/testing/fonts.h"
#include "platform/io/IOException.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/MemoryInputStream.h"
#include "player/InputString.h"
#include "player/SelectCmdExecutor.h"
#include "tests/support/text_area_rig.h"

#include <cstddef>
#include <cstdint>

namespace {

int restoreStringInput(const uint8_t* data, size_t size, bool abort)
{
    testsupport::ScriptAssembler code;
    code.end();
    testsupport::TextScriptRig rig(code);
    nuvo::imagecompo::InputableComponent parent;
    parent.setRect(nuvo::math::Rect(0, 0, 640, 480));
    parent.visible = true;
    qel::InputStringCmdExecutorWui input(rig.decoder->variables.get(), &parent);
    nuvo::io::MemoryInputStream in(data, size);
    auto& decoder = *rig.decoder->decoder;
    try {
        input.restoreRunningCommand(in, 336, decoder.getReader(), decoder, false);
        if (!input.isActive() || !input.getWindow() || input.getWindow()->getParent() != &parent)
            __builtin_trap();
        input.getWindow()->editBox->insertUnit(0x82A0);
        if (abort)
            input.abortCommand();
        else
            input.getWindow()->close();
        rig.advance(10);
        if (input.isActive() || input.getWindow())
            __builtin_trap();
    } catch (const nuvo::io::IOException&) {
        if (input.isActive() || input.getWindow() || parent.getChildCount() != 0)
            __builtin_trap();
    }
    return 0;
}

int selectCommand(const uint8_t* data, size_t size, bool paused)
{
    testsupport::ScriptAssembler code;
    code.end();
    testsupport::TextScriptRig rig(code);
    rig.layer().appendString("yesno");
    qel::SelectCmdExecutor select(rig.selector.get(), rig.layers.get(), nullptr, nullptr, rig.waitMarks.get(),
                                  &rig.decoder->zet);
    {
        // Two choices, 0..3 and 3..5, without expression or target.
        nuvo::io::ByteArrayOutputStream record;
        nuvo::io::writeInt32(record, 0);
        record.writeByte(0);
        nuvo::io::writeInt32(record, 0);
        qel::TextWaitMark::writeParams(record, qel::TextWaitMarkParams(), rig.decoder->zet);
        nuvo::io::writeInt32(record, 2);
        for (int32_t range : {0, 3}) {
            nuvo::io::writeInt32(record, -2);
            nuvo::io::writeInt32(record, range);
            nuvo::io::writeInt32(record, range == 0 ? 3 : 5);
            rig.decoder->zet.writeCodePosition(record, -1);
            rig.decoder->zet.writeCodePosition(record, -1);
        }
        nuvo::io::MemoryInputStream in(record.data(), size_t(record.size()));
        if (!select.loadContext(in) || select.getChoices().size() != 2)
            __builtin_trap();
    }
    nuvo::io::MemoryInputStream in(data, size);
    auto& decoder = *rig.decoder->decoder;
    try {
        select.restoreRunningCommand(in, 112, decoder.getReader(), decoder, paused);
        if (select.getState() == qel::SelectCmdExecutor::kIdle)
            __builtin_trap();
        select.resumeCommand();
        select.setHover(1);
        select.decide(select.getMode() == 0 ? 0 : 1);
        if (select.getState() != qel::SelectCmdExecutor::kIdle)
            __builtin_trap();
    } catch (const nuvo::io::IOException&) {
        if (select.getState() != qel::SelectCmdExecutor::kIdle)
            __builtin_trap();
    }
    rig.advance(40);
    return 0;
}

} // namespace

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
    if ((data[0] & 0x7F) == 1)
        return restoreStringInput(data + 1, size - 1, paused);
    if ((data[0] & 0x7F) == 2)
        return selectCommand(data + 1, size - 1, paused);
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
