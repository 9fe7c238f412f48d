// The look of a field apart from its objects: background, lights, fog and
// the drawing of the block plains.
#pragma once

#include "field/FieldPlain.h"
#include "platform/math/Vector.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <string>

namespace nuvo::d3d {
class RenderDevice;
}

namespace lumo {

class FieldView;

class FieldVisualTheme {
public:
    virtual ~FieldVisualTheme() = default;
    virtual bool loadResources(nuvo::d3d::RenderDevice& device, FieldView& view) = 0;
    virtual nuvo::math::vecmath::Vector3 getLightDirection() const = 0;
    virtual void setUpLights(nuvo::d3d::RenderDevice& device, const nuvo::math::vecmath::Vector3& direction) = 0;
    virtual void drawBackground(nuvo::d3d::RenderDevice& device, FieldView& view) = 0;
    virtual void drawPlain(nuvo::d3d::RenderDevice& device, FieldView& view,
                           const boost::shared_ptr<FieldPlain>& plain) = 0;
    virtual void beginFog(nuvo::d3d::RenderDevice& device, FieldView& view) = 0;
    virtual void endFog(nuvo::d3d::RenderDevice& device, FieldView& view) = 0;
};

using FieldVisualThemePtr = std::shared_ptr<FieldVisualTheme>;

// The theme of that name (letter case counts); "MoonNight" for any other.
// A registered creator is asked first; when it answers empty the built-in
// themes are used.
FieldVisualThemePtr createFieldVisualTheme(const std::string& name);

using FieldVisualThemeCreator = std::function<FieldVisualThemePtr(const std::string& name)>;
// Replaces the registered creator; an empty one removes it.
void setFieldVisualThemeCreator(FieldVisualThemeCreator creator);

} // namespace lumo
