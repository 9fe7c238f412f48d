// The first element of every frame: clears the colour target and the depth
// buffer (to 1.0), so that every later element starts from a cleared frame.
#pragma once

#include "image/Color.h"
#include "render3d/RenderManager.h"

namespace qel5d3d {

class ClearRenderElement : public nuvo::d3d::RenderElement {
public:
    ClearRenderElement(bool clearTarget, bool clearDepth, nuvo::image::Color color)
        : clearTarget_(clearTarget), clearDepth_(clearDepth), color_(color)
    {
    }

    // A failed clear is reported by the device; the frame goes on.
    void render(nuvo::d3d::RenderDevice& device) override;

    bool clearsTarget() const { return clearTarget_; }
    bool clearsDepth() const { return clearDepth_; }
    nuvo::image::Color getColor() const { return color_; }

private:
    bool clearTarget_;
    bool clearDepth_;
    nuvo::image::Color color_;
};

} // namespace qel5d3d
