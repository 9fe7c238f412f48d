/*
 * Clears target, depth or both in one device call, and does nothing when neither flag is set.
 */
#include "scene/ClearRenderElement.h"

#include "render3d/RenderDevice.h"

namespace qel5d3d {

void ClearRenderElement::render(nuvo::d3d::RenderDevice& device)
{
    if (clearTarget_ || clearDepth_)
        device.clear(clearTarget_, clearDepth_, color_);
}

} // namespace qel5d3d
