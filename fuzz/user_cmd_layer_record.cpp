// A "UCLy" button layer record read from arbitrary bytes against a small
// scenario with the button pictures and two user commands: an IOException or
// a layer, never more. A layer that loads saves a record that loads to a
// layer saving the same bytes.
#include "image/ImageMemory.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "player/UserCmdLayer.h"
#include "scene/ImageResource.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <boost/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Ignores the name and flags and returns a fresh 6 by 4 BARGB image, so any picture a record names
// decodes.
nuvo::image::ImagePtr decode(const std::string&, int, bool) { return nuvo::image::createImageBARGB(6, 4, true); }

// A command that reports its fixed name and finishes at once with true when executed.
class Cmd : public qel::UserCmd {
public:
    explicit Cmd(const char* name) : name_(name) {}
    const char* getName() const override { return name_; }
    void execute() override { finish(true); }

private:
    // Not owned; the string literals passed in live for the whole process.
    const char* name_;
};

// Built once per process: the scenario reader, the command manager and the layer type that reads
// records against both.
struct Setup {
    qel::ZetReader zet;
    qel::UserCmdManager manager;
    std::unique_ptr<qel::UserCmdLayerType> type;
};

Setup& setup()
{
    static Setup* s = [] {
        auto* setup = new Setup();
        testsupport::ZetBuilder b;
        // Registers seven picture resources as .pxg files; every one decodes through decode.
        for (const char* n : {"up", "down", "hover", "downhover", "disabled", "tip", "tip2"})
            b.imageFile(n, "file-pxg", std::string(n) + ".pxg", 0);
        b.code(std::string(4, '\0'));
        const std::string bytes = b.bytes();
        if (!setup->zet.readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            std::abort();
        // Installed before any record loads, so every picture a layer requests goes through
        // decode.
        qel::setImageFileDecoder(&decode);
        // Four commands are registered for records to name.
        for (const char* n : {"On", "Off", "First", "Second"})
            setup->manager.addCommand(boost::make_shared<Cmd>(n));
        setup->type = std::make_unique<qel::UserCmdLayerType>(&setup->zet, nullptr, &setup->manager);
        return setup;
    }();
    return *s;
}

std::string saved(qel::ManagedLayer& layer)
{
    nuvo::io::ByteArrayOutputStream out;
    layer.save(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

std::unique_ptr<qel::ManagedLayer> load(const void* data, size_t size)
{
    nuvo::io::MemoryInputStream in(data, size);
    return std::unique_ptr<qel::ManagedLayer>(setup().type->createFromStream(in));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<qel::ManagedLayer> layer;
    try {
        layer = load(data, size);
    } catch (const nuvo::io::IOException&) {
        return 0;
    }
    if (!layer)
        return 0;
    // A loaded layer's saved bytes must load again and save identical bytes; the second load is
    // outside the try, so an IOException there propagates.
    const std::string first = saved(*layer);
    std::unique_ptr<qel::ManagedLayer> again = load(first.data(), first.size());
    if (!again || saved(*again) != first)
        std::abort();
    return 0;
}
