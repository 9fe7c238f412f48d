// Arbitrary bytes read two ways: as a "FiTh" field thumbnail layer record
// (an IOException or a layer, never more; a layer that loads saves a record
// that loads to a layer saving the same bytes), and as a thumbnail file (a
// picture of the thumbnail size or none).
#include "game/stage/FieldThumbnail.h"
#include "game/stage/FieldThumbnailLayer.h"
#include "image/ImageMemory.h"
#include "platform/io/ByteArrayOutputStream.h"
#include "platform/io/IOException.h"
#include "platform/io/MemoryInputStream.h"
#include "script/ContextManager.h"
#include "script/ZetReader.h"
#include "tests/support/ZetBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Built once per process: a scenario reader, a context manager whose directory holds one saved
// thumbnail, and the layer type built over both.
struct Setup {
    std::filesystem::path folder;
    qel::ZetReader zet;
    qel::ContextManager contexts;
    std::unique_ptr<ro2::FieldThumbnailLayerType> type;
};

Setup& setup()
{
    // The lambda runs once; the Setup object is never deleted, and only its folder is removed at
    // exit.
    static Setup* s = [] {
        auto* setup = new Setup();
        testsupport::ZetBuilder b;
        // Builds a scenario whose code is four zero bytes; if readMemory rejects it, the process
        // aborts before any input runs.
        b.code(std::string(4, '\0'));
        const std::string bytes = b.bytes();
        if (!setup->zet.readMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            std::abort();
        // One picture a record may name: field 7's entrance.
        const auto folder = std::filesystem::temp_directory_path() /
                            ("ro2_fuzz_thumbnail_" + std::to_string(static_cast<long long>(::getpid())));
        std::filesystem::create_directories(folder);
        setup->folder = folder;
        std::atexit([] {
            std::error_code ignored;
            // By the time this runs, ::setup() has finished initialising, so it returns the same
            // object.
            std::filesystem::remove_all(::setup().folder, ignored);
        });
        // The directory must be set before saveFieldThumbnail writes into it.
        setup->contexts.setContextDirectory(folder.string());
        // A 20 by 10 picture in one colour, saved for field 7 with 1 and 0; a failed save aborts.
        auto picture = nuvo::image::createImageBRGB(20, 10);
        picture->fillRectOpaque(0, 0, 20, 10, 0x336699u);
        if (!ro2::saveFieldThumbnail(&setup->contexts, 7, 1, 0, picture.get()))
            std::abort();
        setup->type = std::make_unique<ro2::FieldThumbnailLayerType>(&setup->zet, nullptr, &setup->contexts);
        return setup;
    }();
    return *s;
}

// Serialises the layer into memory and returns the bytes, so two layers can be compared byte for
// byte.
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

// An IOException or a null layer counts as a rejection. Otherwise the saved bytes must load again
// without error and save the same bytes; the second load is outside any try, so an exception there
// propagates.
void asRecord(const uint8_t* data, size_t size)
{
    std::unique_ptr<qel::ManagedLayer> layer;
    try {
        layer = load(data, size);
    } catch (const nuvo::io::IOException&) {
        return;
    }
    if (!layer)
        return;
    const std::string first = saved(*layer);
    std::unique_ptr<qel::ManagedLayer> again = load(first.data(), first.size());
    if (!again || saved(*again) != first)
        std::abort();
}

void asThumbnailFile(const uint8_t* data, size_t size)
{
    nuvo::io::MemoryInputStream in(data, size);
    nuvo::image::ImagePtr picture = ro2::readFieldThumbnail(in);
    // A picture must come back exactly when the input has at least kFieldThumbnailFileSize bytes;
    // one byte short must give none.
    const bool complete = size >= static_cast<size_t>(ro2::kFieldThumbnailFileSize);
    if (bool(picture) != complete)
        std::abort();
    if (picture && (picture->width != ro2::kFieldThumbnailWidth || picture->height != ro2::kFieldThumbnailHeight))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both readers get the whole input independently.
    asRecord(data, size);
    asThumbnailFile(data, size);
    return 0;
}
