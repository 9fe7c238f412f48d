// Wait-mark and selector records read from arbitrary bytes: an
// IOFormatException (or a refusal) and never more. The first byte picks the
// reader; the rest is the record.
//   0: a "TWMS" parameter record (the text rig's scenario names the frames);
//      what it reads is shown and animated for a while.
//   1: the text-area selector's record.
#include "compat/testing/fonts.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "tests/support/text_area_rig.h"

#include <boost/make_shared.hpp>

#include <cstddef>
#include <cstdint>

namespace {

class HalfProgress : public qel::TextWaitMarkProgress {
public:
    int32_t getProgress() override { return 5000; }
};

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
    testsupport::ScriptAssembler code;
    code.end();
    testsupport::TextScriptRig rig(code);
    rig.layer().appendString("abc");
    rig.layer().showAll();
    auto other = rig.makeTextArea();
    rig.layers->addLocalLayer(5, other);
    nuvo::io::MemoryInputStream in(data + 1, size - 1);
    try {
        if (data[0] == 0) {
            const qel::TextWaitMarkParams params = qel::TextWaitMark::readParams(in, rig.decoder->zet);
            auto progress = boost::make_shared<HalfProgress>();
            rig.waitMarks->show(params, progress);
            rig.advance(70);
            rig.waitMarks->hide();
        } else {
            if (rig.selector->loadContext(in)) {
                const auto [id, found] = rig.selector->getSelectedId();
                if (found != bool(rig.selector->getCurrent()))
                    __builtin_trap();
                (void)id;
            }
        }
    } catch (const nuvo::io::IOException&) {
    }
    return 0;
}
