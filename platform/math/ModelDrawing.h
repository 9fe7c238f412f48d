// Drawing a model's meshes subset by subset through a state-setting callback.
// Written as templates over the render device, model, mesh and callback, so
// that any device and model classes with the operations below fit:
//   model.getMeshCount(), model.getMesh(i) (pointer-like, empty when absent),
//   model.drawMeshes(device, mesh, world) or model.setMeshTransforms(...),
//   mesh.setToDevice(device) or Mesh::setToDevice(device, mesh),
//   mesh.getSubsets() (a range) or mesh.getSubsetCount() / mesh.getSubset(i),
//   subsets with the fields (or getters of) primitiveType, startIndex,
//   indexCount, minVertexIndex, vertexCount,
//   device.drawIndexed(those five), device.setVertexBlend(enable, count, indexed).
// The callback is called with each subset; a true answer draws the subset.
#pragma once

#include <cstddef>

namespace nuvo::math {

namespace detail {

template <class Model, class DeviceRef, class MeshPtr, class Matrix>
void setMeshTransforms(Model& model, DeviceRef&& device, const MeshPtr& mesh, const Matrix& world)
{
    if constexpr (requires { model.drawMeshes(device, mesh, world); })
        model.drawMeshes(device, mesh, world);
    else
        model.setMeshTransforms(device, mesh, world);
}

template <class Mesh, class DeviceRef>
bool setMeshToDevice(Mesh& mesh, DeviceRef&& device)
{
    if constexpr (requires { mesh.setToDevice(device); })
        return mesh.setToDevice(device);
    else
        return Mesh::setToDevice(device, mesh);
}

template <class Device, class Subset>
void drawSubset(Device& device, const Subset& s)
{
    if constexpr (requires { s.primitiveType; })
        device.drawIndexed(s.primitiveType, s.startIndex, s.indexCount, s.minVertexIndex, s.vertexCount);
    else
        device.drawIndexed(s.getPrimitiveType(), s.getStartIndex(), s.getIndexCount(), s.getMinVertexIndex(),
                           s.getVertexCount());
}

} // namespace detail

// Nothing when device or mesh is missing or the mesh cannot be set to the
// device; otherwise each subset in order goes to the callback and, when it
// answers true, is drawn.
template <class DevicePtr, class MeshPtr, class Callback>
void drawMeshSubsets(const DevicePtr& device, const MeshPtr& mesh, Callback& callback)
{
    if (!device || !mesh)
        return;
    auto& m = *mesh;
    if (!detail::setMeshToDevice(m, device))
        return;
    if constexpr (requires { m.getSubsets(); }) {
        for (const auto& subset : m.getSubsets())
            if (callback(subset))
                detail::drawSubset(*device, subset);
    } else {
        const auto count = m.getSubsetCount();
        for (decltype(m.getSubsetCount()) i = 0; i < count; ++i) {
            const auto& subset = m.getSubset(i);
            if (callback(subset))
                detail::drawSubset(*device, subset);
        }
    }
}

// Each mesh: the model sets its world transform or bone matrices, then its
// subsets are drawn with a fresh copy of the callback. Vertex blending is
// switched off after the last mesh. Nothing without a device.
template <class DevicePtr, class Model, class Matrix, class Callback>
void drawModelMeshes(const DevicePtr& device, Model& model, const Matrix& world, const Callback& callback)
{
    if (!device)
        return;
    const auto count = model.getMeshCount();
    for (decltype(model.getMeshCount()) i = 0; i < count; ++i) {
        auto mesh = model.getMesh(i);
        detail::setMeshTransforms(model, device, mesh, world);
        Callback copy(callback);
        drawMeshSubsets(device, mesh, copy);
    }
    device->setVertexBlend(false, 0, false);
}

} // namespace nuvo::math
