/*
 * Loads image resources from the scenario's resource table and shares them through a process-wide
 * cache of weak references, so a live image is handed out again while an expired or failed entry
 * is simply reloaded. The file read goes through a decoder that tests can swap in, and every
 * failed load is reported with its path, image number and resource name.
 */
#include "scene/ImageResource.h"

#include "image/IarReader.h"
#include "image/PxgReader.h"
#include "script/ZetReader.h"

#include <boost/weak_ptr.hpp>

#include <cstring>
#include <map>

namespace qel {

namespace {

// Function-local static, so the map is built on first use; the weak references keep no image alive
// by themselves.
std::map<int32_t, boost::weak_ptr<nuvo::image::Image>>& cache()
{
    static std::map<int32_t, boost::weak_ptr<nuvo::image::Image>> images;
    return images;
}

// A test's decoder, or none: the pxg and iar readers.
ImageFileDecoder decoder = nullptr;

nuvo::image::ImagePtr readImageFile(const std::string& path, int number, bool pxg,
                                    nuvo::image::ImageReadFailure& failure)
{
    // A swapped-in decoder never sets the failure, so it stays None and the caller reports its
    // missing picture as DamagedImage.
    failure = nuvo::image::ImageReadFailure::None;
    if (decoder)
        return decoder(path, number, pxg);
    return pxg ? nuvo::image::readPxgImageFile(path.c_str(), number, failure)
               : nuvo::image::readIarImageFile(path.c_str(), number, failure);
}

} // namespace

void setImageFileDecoder(ImageFileDecoder d) { decoder = d; }

nuvo::image::ImagePtr loadImageResource(ZetReader* zetReader, int32_t index)
{
    auto& images = cache();
    auto it = images.find(index);
    // An expired entry, or the empty pointer stored after a failed load, gives no live image and
    // falls through to a fresh load that overwrites the entry.
    if (it != images.end())
        if (nuvo::image::ImagePtr live = it->second.lock())
            return live;
    nuvo::image::ImagePtr image = loadImageFromResource(zetReader, index);
    images[index] = image;
    return image;
}

nuvo::image::ImagePtr loadImageFromResource(ZetReader* zetReader, int32_t index)
{
    if (!zetReader)
        return nuvo::image::ImagePtr();
    const ZetResource* resource = zetReader->getResource(index);
    if (!resource || resource->type != "image")
        return nuvo::image::ImagePtr();
    const bool pxg = resource->format == "file-pxg";
    if (!pxg && resource->format != "file-iar")
        return nuvo::image::ImagePtr();
    const std::string& value = resource->value;
    // The value must be the path, one NUL, then exactly four bytes: for a path of 5 characters,
    // nul is 5 and the size must be 10.
    size_t nul = value.find('\0');
    if (nul == std::string::npos || value.size() != nul + 5)
        return nuvo::image::ImagePtr();
    const auto* n = reinterpret_cast<const uint8_t*>(value.data() + nul + 1);
    // The four bytes are read little-endian; numbers above 0x7FFFFFFF are refused because they are
    // passed on as int.
    uint32_t number = uint32_t(n[0]) | uint32_t(n[1]) << 8 | uint32_t(n[2]) << 16 | uint32_t(n[3]) << 24;
    if (number > 0x7FFFFFFFu)
        return nuvo::image::ImagePtr();
    std::string path = zetReader->resolvePath(value.substr(0, nul));
    nuvo::image::ImageReadFailure failure;
    nuvo::image::ImagePtr image = readImageFile(path, static_cast<int>(number), pxg, failure);
    if (!image)
        nuvo::image::reportImageReadFailure(
            path, static_cast<int>(number), resource->name,
            failure != nuvo::image::ImageReadFailure::None ? failure : nuvo::image::ImageReadFailure::DamagedImage);
    return image;
}

} // namespace qel
