// Meshes, their materials and subsets, and models: a skeleton of bones and the
// meshes stored in its bones' spaces, drawn through the render device with one
// world matrix per rigid mesh or a palette of bone matrices per skinned mesh.
#pragma once

#include "platform/math/Matrix4.h"
#include "platform/math/Vector.h"
#include "render3d/Buffers.h"
#include "render3d/model/Animation.h"
#include "render3d/model/Bone.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::d3d {

class RenderDevice;
class Texture;

class MeshMaterial {
public:
    std::string name;
    math::vecmath::Vector4 diffuse, ambient, specular, emissive; // red, green, blue, alpha
    float power = 0.0f;
    std::shared_ptr<Texture> texture;
};

// One drawIndexed call: primitive type 1..5 and the index and vertex ranges.
struct MeshSubset {
    uint32_t primitiveType = 0;
    uint32_t startIndex = 0;
    uint32_t indexCount = 0;
    uint32_t minVertexIndex = 0;
    uint32_t vertexCount = 0;
    std::shared_ptr<MeshMaterial> material;
};

// The number of blend values after the position that the format code names
// (0..5); a mesh with any is skinned.
int32_t getBlendWeightCount(const VertexContainerFreeFormat* container);

class Mesh {
public:
    explicit Mesh(std::string name = {}) : name_(std::move(name)) {}

    const std::string& getName() const { return name_; }
    // Replace a container; an existing device buffer stays.
    void setVertexContainer(std::shared_ptr<VertexContainerFreeFormat> container) { vertices_ = std::move(container); }
    void setIndexContainer(std::shared_ptr<IndexContainerFreeFormat> container) { indices_ = std::move(container); }
    const std::shared_ptr<VertexContainerFreeFormat>& getVertexContainer() const { return vertices_; }
    const std::shared_ptr<IndexContainerFreeFormat>& getIndexContainer() const { return indices_; }
    void addSubset(MeshSubset subset) { subsets_.push_back(std::move(subset)); }
    void reserveSubsets(size_t count) { subsets_.reserve(count); }
    const std::vector<MeshSubset>& getSubsets() const { return subsets_; }
    void setBone(std::shared_ptr<Bone> bone) { bone_ = std::move(bone); }
    const std::shared_ptr<Bone>& getBone() const { return bone_; }
    bool isSkinned() const { return getBlendWeightCount(vertices_.get()) != 0; }
    const std::shared_ptr<VertexBuffer>& getVertexBuffer() const { return vertexBuffer_; }
    const std::shared_ptr<IndexBuffer>& getIndexBuffer() const { return indexBuffer_; }

    // Makes the device buffers that are still missing (software processing
    // for a skinned mesh); true when both exist. A failure is tried again on
    // the next call.
    bool prepareBuffers(RenderDevice& device);
    // prepareBuffers, then both buffers set on the device; nothing set on failure.
    bool setToDevice(RenderDevice& device);
    bool setToDevice(RenderDevice* device) { return device && setToDevice(*device); }
    bool setToDevice(const std::shared_ptr<RenderDevice>& device) { return setToDevice(device.get()); }
    // Every subset drawn in order, without touching material or texture.
    void drawSubsets(RenderDevice* device);

private:
    std::string name_;
    std::shared_ptr<VertexContainerFreeFormat> vertices_;
    std::shared_ptr<IndexContainerFreeFormat> indices_;
    std::vector<MeshSubset> subsets_;
    std::shared_ptr<VertexBuffer> vertexBuffer_;
    std::shared_ptr<IndexBuffer> indexBuffer_;
    std::shared_ptr<Bone> bone_;
};

// Sets each subset's material and texture on the device only when they
// change. Made per mesh: constructing it clears texture stage 0.
class MeshMaterialApplier {
public:
    MeshMaterialApplier(RenderDevice* device, float alphaFactor);
    // A subset without material leaves the device's material and texture.
    bool apply(const MeshSubset& subset);

private:
    RenderDevice* device_;
    std::shared_ptr<MeshMaterial> lastMaterial_;
    std::shared_ptr<Texture> lastTexture_;
    float alphaFactor_;
};

// Each subset's material through the applier, then the subset drawn.
void drawMeshWithMaterials(RenderDevice* device, const std::shared_ptr<Mesh>& mesh, MeshMaterialApplier& applier);

class Model {
public:
    Model() = default;
    virtual ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    size_t getMeshCount() const { return meshes_.size(); }
    // Empty at or beyond the count.
    std::shared_ptr<Mesh> getMesh(size_t index) const;
    std::shared_ptr<Bone> getBone(size_t index) const;
    size_t getBoneCount() const { return bones_.size(); }
    // The index in the bone list (the palette index), -1 when absent.
    int32_t findBoneIndex(const Bone* bone) const;
    const std::shared_ptr<Bone>& getRootBone() const { return rootBone_; }
    const std::vector<std::shared_ptr<MeshMaterial>>& getMaterials() const { return materials_; }

    void addBone(std::shared_ptr<Bone> bone) { bones_.push_back(std::move(bone)); }
    void addMesh(std::shared_ptr<Mesh> mesh) { meshes_.push_back(std::move(mesh)); }
    void addMaterial(std::shared_ptr<MeshMaterial> material) { materials_.push_back(std::move(material)); }
    void setRootBone(std::shared_ptr<Bone> bone) { rootBone_ = std::move(bone); }

    // Each bone's world matrix from its current matrices, and the inverses.
    void computeBindPose();
    const std::vector<math::vecmath::Matrix4>& getBindPose() const { return bindPose_; }
    const std::vector<math::vecmath::Matrix4>& getInverseBindPose() const { return inverseBindPose_; }

    // Every mesh's device buffers, also after a failure; true when all exist.
    bool prepareBuffers(RenderDevice& device);
    // World matrix, or bone palette and vertex blending, for one mesh.
    void setMeshTransforms(RenderDevice* device, const std::shared_ptr<Mesh>& mesh,
                           const math::vecmath::Matrix4& world);
    void setMeshTransforms(const std::shared_ptr<RenderDevice>& device, const std::shared_ptr<Mesh>& mesh,
                           const math::vecmath::Matrix4& world)
    {
        setMeshTransforms(device.get(), mesh, world);
    }
    // Every mesh in order; afterwards vertex blending and software vertex
    // processing are off.
    void draw(RenderDevice* device, const math::vecmath::Matrix4& world, bool useMaterials);

private:
    std::vector<std::shared_ptr<Bone>> bones_;
    std::vector<std::shared_ptr<Mesh>> meshes_;
    std::shared_ptr<Bone> rootBone_;
    std::vector<math::vecmath::Matrix4> bindPose_;
    std::vector<math::vecmath::Matrix4> inverseBindPose_;
    std::vector<std::shared_ptr<MeshMaterial>> materials_;
};

class ModelWithAnimation : public Model {
public:
    ~ModelWithAnimation() override;

    void addAnimationSet(std::shared_ptr<AnimationSet> set) { animationSets_.push_back(std::move(set)); }
    const std::vector<std::shared_ptr<AnimationSet>>& getAnimationSets() const { return animationSets_; }
    // The first set of exactly that name (letter case counts), else empty.
    std::shared_ptr<AnimationSet> findAnimationSet(const std::string& name) const;

private:
    std::vector<std::shared_ptr<AnimationSet>> animationSets_;
};

} // namespace nuvo::d3d
