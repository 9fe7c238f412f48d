// The objects of a vmd model file: a tree of tagged objects (five header
// words, child lists, body) whose ids let later objects refer to earlier ones.
#pragma once

#include "platform/io/InputStream.h"
#include "platform/math/Matrix4.h"
#include "platform/math/Vector.h"
#include "render3d/model/Animation.h"
#include "render3d/model/Bone.h"
#include "render3d/model/Model.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nuvo::util {
class ContentContext;
}

namespace nuvo::d3d::vmd {

// The kind word of four ASCII bytes in file order.
constexpr uint32_t vmdKind(const char (&k)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(k[0])) | static_cast<uint32_t>(static_cast<uint8_t>(k[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(k[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(k[3])) << 24;
}

constexpr uint32_t kNoReference = 0xFFFFFFFFu;
// Objects nest at most this deep (the root is level 1).
constexpr int kMaxNesting = 32;
constexpr uint32_t kMaxStride = 128;
constexpr uint32_t kMaxStringLength = 1048576;

struct VmdHeader {
    uint32_t kind = 0;
    uint32_t id = 0;
    uint32_t childListCount = 0;
    uint32_t childBytes = 0;
    uint32_t bodyBytes = 0;
};

class VmdObject;

class VmdObjectManager {
public:
    virtual ~VmdObjectManager();
    // Empty for an object of unrecognised kind, which is skipped.
    virtual std::shared_ptr<VmdObject> readObject(io::InputStream& stream) = 0;
    virtual std::shared_ptr<VmdObject> findObject(uint32_t id) = 0;
};

class VmdObject {
public:
    virtual ~VmdObject();
    // Offered every object of the child lists; keeps those of its kinds.
    virtual void addChild(const std::shared_ptr<VmdObject>& child);
    // The base skips the body bytes.
    virtual void readBody();

    void readChildrenAndBody(VmdObjectManager& manager, const VmdHeader& header, io::InputStream& stream);
    const VmdHeader& getHeader() const { return header_; }
    uint32_t getKind() const { return header_.kind; }
    uint32_t getId() const { return header_.id; }

protected:
    io::InputStream& stream() { return *stream_; }
    // None for 0xFFFFFFFF; an id not entered yet or an object of another
    // class is a format error.
    template <class T>
    std::shared_ptr<T> readReference()
    {
        const uint32_t id = io::readUInt32(*stream_);
        if (id == kNoReference)
            return nullptr;
        auto found = std::dynamic_pointer_cast<T>(manager_->findObject(id));
        if (!found)
            throw io::IOFormatException();
        return found;
    }

private:
    VmdObjectManager* manager_ = nullptr;
    VmdHeader header_;
    io::InputStream* stream_ = nullptr;
};

class VmdFileVersion : public VmdObject {
public:
    void readBody() override;
    uint32_t getVersion() const { return version_; }
    uint32_t getSecondWord() const { return second_; }

private:
    uint32_t version_ = 0;
    uint32_t second_ = 0;
};

class VmdByteArray : public VmdObject {
public:
    // Reads the body bytes as far as they are there, so a length the file
    // cannot hold fails before anything of that size is kept.
    void readBody() override;
    const std::vector<uint8_t>& getBytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The size of one vertex of a flexible vertex format; -1 for a code that names
// no valid layout.
int64_t vertexSizeOfFormat(uint32_t format);

class VmdVertexBuffer : public VmdObject {
public:
    void addChild(const std::shared_ptr<VmdObject>& child) override;
    void readBody() override;
    uint32_t getFormat() const { return format_; }
    uint32_t getStride() const { return stride_; }
    uint32_t getCount() const { return count_; }
    // The vertex bytes after the checks of a container: the stride holds at
    // least one vertex of the format and at most 128 bytes, the byte array is
    // there and is count x stride long.
    const std::vector<uint8_t>& checkedBytes() const;
    // A container of its own with a copy of the checked bytes.
    std::shared_ptr<VertexContainerFreeFormat> createContainer() const;

private:
    uint32_t format_ = 0;
    uint32_t stride_ = 0;
    uint32_t count_ = 0;
    std::shared_ptr<VmdByteArray> bytes_;
};

class VmdIndexBuffer : public VmdObject {
public:
    void addChild(const std::shared_ptr<VmdObject>& child) override;
    void readBody() override;
    uint32_t getIndexSize() const { return indexSize_; }
    uint32_t getCount() const { return count_; }
    // Index size 2 or 4, the byte array there and count x size long.
    const std::vector<uint8_t>& checkedBytes() const;
    std::shared_ptr<IndexContainerFreeFormat> createContainer() const;
    // The index-th index (little-endian, of the index size).
    uint32_t indexAt(uint64_t index) const;
    // The largest index of [begin, end), 0 for an empty range; the range must
    // lie inside the checked bytes. Many subsets over one large buffer each
    // cost a few hundred reads, not their length.
    uint32_t maxIndexIn(uint64_t begin, uint64_t end) const;

private:
    uint32_t rawIndexAt(uint64_t index) const;

    uint32_t indexSize_ = 0;
    uint32_t count_ = 0;
    std::shared_ptr<VmdByteArray> bytes_;
    // Maxima of blocks of 64 and of 4096 indices, made on first use.
    mutable std::vector<uint32_t> blockMax_;
    mutable std::vector<uint32_t> superMax_;
};

class VmdMaterial : public VmdObject {
public:
    void readBody() override;
    std::string name;
    math::vecmath::Vector4 diffuse, ambient, specular, emissive; // red, green, blue, alpha
    float power = 0.0f;
    std::string textureName;

    // The material, made once and shared by every subset that refers to this
    // object; its texture is looked up by name in the context, if one is given.
    const std::shared_ptr<MeshMaterial>& createMaterial(util::ContentContext* context);
    const std::shared_ptr<MeshMaterial>& getMaterial() const { return material_; }

private:
    std::shared_ptr<MeshMaterial> material_;
};

class VmdSubset : public VmdObject {
public:
    void readBody() override;
    // Primitive type 1 to 5; start index and the last index inside the index
    // buffer, minimum vertex index and the last vertex inside the vertex
    // buffer, every index used below totalVertices; all in 64 bits.
    void checkRange(const VmdIndexBuffer& indices, uint64_t totalIndices, uint64_t totalVertices) const;

    uint32_t primitiveType = 0;
    uint32_t startIndex = 0;
    uint32_t indexCount = 0;
    uint32_t minVertexIndex = 0;
    uint32_t vertexCount = 0;
    std::shared_ptr<VmdMaterial> material;
};

class VmdBone : public VmdObject {
public:
    void readBody() override;
    const std::shared_ptr<Bone>& getBone() const { return bone_; }
    const std::shared_ptr<VmdBone>& getParent() const { return parent_; }
    // Moves the bone under its parent's bone, if it has a parent.
    void linkToParent();

private:
    std::shared_ptr<Bone> bone_;
    std::shared_ptr<VmdBone> parent_;
};

class VmdMesh : public VmdObject {
public:
    void addChild(const std::shared_ptr<VmdObject>& child) override;
    void readBody() override;
    // Every check of building the mesh: both buffers referred to and sound,
    // every subset inside them.
    void check() const;
    // The mesh with its own copies of the buffers, its bone and its subsets;
    // the subsets' materials must have been made.
    std::shared_ptr<Mesh> createMesh() const;

    std::string name;
    std::shared_ptr<VmdVertexBuffer> vertexBuffer;
    std::shared_ptr<VmdIndexBuffer> indexBuffer;
    std::shared_ptr<VmdBone> bone;
    std::vector<std::shared_ptr<VmdSubset>> subsets;
};

class VmdModel : public VmdObject {
public:
    void addChild(const std::shared_ptr<VmdObject>& child) override;
    void readBody() override;

    std::vector<std::shared_ptr<VmdVertexBuffer>> vertexBuffers;
    std::vector<std::shared_ptr<VmdIndexBuffer>> indexBuffers;
    std::vector<std::shared_ptr<VmdMaterial>> materials;
    std::vector<std::shared_ptr<VmdBone>> bones;
    std::vector<std::shared_ptr<VmdMesh>> meshes;
    std::shared_ptr<VmdBone> rootBone;

    // Bones linked in file order, root bone, materials, meshes, bind pose.
    std::shared_ptr<ModelWithAnimation> createModel(util::ContentContext* context);
};

class VmdBoneAnimation : public VmdObject {
public:
    void readBody() override;
    const std::shared_ptr<KeyFrameAnimationSRT>& getAnimation() const { return animation_; }

private:
    std::shared_ptr<KeyFrameAnimationSRT> animation_;
};

class VmdAnimationSet : public VmdObject {
public:
    void addChild(const std::shared_ptr<VmdObject>& child) override;
    void readBody() override;
    std::shared_ptr<AnimationSet> createAnimationSet() const;

    std::string name;
    std::vector<std::shared_ptr<VmdBoneAnimation>> animations;
};

class VmdFile : public VmdObject {
public:
    void addChild(const std::shared_ptr<VmdObject>& child) override;

    std::shared_ptr<VmdFileVersion> version;
    std::shared_ptr<VmdModel> model;
    std::vector<std::shared_ptr<VmdAnimationSet>> animationSets;
};

class VmdObjectManagerConcrete : public VmdObjectManager {
public:
    std::shared_ptr<VmdObject> readObject(io::InputStream& stream) override;
    std::shared_ptr<VmdObject> findObject(uint32_t id) override;

private:
    std::map<uint32_t, std::shared_ptr<VmdObject>> objects_;
    int depth_ = 0;
};

// Reads the root object, which must be a "VmdF" holding a "VmdV" of version 2
// and a "Modl", and checks every mesh of the model. Throws IOFormatException.
std::shared_ptr<VmdFile> readVmdFile(io::InputStream& stream);

// The model of a file read by readVmdFile, with its animation sets; textures
// are looked up in the context when one is given. Throws IOFormatException.
std::shared_ptr<ModelWithAnimation> buildModelFromVmd(VmdFile& file, util::ContentContext* context);
// readVmdFile and buildModelFromVmd; the vmd objects are gone on return.
std::shared_ptr<ModelWithAnimation> readVmdModel(io::InputStream& stream, util::ContentContext* context);
// readVmdModel, empty on any read or format error; nothing is reported.
std::shared_ptr<ModelWithAnimation> loadVmdModel(io::InputStream& stream, util::ContentContext* context);
// loadVmdModel of the file; empty when it cannot be opened.
std::shared_ptr<ModelWithAnimation> loadVmdModelFile(const std::string& path, util::ContentContext* context);

} // namespace nuvo::d3d::vmd
