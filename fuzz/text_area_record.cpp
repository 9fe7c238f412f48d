// Message text records read from arbitrary bytes: false (or null) or an
// IOException, never more. The first byte picks the reader; the rest is the
// record.
//   0: a "TxAL" text area record through the layer type (a scenario with
//      image resources, the IPA fonts).
//   1: the message history's record.
//   2: a game context file whose holders include the history buffer and the
//      default text area at their places.
#include "compat/testing/fonts.h"
#include "fuzz/fuzz_files.h"
#include "platform/io/MemoryInputStream.h"
#include "script/ZetReader.h"
#include "tests/support/ContextRig.h"
#include "tests/support/text_area_rig.h"

#include <boost/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string folder()
{
    static std::string path = [] {
        char name[] = "/tmp/ro2-fuzz-text-XXXXXX";
        const char* made = mkdtemp(name);
        if (!made)
            std::abort();
        return std::string(made);
    }();
    return path;
}

using fuzzsupport::writeBytes;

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
    testsupport::TextAreaRig rig;
    const uint8_t mode = data[0];
    nuvo::io::MemoryInputStream in(data + 1, size - 1);
    try {
        if (mode == 0) {
            std::unique_ptr<qel::ManagedLayer> layer(rig.type->createFromStream(in));
            if (layer) {
                auto* text = dynamic_cast<qel::textarealayer::TextAreaLayer*>(layer.get());
                if (!text || text->isLoading())
                    __builtin_trap();
                text->showAll();
                text->getWaitMarkPosition(false, 0, 0, 2, 0, 0, 0, 10, 10);
                rig.advance(3);
            }
        } else if (mode == 1) {
            qel::TextHistoryBuffer history;
            if (history.loadContext(in)) {
                for (uint32_t k = 0; k < history.getCount() + 1; ++k) {
                    history.selectEntry(k);
                    uint8_t bytes[64];
                    history.readBytes(bytes, sizeof bytes);
                }
                history.putString("abc");
                history.putLineEnd();
            }
        } else {
            testsupport::ContextRig context(
                folder(), {{"TextHistoryBuffer", rig.history.get()}, {"TextAreaLayer", &rig.layer()}});
            const std::string path = folder() + "/input.kzd";
            writeBytes(path, data + 1, size - 1);
            context.manager->loadContextFile(path);
            std::remove(path.c_str());
            if (rig.layer().isLoading())
                __builtin_trap();
            rig.layer().showAll();
        }
    } catch (const nuvo::io::IOException&) {
    }
    return 0;
}
