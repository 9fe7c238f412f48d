/*
 * Serializes vmd model trees into byte strings. VmdBody appends little-endian numbers,
 * length-prefixed strings, colours, matrices and animation keys to its bytes, and the vmdobj
 * helpers use it to build each object's body. A VmdNode holds a four-byte kind, an id, any number
 * of child lists and a body. encode writes the header, then each list as a count followed by its
 * children's encodings (recursively), then the body. Header words that a test sets on a node
 * replace the computed ones, but the contents are written unchanged.
 */
#include "tools/writers/vmd_writer.h"

#include <bit>
#include <cstring>

namespace writers {

// Writes the lowest byte first, so 0x01020304 becomes the bytes 04 03 02 01.
VmdBody& VmdBody::u32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

VmdBody& VmdBody::u64(uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
}

// Floats and doubles go out as their IEEE bit patterns through the integer writers, so they are
// little-endian as well.
VmdBody& VmdBody::f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
VmdBody& VmdBody::f64(double v) { return u64(std::bit_cast<uint64_t>(v)); }

VmdBody& VmdBody::str(const std::string& s)
{
    u32(static_cast<uint32_t>(s.size()));
    bytes += s;
    return *this;
}

VmdBody& VmdBody::colour(float r, float g, float b, float a) { return f32(r).f32(g).f32(b).f32(a); }

// Writes each float of m.m in the order the rows and their elements iterate, with no count or size
// before them.
VmdBody& VmdBody::matrix(const nuvo::math::vecmath::Matrix4& m)
{
    for (const auto& row : m.m)
        for (float v : row)
            f32(v);
    return *this;
}

VmdBody& VmdBody::raw(const std::string& b)
{
    bytes += b;
    return *this;
}

// A vector key is 20 bytes, an 8-byte time and three floats; a rotation key adds a fourth float,
// for 24.
VmdBody& VmdBody::vectorKey(double time, float x, float y, float z) { return f64(time).f32(x).f32(y).f32(z); }

VmdBody& VmdBody::rotationKey(double time, float x, float y, float z, float w)
{
    return f64(time).f32(x).f32(y).f32(z).f32(w);
}

std::string VmdNode::encode() const
{
    // Every child list is preceded by its own element count, so a list of two children writes a 2
    // and then both encodings back to back.
    std::string children;
    for (const auto& l : lists) {
        VmdBody count;
        count.u32(static_cast<uint32_t>(l.size()));
        children += count.bytes;
        for (const auto& child : l)
            children += child.encode();
    }
    // The kind is padded with spaces or cut to exactly four bytes, so "Bon" becomes "Bon ".
    std::string k = kind;
    k.resize(4, ' ');
    // The header is 20 bytes: kind, id, list count, child bytes and body bytes. A childless node
    // with an 8-byte body gets words 0, 0 and 8 and encodes to 28 bytes. Putting it alone in a
    // parent's list gives the parent a child-bytes word of 32: 4 for the count plus 28.
    VmdBody header;
    header.raw(k)
        .u32(id)
        .u32(childListCount.value_or(static_cast<uint32_t>(lists.size())))
        .u32(childBytes.value_or(static_cast<uint32_t>(children.size())))
        .u32(bodyBytes.value_or(static_cast<uint32_t>(body.size())));
    return header.bytes + children + body;
}

namespace vmdobj {

VmdNode node(const std::string& kind, uint32_t id, const VmdBody& body)
{
    VmdNode n;
    n.kind = kind;
    n.id = id;
    n.body = body.bytes;
    return n;
}

VmdNode file(std::vector<VmdNode> children) { return node("VmdF", 0).list(std::move(children)); }

VmdNode version(uint32_t id, uint32_t v, uint32_t second) { return node("VmdV", id, VmdBody().u32(v).u32(second)); }

VmdNode model(uint32_t id, uint32_t rootRef, std::vector<VmdNode> children)
{
    // An empty children vector adds no list, so the list-count word is 0 rather than 1 list
    // holding zero entries.
    VmdNode n = node("Modl", id, VmdBody().ref(rootRef));
    if (!children.empty())
        n.list(std::move(children));
    return n;
}

VmdNode byteArray(uint32_t id, const std::string& bytes) { return node("BytA", id, VmdBody().raw(bytes)); }

VmdNode vertexBuffer(uint32_t id, uint32_t format, uint32_t stride, uint32_t count, std::optional<VmdNode> bytes)
{
    // The optional byte array becomes the node's only child list; without it the node has no lists
    // at all.
    VmdNode n = node("VtxB", id, VmdBody().u32(format).u32(stride).u32(count));
    if (bytes)
        n.list({*bytes});
    return n;
}

VmdNode indexBuffer(uint32_t id, uint32_t indexSize, uint32_t count, std::optional<VmdNode> bytes)
{
    VmdNode n = node("IdxB", id, VmdBody().u32(indexSize).u32(count));
    if (bytes)
        n.list({*bytes});
    return n;
}

VmdNode material(uint32_t id, const std::string& name, const std::string& texture)
{
    // Fills in fixed diffuse, ambient, specular and emissive colours and a specular power of 8.
    return material(id, name, {1, 0.5f, 0.25f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, 8, texture);
}

VmdNode material(uint32_t id, const std::string& name, const VmdColour& diffuse, const VmdColour& ambient,
                 const VmdColour& specular, const VmdColour& emissive, float power, const std::string& texture)
{
    return node("Mtrl", id,
                VmdBody()
                    .str(name)
                    .colour(diffuse.r, diffuse.g, diffuse.b, diffuse.a)
                    .colour(ambient.r, ambient.g, ambient.b, ambient.a)
                    .colour(specular.r, specular.g, specular.b, specular.a)
                    .colour(emissive.r, emissive.g, emissive.b, emissive.a)
                    .f32(power)
                    .str(texture));
}

VmdNode bone(uint32_t id, const std::string& name, const nuvo::math::vecmath::Matrix4& local, uint32_t parentRef)
{
    return node("Bone", id, VmdBody().str(name).matrix(local).ref(parentRef));
}

VmdNode subset(uint32_t id, uint32_t primitiveType, uint32_t start, uint32_t count, uint32_t minVertex,
               uint32_t vertexCount, uint32_t materialRef)
{
    return node("MSub", id,
                VmdBody().u32(primitiveType).u32(start).u32(count).u32(minVertex).u32(vertexCount).ref(materialRef));
}

VmdNode mesh(uint32_t id, const std::string& name, uint32_t vertexRef, uint32_t indexRef, uint32_t boneRef,
             std::vector<VmdNode> subsets)
{
    VmdNode n = node("Mesh", id, VmdBody().str(name).ref(vertexRef).ref(indexRef).ref(boneRef));
    if (!subsets.empty())
        n.list(std::move(subsets));
    return n;
}

VmdNode animation(uint32_t id, uint32_t targetRef, const VmdKeys& keys)
{
    VmdBody body;
    body.ref(targetRef);
    // The lists go out in the order scale, rotation, translation. Each is a count, then per key an
    // 8-byte time and all of that key's floats. The number of floats per key is not written, so a
    // reader must already know it for each list.
    for (const auto* list : {&keys.scale, &keys.rotation, &keys.translation}) {
        body.u32(static_cast<uint32_t>(list->size()));
        for (const auto& [time, values] : *list) {
            body.f64(time);
            for (float v : values)
                body.f32(v);
        }
    }
    return node("Anim", id, body);
}

VmdNode animationSet(uint32_t id, const std::string& name, std::vector<VmdNode> animations)
{
    VmdNode n = node("AniS", id, VmdBody().str(name));
    if (!animations.empty())
        n.list(std::move(animations));
    return n;
}

std::string indices16(const std::vector<uint16_t>& indices)
{
    VmdBody b;
    for (uint16_t i : indices) {
        // Low byte then high byte, the same order VmdBody uses for wider values.
        b.bytes.push_back(static_cast<char>(i & 0xFF));
        b.bytes.push_back(static_cast<char>(i >> 8));
    }
    return b.bytes;
}

std::string indices32(const std::vector<uint32_t>& indices)
{
    VmdBody b;
    for (uint32_t i : indices)
        b.u32(i);
    return b.bytes;
}

std::string floats(const std::vector<float>& values)
{
    VmdBody b;
    for (float v : values)
        b.f32(v);
    return b.bytes;
}

} // namespace vmdobj

} // namespace writers
