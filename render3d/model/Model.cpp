/*
 * Draws a model's meshes through the render device: each mesh makes its missing device buffers and
 * sets them, then its subsets are drawn, optionally with materials through a per-mesh applier that
 * skips repeated materials and textures. Before each mesh, setMeshTransforms sets a plain world
 * matrix, a bone-space world matrix or a skinning palette. The palette uses the bind pose,
 * captured from the bones' current matrices, so that capture has to happen while the bones still
 * hold their bind matrices.
 */
#include "render3d/model/Model.h"

#include "render3d/RenderDevice.h"

#include <algorithm>

namespace nuvo::d3d {

using math::vecmath::Matrix4;
using math::vecmath::Vector4;

namespace {

// The device keeps world matrices for these indices only.
constexpr size_t kPaletteSize = 256;

} // namespace

int32_t getBlendWeightCount(const VertexContainerFreeFormat* container)
{
    if (!container)
        return 0;
    // Only the masked bits count: 0x1008 masks to 0x8 and gives 2, while any masked value not
    // listed, including one with 0x4000 set, gives 0.
    switch (container->fvf & 0x400E) {
    case 0x6: return 1;
    case 0x8: return 2;
    case 0xA: return 3;
    case 0xC: return 4;
    case 0xE: return 5;
    default: return 0;
    }
}

bool Mesh::prepareBuffers(RenderDevice& device)
{
    // A skinned mesh gets buffers made with the software flag, matching the software vertex
    // processing setMeshTransforms turns on for it.
    const bool software = isSkinned();
    if (!vertexBuffer_)
        vertexBuffer_ = device.createVertexBuffer(vertices_, software);
    if (!indexBuffer_)
        indexBuffer_ = device.createIndexBuffer(indices_, software);
    return vertexBuffer_ && indexBuffer_;
}

bool Mesh::setToDevice(RenderDevice& device)
{
    if (!prepareBuffers(device))
        return false;
    device.setVertexBuffer(vertexBuffer_);
    device.setIndexBuffer(indexBuffer_);
    return true;
}

void Mesh::drawSubsets(RenderDevice* device)
{
    if (!device || !setToDevice(*device))
        return;
    for (const auto& s : subsets_)
        device->drawIndexed(static_cast<int32_t>(s.primitiveType), s.startIndex, s.indexCount, s.minVertexIndex,
                            s.vertexCount);
}

MeshMaterialApplier::MeshMaterialApplier(RenderDevice* device, float alphaFactor)
    : device_(device), alphaFactor_(alphaFactor)
{
    // Stage 0 is cleared to match lastTexture_ starting empty, so a first material without texture
    // does not draw with a texture left from earlier.
    if (device_)
        device_->setTexture(nullptr, 0);
}

bool MeshMaterialApplier::apply(const MeshSubset& subset)
{
    // Compared by pointer; an empty material is remembered too, so following subsets without
    // material also skip, and the device keeps what it had.
    if (subset.material == lastMaterial_)
        return true;
    lastMaterial_ = subset.material;
    if (!lastMaterial_ || !device_)
        return true;
    const MeshMaterial& m = *lastMaterial_;
    if (m.texture != lastTexture_) {
        lastTexture_ = m.texture;
        device_->setTexture(lastTexture_, 0);
    }
    // Only alpha is scaled; with a factor of 1, as draw passes, the colours reach the device
    // unchanged.
    auto faded = [this](Vector4 c) {
        c.w *= alphaFactor_;
        return c;
    };
    device_->setMaterial(faded(m.diffuse), faded(m.ambient), faded(m.specular), faded(m.emissive), m.power);
    return true;
}

void drawMeshWithMaterials(RenderDevice* device, const std::shared_ptr<Mesh>& mesh, MeshMaterialApplier& applier)
{
    if (!device || !mesh || !mesh->setToDevice(*device))
        return;
    for (const auto& s : mesh->getSubsets()) {
        applier.apply(s);
        device->drawIndexed(static_cast<int32_t>(s.primitiveType), s.startIndex, s.indexCount, s.minVertexIndex,
                            s.vertexCount);
    }
}

Model::~Model() = default;

std::shared_ptr<Mesh> Model::getMesh(size_t index) const
{
    return index < meshes_.size() ? meshes_[index] : nullptr;
}

std::shared_ptr<Bone> Model::getBone(size_t index) const
{
    return index < bones_.size() ? bones_[index] : nullptr;
}

int32_t Model::findBoneIndex(const Bone* bone) const
{
    for (size_t i = 0; i < bones_.size(); ++i)
        if (bones_[i].get() == bone)
            return static_cast<int32_t>(i);
    return -1;
}

void Model::computeBindPose()
{
    bindPose_.clear();
    inverseBindPose_.clear();
    bindPose_.reserve(bones_.size());
    inverseBindPose_.reserve(bones_.size());
    for (const auto& bone : bones_) {
        // A missing bone gets identity so the indices stay aligned with bones_.
        const Matrix4 m = bone ? bone->getWorldMatrix() : Matrix4::identity();
        bindPose_.push_back(m);
        inverseBindPose_.push_back(math::vecmath::invert(m));
    }
}

bool Model::prepareBuffers(RenderDevice& device)
{
    bool all = true;
    for (const auto& mesh : meshes_)
        if (mesh && !mesh->prepareBuffers(device))
            all = false;
    return all;
}

void Model::setMeshTransforms(RenderDevice* device, const std::shared_ptr<Mesh>& mesh, const Matrix4& world)
{
    if (!device || !mesh)
        return;
    // A size mismatch, as before the first call or after addBone, recomputes the pose from
    // whatever current matrices the bones hold at that moment.
    if (bindPose_.size() != bones_.size() || inverseBindPose_.size() != bones_.size())
        computeBindPose();
    const Bone* meshBone = mesh->getBone().get();
    const int32_t b = meshBone ? findBoneIndex(meshBone) : -1;
    const bool skinned = mesh->isSkinned();
    device->setSoftwareVertexProcessing(mesh->getVertexContainer() && skinned);
    if (meshBone && b >= 0) {
        if (skinned) {
            const int32_t n = getBlendWeightCount(mesh->getVertexContainer().get());
            const bool indexed = (mesh->getVertexContainer()->fvf & 0x1000) != 0;
            // When bit 0x1000 is set, one less than the blend value count is passed, with indexed
            // blending on.
            device->setVertexBlend(true, indexed ? n - 1 : n, indexed);
            const Matrix4& bind = bindPose_[static_cast<size_t>(b)];
            const size_t count = std::min(bones_.size(), kPaletteSize);
            for (size_t i = 0; i < count; ++i) {
                const Matrix4 current = bones_[i] ? bones_[i]->getWorldMatrix() : Matrix4::identity();
                // Palette i = mesh bone's bind world x inverse bind world of bone i x bone i's
                // current world x world. For a bone still at its bind pose the middle two cancel,
                // leaving the mesh bone's bind world x world.
                Matrix4 palette = math::vecmath::mul(bind, inverseBindPose_[i]);
                palette = math::vecmath::mul(palette, current);
                palette = math::vecmath::mul(palette, world);
                device->setWorldTransform(palette, static_cast<uint32_t>(i));
            }
        } else {
            // A rigid mesh follows its bone's current world and needs only index 0.
            device->setWorldTransform(math::vecmath::mul(meshBone->getWorldMatrix(), world), 0);
            device->setVertexBlend(false, 0, false);
        }
        return;
    }
    // Without a bone, or with one not in the bone list, the mesh is placed by world alone.
    device->setWorldTransform(world, 0);
    device->setVertexBlend(false, 0, false);
}

void Model::draw(RenderDevice* device, const Matrix4& world, bool useMaterials)
{
    if (!device)
        return;
    for (const auto& mesh : meshes_) {
        setMeshTransforms(device, mesh, world);
        if (useMaterials) {
            // A fresh applier per mesh forgets the previous mesh's material and clears texture
            // stage 0 again.
            MeshMaterialApplier applier(device, 1.0f);
            drawMeshWithMaterials(device, mesh, applier);
        } else if (mesh) {
            // Without materials, subsets draw with whatever material and texture the device
            // already holds.
            mesh->drawSubsets(device);
        }
    }
    device->setVertexBlend(false, 0, false);
    device->setSoftwareVertexProcessing(false);
}

ModelWithAnimation::~ModelWithAnimation() = default;

std::shared_ptr<AnimationSet> ModelWithAnimation::findAnimationSet(const std::string& name) const
{
    // Empty entries are skipped, and the first match wins.
    for (const auto& set : animationSets_)
        if (set && set->getName() == name)
            return set;
    return nullptr;
}

} // namespace nuvo::d3d
