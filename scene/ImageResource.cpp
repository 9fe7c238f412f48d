#include "scene/ImageResource.h"

#include "image/IarReader.h"
#include "image/PxgReader.h"
#include "script/ZetReader.h"

#include <boost/weak_ptr.hpp>

#include <cstring>
#include <map>

namespace qel {

namespace {

std::map<int32_t, boost::weak_ptr<nuvo::image::Image>>& cache()
{
    static std::map<int32_t, boost::weak_ptr<nuvo::image::Image>> images;
    return images;
}

nuvo::image::ImagePtr readImageFile(const std::string& path, int number, bool pxg)
{
    return pxg ? nuvo::image::readPxgImageFile(path.c_str(), number)
               : nuvo::image::readIarImageFile(path.c_str(), number);
}

ImageFileDecoder decoder = &readImageFile;

} // namespace

void setImageFileDecoder(ImageFileDecoder d) { decoder = d ? d : &readImageFile; }

nuvo::image::ImagePtr loadImageResource(ZetReader* zetReader, int32_t index)
{
    auto& images = cache();
    auto it = images.find(index);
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
    size_t nul = value.find('\0');
    if (nul == std::string::npos || value.size() != nul + 5)
        return nuvo::image::ImagePtr();
    const auto* n = reinterpret_cast<const uint8_t*>(value.data() + nul + 1);
    uint32_t number = uint32_t(n[0]) | uint32_t(n[1]) << 8 | uint32_t(n[2]) << 16 | uint32_t(n[3]) << 24;
    if (number > 0x7FFFFFFFu)
        return nuvo::image::ImagePtr();
    std::string path = zetReader->resolvePath(value.substr(0, nul));
    return decoder(path, static_cast<int>(number), pxg);
}

} // namespace qel
