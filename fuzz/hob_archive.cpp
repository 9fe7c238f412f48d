// The input as a hob archive read from memory: the directory, the whole tree,
// then a few fixed in-archive paths.
#include "platform/hob/HobFile.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kPaths[] = {"/movie.mpg", "/ext.ogg", "/sub/deep/clip.avi", "\\sub\\x.bin",
                                         "/a",         "/a/b/a/x", "/",                  "/sub/"};
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = data[i];
    hob::HobFile archive;
    try {
        archive.openStream(std::make_unique<hob::MemoryInputStream>(bytes.get(), size), "/fuzz/a.hob", "/fuzz/");
    } catch (const hob::IOException&) {
        return 0;
    }
    // Lookups before the whole tree is loaded load collections on the way.
    for (const char* path : kPaths) {
        try {
            archive.getResourceLocation(path);
        } catch (const hob::IOException&) {
        }
    }
    try {
        archive.loadAllCollections();
    } catch (const hob::IOException&) {
    }
    return 0;
}
