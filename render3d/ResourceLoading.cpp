/*
 * Resolves textures and models by name through a content context, which supplies both the render
 * device, stored under a fixed entry, and a cache of loaded resources. The two get functions look
 * up the name in the context's local entries first, and only on a miss call the matching loader,
 * storing the result when it is non-null. Each loader finds the file with its extension in the
 * load path, reads it, and hands it to the device: images become one-level textures, and models
 * get their buffers prepared. Without a context or device, every function returns null.
 */
#include "render3d/ResourceLoading.h"

#include "image/IarReader.h"
#include "platform/util/ContentContext.h"
#include "render3d/RenderDevice.h"
#include "render3d/model/VmdObjects.h"

#include <any>

namespace nuvo::d3d {

namespace {

constexpr const char* kRenderDeviceEntry = "RenderDevice";

// A local entry that holds another type gives null without loading. Failed loads are not cached,
// so they are tried again on the next request.
template <class T, class Load>
std::shared_ptr<T> getCached(util::ContentContext* context, const std::string& name, Load load)
{
    if (!context)
        return nullptr;
    if (std::any* entry = context->findLocal(name)) {
        auto* held = std::any_cast<std::shared_ptr<T>>(entry);
        return held ? *held : nullptr;
    }
    std::shared_ptr<T> loaded = load();
    if (loaded)
        context->set(name, loaded);
    return loaded;
}

} // namespace

std::shared_ptr<RenderDevice> getRenderDeviceFromContext(util::ContentContext* context)
{
    if (!context)
        return nullptr;
    auto* device = context->get<std::shared_ptr<RenderDevice>>(kRenderDeviceEntry);
    return device ? *device : nullptr;
}

std::shared_ptr<Texture> loadTextureByName(util::ContentContext* context, const std::string& name)
{
    const auto device = getRenderDeviceFromContext(context);
    if (!device)
        return nullptr;
    const std::string path = util::findFileInLoadPath(".iar", name, context);
    image::ImageReadFailure failure;
    const image::ImagePtr image = image::readIarImageFile(path.c_str(), 0, failure);
    if (!image) {
        image::reportImageReadFailure(path, 0, name, failure);
        return nullptr;
    }
    return device->createTextureFromImage(image, 1);
}

std::shared_ptr<Model> loadModelByName(const std::string& name, util::ContentContext* context)
{
    const auto device = getRenderDeviceFromContext(context);
    if (!device)
        return nullptr;
    const std::string path = util::findFileInLoadPath(".vmd", name, context);
    std::shared_ptr<Model> model = vmd::loadVmdModelFile(path, context);
    if (model)
        model->prepareBuffers(*device);
    return model;
}

std::shared_ptr<Texture> getTextureFromContext(util::ContentContext* context, const std::string& name)
{
    return getCached<Texture>(context, name, [&] { return loadTextureByName(context, name); });
}

std::shared_ptr<Model> getModelFromContext(util::ContentContext* context, const std::string& name)
{
    return getCached<Model>(context, name, [&] { return loadModelByName(name, context); });
}

} // namespace nuvo::d3d
