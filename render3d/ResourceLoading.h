// Textures and models by short resource name ("texture/rainbow",
// "mesh/sphere"): the render device and the folders to search come from the
// content context, and each loaded resource is cached there under its name.
#pragma once

#include <memory>
#include <string>

namespace nuvo::util {
class ContentContext;
}

namespace nuvo::d3d {

class Model;
class RenderDevice;
class Texture;

// The context's "RenderDevice" entry (its own or a parent's) when it holds a
// std::shared_ptr<RenderDevice>; the nearest entry of another type ends the lookup.
std::shared_ptr<RenderDevice> getRenderDeviceFromContext(util::ContentContext* context);
// Image 0 of name + ".iar", found along "LoadPath" and then in the current
// folder, as a managed texture; empty on any failure. An archive that does not
// give its image is told in the log.
std::shared_ptr<Texture> loadTextureByName(util::ContentContext* context, const std::string& name);
// name + ".vmd" found likewise, with its device buffers made; empty on any failure.
std::shared_ptr<Model> loadModelByName(const std::string& name, util::ContentContext* context);
// The context's own entry of the name when it holds a resource of the kind
// (an entry of another kind answers empty); otherwise loaded and, when that
// succeeds, entered. A failed load is tried again on the next call.
std::shared_ptr<Texture> getTextureFromContext(util::ContentContext* context, const std::string& name);
std::shared_ptr<Model> getModelFromContext(util::ContentContext* context, const std::string& name);

} // namespace nuvo::d3d
