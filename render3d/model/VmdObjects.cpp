/*
 * Reads a vmd file into a tree of objects. VmdObjectManagerConcrete::readObject reads a five-word
 * header and makes the object for its kind, or skips the bytes of an unknown kind. It then lets
 * the object read its child lists and its body, and only after that files the object under its id.
 * Because objects are filed only once they are fully read, a reference read in a body can name
 * only an object that ended earlier in the stream, such as a child or an earlier sibling. Each
 * class's addChild keeps the children of its kinds, the buffer classes check their sizes in
 * checkedBytes, and readVmdFile ends by checking every mesh.
 */
#include "render3d/model/VmdObjects.h"

#include <algorithm>
#include <bit>

namespace nuvo::d3d::vmd {

using io::IOFormatException;
using math::vecmath::Matrix4;
using math::vecmath::Vector3;
using math::vecmath::Vector4;

namespace {

void skipFully(io::InputStream& in, uint32_t n)
{
    // skip may move fewer bytes than asked, so it is called again. A result of 0 (end of stream)
    // or more than n throws rather than looping forever or wrapping n.
    while (n > 0) {
        const uint32_t skipped = in.skip(n);
        if (skipped == 0 || skipped > n)
            throw IOFormatException();
        n -= skipped;
    }
}

double readDouble(io::InputStream& in) { return std::bit_cast<double>(io::readUInt64(in)); }

Vector4 readVector4(io::InputStream& in)
{
    Vector4 v;
    v.x = io::readFloat(in);
    v.y = io::readFloat(in);
    v.z = io::readFloat(in);
    v.w = io::readFloat(in);
    return v;
}

Vector3 readVector3(io::InputStream& in)
{
    Vector3 v;
    v.x = io::readFloat(in);
    v.y = io::readFloat(in);
    v.z = io::readFloat(in);
    return v;
}

Matrix4 readMatrix(io::InputStream& in)
{
    Matrix4 m;
    for (auto& row : m.m)
        for (float& v : row)
            v = io::readFloat(in);
    return m;
}

// Every string in the file is capped at kMaxStringLength.
std::string readVmdString(io::InputStream& in) { return io::readString(in, kMaxStringLength); }

std::shared_ptr<VmdObject> createObject(uint32_t kind)
{
    // An unknown kind gives null, and readObject then skips that object's bytes.
    switch (kind) {
    case vmdKind("VmdF"): return std::make_shared<VmdFile>();
    case vmdKind("VmdV"): return std::make_shared<VmdFileVersion>();
    case vmdKind("Modl"): return std::make_shared<VmdModel>();
    case vmdKind("Mesh"): return std::make_shared<VmdMesh>();
    case vmdKind("MSub"): return std::make_shared<VmdSubset>();
    case vmdKind("Mtrl"): return std::make_shared<VmdMaterial>();
    case vmdKind("VtxB"): return std::make_shared<VmdVertexBuffer>();
    case vmdKind("IdxB"): return std::make_shared<VmdIndexBuffer>();
    case vmdKind("BytA"): return std::make_shared<VmdByteArray>();
    case vmdKind("Bone"): return std::make_shared<VmdBone>();
    case vmdKind("AniS"): return std::make_shared<VmdAnimationSet>();
    case vmdKind("Anim"): return std::make_shared<VmdBoneAnimation>();
    default: return nullptr;
    }
}

template <class T>
bool keepIfKind(const std::shared_ptr<VmdObject>& child, const char (&kind)[5], std::vector<std::shared_ptr<T>>& list)
{
    // Returns true whenever the kind matches, even when the object is not a T and nothing is kept.
    // A chain of these calls joined by || therefore stops at the first matching kind.
    if (child->getKind() != vmdKind(kind))
        return false;
    if (auto typed = std::dynamic_pointer_cast<T>(child))
        list.push_back(std::move(typed));
    return true;
}

template <class T>
bool replaceIfKind(const std::shared_ptr<VmdObject>& child, const char (&kind)[5], std::shared_ptr<T>& slot)
{
    // A later child of the same kind replaces the earlier one in the slot.
    if (child->getKind() != vmdKind(kind))
        return false;
    if (auto typed = std::dynamic_pointer_cast<T>(child))
        slot = std::move(typed);
    return true;
}

} // namespace

VmdObjectManager::~VmdObjectManager() = default;
VmdObject::~VmdObject() = default;

void VmdObject::addChild(const std::shared_ptr<VmdObject>&) {}

// Throws IOFormatException if the stream ends before all the body bytes are skipped.
void VmdObject::readBody() { skipFully(*stream_, header_.bodyBytes); }

void VmdObject::readChildrenAndBody(VmdObjectManager& manager, const VmdHeader& header, io::InputStream& stream)
{
    // The manager and stream must be set first, because addChild and readBody reach them through
    // readReference and stream().
    manager_ = &manager;
    header_ = header;
    stream_ = &stream;
    // Each child list starts with its own count word, and every object in it is read whole.
    // Unknown kinds come back null and are not offered to addChild.
    for (uint32_t list = 0; list < header.childListCount; ++list) {
        const uint32_t count = io::readUInt32(stream);
        for (uint32_t i = 0; i < count; ++i)
            if (auto child = manager.readObject(stream))
                addChild(child);
    }
    readBody();
    // After this, stream() is no longer valid for this object.
    stream_ = nullptr;
}

std::shared_ptr<VmdObject> VmdObjectManagerConcrete::readObject(io::InputStream& stream)
{
    // Counting from depth_ 0, the root runs at level 1 and the 32nd nested level still passes with
    // depth_ 31; a 33rd level throws.
    if (depth_ >= kMaxNesting)
        throw IOFormatException();
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(++d) {}
        // The destructor restores depth_ on a normal return and also when reading throws.
        ~Level() { --depth; }
    } level(depth_);

    VmdHeader header;
    header.kind = io::readUInt32(stream);
    header.id = io::readUInt32(stream);
    header.childListCount = io::readUInt32(stream);
    header.childBytes = io::readUInt32(stream);
    header.bodyBytes = io::readUInt32(stream);
    auto object = createObject(header.kind);
    if (!object) {
        // An unknown object is skipped by the two byte counts of its header and is never
        // registered.
        skipFully(stream, header.childBytes);
        skipFully(stream, header.bodyBytes);
        return nullptr;
    }
    object->readChildrenAndBody(*this, header, stream);
    // Registration comes after the children and body are read, so an object can never refer to
    // itself. On a duplicate id, emplace keeps the first object.
    objects_.emplace(header.id, object);
    return object;
}

std::shared_ptr<VmdObject> VmdObjectManagerConcrete::findObject(uint32_t id)
{
    auto it = objects_.find(id);
    // Null for an id not registered yet; readReference turns that into IOFormatException.
    return it == objects_.end() ? nullptr : it->second;
}

void VmdFileVersion::readBody()
{
    version_ = io::readUInt32(stream());
    second_ = io::readUInt32(stream());
}

void VmdByteArray::readBody()
{
    constexpr uint32_t kChunk = 65536;
    uint32_t left = getHeader().bodyBytes;
    // The vector grows one chunk of at most 65536 bytes at a time, so a body length larger than
    // the stream fails in readFully after at most one chunk beyond the bytes actually present. For
    // example, 150000 bytes are read as 65536, 65536 and 18928.
    while (left > 0) {
        const uint32_t chunk = std::min(left, kChunk);
        const size_t at = bytes_.size();
        bytes_.resize(at + chunk);
        io::readFully(stream(), bytes_.data() + at, chunk);
        left -= chunk;
    }
}

int64_t vertexSizeOfFormat(uint32_t format)
{
    int64_t size = 0;
    switch (format & 0x400E) {
    case 0x0000: break;
    case 0x0002: size = 12; break;       // x, y, z
    case 0x0004: size = 16; break;       // x, y, z, rhw
    case 0x4002: size = 16; break;       // x, y, z, w
    case 0x0006: size = 16; break;       // one blend weight
    case 0x0008: size = 20; break;
    case 0x000A: size = 24; break;
    case 0x000C: size = 28; break;
    case 0x000E: size = 32; break;
    default: return -1;
    }
    if (format & 0x010)
        size += 12; // normal
    if (format & 0x020)
        size += 4; // point size
    if (format & 0x040)
        size += 4; // diffuse
    if (format & 0x080)
        size += 4; // specular
    // Example: format 0x0112 masks to 0x0002 for 12 bytes, adds 12 for the 0x010 bit, and has
    // texCount 1 with two bits 0 at bit 16, giving 8 more, so 32 in total.
    const uint32_t texCount = (format >> 8) & 0xF;
    if (texCount > 8)
        return -1;
    for (uint32_t i = 0; i < texCount; ++i) {
        static constexpr int64_t kTexSize[4] = {8, 12, 16, 4};
        // Each texture set i takes two bits starting at bit 16 + 2i, and those bits index
        // kTexSize.
        size += kTexSize[(format >> (16 + 2 * i)) & 3];
    }
    return size;
}

void VmdVertexBuffer::addChild(const std::shared_ptr<VmdObject>& child) { replaceIfKind(child, "BytA", bytes_); }

void VmdVertexBuffer::readBody()
{
    // The body holds three words in order: format, stride and vertex count.
    format_ = io::readUInt32(stream());
    stride_ = io::readUInt32(stream());
    count_ = io::readUInt32(stream());
}

const std::vector<uint8_t>& VmdVertexBuffer::checkedBytes() const
{
    const int64_t vertexSize = vertexSizeOfFormat(format_);
    // Taking the max with 1 means a format of size 0 still needs a stride of at least 1, which
    // also keeps VmdMesh::check from dividing by zero.
    if (vertexSize < 0 || stride_ < std::max<int64_t>(vertexSize, 1) || stride_ > kMaxStride || !bytes_)
        throw IOFormatException();
    // The product is formed in 64 bits, so a count of 0xFFFFFFFF times a stride of 128 cannot wrap
    // into a false match.
    if (static_cast<uint64_t>(count_) * stride_ != bytes_->getBytes().size())
        throw IOFormatException();
    return bytes_->getBytes();
}

void VmdIndexBuffer::addChild(const std::shared_ptr<VmdObject>& child) { replaceIfKind(child, "BytA", bytes_); }

void VmdIndexBuffer::readBody()
{
    indexSize_ = io::readUInt32(stream());
    count_ = io::readUInt32(stream());
}

const std::vector<uint8_t>& VmdIndexBuffer::checkedBytes() const
{
    // Only index sizes 2 or 4 pass, which also gives the division in VmdMesh::check a nonzero
    // divisor.
    if ((indexSize_ != 2 && indexSize_ != 4) || !bytes_)
        throw IOFormatException();
    if (static_cast<uint64_t>(count_) * indexSize_ != bytes_->getBytes().size())
        throw IOFormatException();
    return bytes_->getBytes();
}

uint32_t VmdIndexBuffer::rawIndexAt(uint64_t index) const
{
    // Nothing is bounds-checked here, so callers check the position first. For example, with size
    // 2, the bytes 0x34 0x12 give 0x1234.
    const uint8_t* p = bytes_->getBytes().data() + index * indexSize_;
    uint32_t value = 0;
    for (uint32_t i = 0; i < indexSize_; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

uint32_t VmdIndexBuffer::indexAt(uint64_t index) const
{
    const auto& bytes = checkedBytes();
    // For example, 10 bytes of 2-byte indices allow positions 0 to 4.
    if (index >= bytes.size() / indexSize_)
        throw IOFormatException();
    return rawIndexAt(index);
}

uint32_t VmdIndexBuffer::maxIndexIn(uint64_t begin, uint64_t end) const
{
    constexpr uint64_t kBlock = 64;
    constexpr uint64_t kSuper = 4096;
    const uint64_t total = checkedBytes().size() / indexSize_;
    if (begin > end || end > total)
        throw IOFormatException();
    // Both tables are built in one pass on the first call and reused afterwards. With no indices
    // they stay empty, and the range loop does not run.
    if (blockMax_.empty() && total > 0) {
        blockMax_.assign((total + kBlock - 1) / kBlock, 0);
        superMax_.assign((total + kSuper - 1) / kSuper, 0);
        for (uint64_t i = 0; i < total; ++i) {
            const uint32_t v = rawIndexAt(i);
            blockMax_[i / kBlock] = std::max(blockMax_[i / kBlock], v);
            superMax_[i / kSuper] = std::max(superMax_[i / kSuper], v);
        }
    }
    uint32_t best = 0;
    for (uint64_t i = begin; i < end;) {
        // A table entry is used only when i is aligned to its block and the whole block lies
        // inside the range. For example, [100, 9000) costs 28 single reads, 62 blocks, 1
        // super-block, 12 blocks and 40 single reads, 143 steps in all.
        if (i % kSuper == 0 && end - i >= kSuper) {
            best = std::max(best, superMax_[i / kSuper]);
            i += kSuper;
        } else if (i % kBlock == 0 && end - i >= kBlock) {
            best = std::max(best, blockMax_[i / kBlock]);
            i += kBlock;
        } else {
            best = std::max(best, rawIndexAt(i));
            ++i;
        }
    }
    return best;
}

void VmdMaterial::readBody()
{
    name = readVmdString(stream());
    diffuse = readVector4(stream());
    ambient = readVector4(stream());
    specular = readVector4(stream());
    emissive = readVector4(stream());
    power = io::readFloat(stream());
    textureName = readVmdString(stream());
}

void VmdSubset::readBody()
{
    // The body holds five words, then the material reference, which must name a VmdMaterial read
    // earlier or be 0xFFFFFFFF.
    primitiveType = io::readUInt32(stream());
    startIndex = io::readUInt32(stream());
    indexCount = io::readUInt32(stream());
    minVertexIndex = io::readUInt32(stream());
    vertexCount = io::readUInt32(stream());
    material = readReference<VmdMaterial>();
}

void VmdSubset::checkRange(const VmdIndexBuffer& indices, uint64_t totalIndices, uint64_t totalVertices) const
{
    if (primitiveType < 1 || primitiveType > 5)
        throw IOFormatException();
    const uint64_t start = startIndex;
    // Sums use 64 bits, so they cannot wrap. For example, start 10 and count 5 need totalIndices
    // above 14. A start equal to totalIndices fails even when the count is 0.
    if (start >= totalIndices || (indexCount != 0 && start + indexCount - 1 >= totalIndices))
        throw IOFormatException();
    const uint64_t minVertex = minVertexIndex;
    if (minVertex >= totalVertices || (vertexCount != 0 && minVertex + vertexCount - 1 >= totalVertices))
        throw IOFormatException();
    // The range [start, start + indexCount) is already known to lie inside the buffer, as
    // maxIndexIn requires.
    if (indexCount != 0 && indices.maxIndexIn(start, start + indexCount) >= totalVertices)
        throw IOFormatException();
}

void VmdBone::readBody()
{
    // The parent reference follows the name and matrix, so a parent must end earlier in the stream
    // than its child bone.
    std::string name = readVmdString(stream());
    const Matrix4 matrix = readMatrix(stream());
    parent_ = readReference<VmdBone>();
    bone_ = std::make_shared<Bone>(std::move(name), matrix);
}

void VmdMesh::addChild(const std::shared_ptr<VmdObject>& child) { keepIfKind(child, "MSub", subsets); }

void VmdMesh::readBody()
{
    name = readVmdString(stream());
    vertexBuffer = readReference<VmdVertexBuffer>();
    indexBuffer = readReference<VmdIndexBuffer>();
    bone = readReference<VmdBone>();
}

void VmdMesh::check() const
{
    if (!vertexBuffer || !indexBuffer)
        throw IOFormatException();
    // The divisions run only after both checkedBytes calls have returned, so the stride and index
    // size are nonzero by then.
    const uint64_t totalVertices = vertexBuffer->checkedBytes().size() / vertexBuffer->getStride();
    const uint64_t totalIndices = indexBuffer->checkedBytes().size() / indexBuffer->getIndexSize();
    for (const auto& subset : subsets)
        subset->checkRange(*indexBuffer, totalIndices, totalVertices);
}

void VmdModel::addChild(const std::shared_ptr<VmdObject>& child)
{
    // Each child is kept in at most one list, the one for the first kind that matches; children of
    // other kinds are dropped.
    keepIfKind(child, "VtxB", vertexBuffers) || keepIfKind(child, "IdxB", indexBuffers) ||
        keepIfKind(child, "Mtrl", materials) || keepIfKind(child, "Bone", bones) || keepIfKind(child, "Mesh", meshes);
}

void VmdModel::readBody() { rootBone = readReference<VmdBone>(); }

void VmdBoneAnimation::readBody()
{
    // The target bone must have been read earlier; a missing reference is also an error here.
    auto target = readReference<VmdBone>();
    if (!target || !target->getBone())
        throw IOFormatException();
    animation_ = std::make_shared<KeyFrameAnimationSRT>(target->getBone());
    // Read first, sorted once: nothing is reserved from a count in the file.
    std::vector<KeyFrameAnimationSRT::VectorKey> scale;
    for (uint32_t n = io::readUInt32(stream()); n > 0; --n) {
        // Each key is a double time followed by a vector; a rotation key takes four floats, and a
        // scale or translation key takes three.
        const double time = readDouble(stream());
        scale.push_back({time, readVector3(stream())});
    }
    animation_->addScaleKeys(std::move(scale));
    std::vector<KeyFrameAnimationSRT::RotationKey> rotation;
    for (uint32_t n = io::readUInt32(stream()); n > 0; --n) {
        const double time = readDouble(stream());
        rotation.push_back({time, readVector4(stream())});
    }
    animation_->addRotationKeys(std::move(rotation));
    std::vector<KeyFrameAnimationSRT::VectorKey> translation;
    for (uint32_t n = io::readUInt32(stream()); n > 0; --n) {
        const double time = readDouble(stream());
        translation.push_back({time, readVector3(stream())});
    }
    animation_->addTranslationKeys(std::move(translation));
    // Called after all three key lists are added, so the length covers every key.
    animation_->updateLength();
}

void VmdAnimationSet::addChild(const std::shared_ptr<VmdObject>& child) { keepIfKind(child, "Anim", animations); }

void VmdAnimationSet::readBody() { name = readVmdString(stream()); }

std::shared_ptr<AnimationSet> VmdAnimationSet::createAnimationSet() const
{
    auto set = std::make_shared<AnimationSet>(name);
    for (const auto& animation : animations)
        set->addAnimation(animation->getAnimation());
    return set;
}

void VmdFile::addChild(const std::shared_ptr<VmdObject>& child)
{
    // A later version or model child replaces the earlier one, while every animation set is kept.
    replaceIfKind(child, "VmdV", version) || replaceIfKind(child, "Modl", model) ||
        keepIfKind(child, "AniS", animationSets);
}

std::shared_ptr<VmdFile> readVmdFile(io::InputStream& stream)
{
    VmdObjectManagerConcrete manager;
    // The root object must be a VmdF; a root of any other or unknown kind becomes null and throws.
    auto file = std::dynamic_pointer_cast<VmdFile>(manager.readObject(stream));
    if (!file || !file->version || file->version->getVersion() != 2 || !file->model)
        throw IOFormatException();
    // Every mesh is checked here, so a bad buffer or subset fails at read time; createMesh checks
    // it once more when the mesh is built.
    for (const auto& mesh : file->model->meshes)
        mesh->check();
    return file;
}

} // namespace nuvo::d3d::vmd
