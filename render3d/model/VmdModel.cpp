// Building a model from the objects of a vmd file, and the loaders over it.
#include "platform/io/FileInputStream.h"
#include "platform/util/ContentContext.h"
#include "render3d/ResourceLoading.h"
#include "render3d/model/VmdObjects.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nuvo::d3d::vmd {

using io::IOFormatException;

namespace {

// Reads the file in blocks: the objects are read a word at a time.
class BlockInputStream : public io::InputStream {
public:
    // at_ and size_ both start at 0, so the first read or readByte calls fill before anything is
    // copied.
    explicit BlockInputStream(io::InputStream& in) : in_(in), block_(65536) {}

    uint32_t read(void* buffer, uint32_t n) override
    {
        auto* out = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        // One fill may hold fewer bytes than asked for, so the loop refills until n bytes are
        // copied. It returns a short count only when fill finds the underlying stream at its end.
        while (done < n) {
            if (at_ == size_ && !fill())
                break;
            const uint32_t take = std::min(n - done, size_ - at_);
            std::memcpy(out + done, block_.data() + at_, take);
            at_ += take;
            done += take;
        }
        return done;
    }
    int readByte() override
    {
        // Returns -1 at the end of the stream; otherwise the uint8_t byte is returned as 0 to 255,
        // so a 0xFF byte is not mistaken for the end.
        if (at_ == size_ && !fill())
            return -1;
        return block_[at_++];
    }
    uint32_t skip(uint32_t n) override
    {
        // Buffered bytes are used up first and only the rest goes to the underlying stream. For
        // example, with 100 bytes buffered, skip(300) moves at_ to size_ and asks in_ to skip 200,
        // so the next read refills.
        const uint32_t buffered = std::min(n, size_ - at_);
        at_ += buffered;
        return n == buffered ? n : buffered + in_.skip(n - buffered);
    }

private:
    bool fill()
    {
        // at_ is reset before reading, so a fill that gets 0 bytes leaves at_ == size_ == 0 and
        // every later call reports the end again.
        at_ = 0;
        size_ = in_.read(block_.data(), static_cast<uint32_t>(block_.size()));
        return size_ > 0;
    }

    io::InputStream& in_;
    std::vector<uint8_t> block_;
    uint32_t at_ = 0;
    uint32_t size_ = 0;
};

} // namespace

std::shared_ptr<VertexContainerFreeFormat> VmdVertexBuffer::createContainer() const
{
    // checkedBytes throws IOFormatException before any container is made, so a bad buffer leaves
    // nothing behind.
    const auto& bytes = checkedBytes();
    auto container = std::make_shared<VertexContainerFreeFormat>();
    container->fvf = format_;
    container->stride = stride_;
    container->bytes = bytes;
    return container;
}

std::shared_ptr<IndexContainerFreeFormat> VmdIndexBuffer::createContainer() const
{
    const auto& bytes = checkedBytes();
    auto container = std::make_shared<IndexContainerFreeFormat>();
    container->indexSize = indexSize_;
    container->bytes = bytes;
    return container;
}

const std::shared_ptr<MeshMaterial>& VmdMaterial::createMaterial(util::ContentContext* context)
{
    // Later calls return the cached material and ignore their context, so the texture is looked up
    // at most once.
    if (material_)
        return material_;
    auto m = std::make_shared<MeshMaterial>();
    m->name = name;
    m->diffuse = diffuse;
    m->ambient = ambient;
    m->specular = specular;
    m->emissive = emissive;
    m->power = power;
    // With a null context, or an empty texture name, the material has no texture.
    if (context && !textureName.empty())
        m->texture = getTextureFromContext(context, textureName);
    material_ = std::move(m);
    return material_;
}

void VmdBone::linkToParent()
{
    if (!parent_)
        return;
    // A parent reference is optional, but when there is one, both this bone and the parent's bone
    // must exist.
    if (!parent_->getBone() || !bone_)
        throw IOFormatException();
    bone_->setParent(*parent_->getBone());
}

std::shared_ptr<Mesh> VmdMesh::createMesh() const
{
    // check runs first so both buffer references are non-null and every subset lies inside its
    // buffers before any container is built.
    check();
    auto mesh = std::make_shared<Mesh>(name);
    mesh->setVertexContainer(vertexBuffer->createContainer());
    mesh->setIndexContainer(indexBuffer->createContainer());
    if (bone) {
        if (!bone->getBone())
            throw IOFormatException();
        mesh->setBone(bone->getBone());
    }
    mesh->reserveSubsets(subsets.size());
    for (const auto& s : subsets) {
        MeshSubset subset;
        subset.primitiveType = s->primitiveType;
        subset.startIndex = s->startIndex;
        subset.indexCount = s->indexCount;
        subset.minVertexIndex = s->minVertexIndex;
        subset.vertexCount = s->vertexCount;
        // getMaterial is empty until createMaterial has run on that VmdMaterial; createModel makes
        // all materials before any mesh for this reason.
        subset.material = s->material ? s->material->getMaterial() : nullptr;
        mesh->addSubset(std::move(subset));
    }
    return mesh;
}

std::shared_ptr<ModelWithAnimation> VmdModel::createModel(util::ContentContext* context)
{
    auto model = std::make_shared<ModelWithAnimation>();
    // Each bone is linked before it is added. Linking needs only the parent's Bone, which
    // VmdBone::readBody already made, so the order of bones in the file does not matter here.
    for (const auto& bone : bones) {
        bone->linkToParent();
        model->addBone(bone->getBone());
    }
    if (rootBone)
        model->setRootBone(rootBone->getBone());
    // Materials must come before meshes, because createMesh copies each subset's already made
    // material.
    for (const auto& material : materials)
        model->addMaterial(material->createMaterial(context));
    for (const auto& mesh : meshes)
        model->addMesh(mesh->createMesh());
    // The bind pose is computed only after every bone and mesh is in the model.
    model->computeBindPose();
    return model;
}

std::shared_ptr<ModelWithAnimation> buildModelFromVmd(VmdFile& file, util::ContentContext* context)
{
    // Repeats readVmdFile's checks on the version and the model, because this function takes any
    // VmdFile.
    if (!file.version || file.version->getVersion() != 2 || !file.model)
        throw IOFormatException();
    auto model = file.model->createModel(context);
    for (const auto& set : file.animationSets)
        model->addAnimationSet(set->createAnimationSet());
    return model;
}

std::shared_ptr<ModelWithAnimation> readVmdModel(io::InputStream& stream, util::ContentContext* context)
{
    const auto file = readVmdFile(stream);
    return buildModelFromVmd(*file, context);
}

std::shared_ptr<ModelWithAnimation> loadVmdModel(io::InputStream& stream, util::ContentContext* context)
{
    // Only io::IOException and types derived from it become an empty result; any other exception
    // still propagates.
    try {
        return readVmdModel(stream, context);
    } catch (const io::IOException&) {
        return nullptr;
    }
}

std::shared_ptr<ModelWithAnimation> loadVmdModelFile(const std::string& path, util::ContentContext* context)
{
    io::FileInputStream file(path);
    // A file that cannot be opened gives an empty result without an exception.
    if (!file.isOpen())
        return nullptr;
    std::shared_ptr<ModelWithAnimation> model;
    {
        // The block stream holds a reference to file, so the inner scope ends it before file is
        // closed.
        BlockInputStream in(file);
        model = loadVmdModel(in, context);
    }
    file.close();
    return model;
}

} // namespace nuvo::d3d::vmd
