/*
 * Builds triangle geometry for models and encodes it as a vmd model file. Geometry holds unshared
 * vertices and 16-bit indices: the shape helpers box, cylinder and sphere fill it triangle by
 * triangle, and the transforms edit it in place and return it so calls can chain. ModelBuilder
 * collects materials, bones, parts (a geometry tied to one bone and one material) and animation
 * sets, each referred to by the index its adder returns. encode then gives every object an id,
 * merges each bone's parts into one mesh with a subset per material, and appends the animation
 * sets after the model.
 */
#include "tools/gameassets/ModelBuilder.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace gameassets {

namespace {

using writers::VmdBody;
using writers::VmdNode;
namespace vmdobj = writers::vmdobj;

constexpr uint32_t kFormat = 0x112; // position, normal, one texture coordinate pair
// Eight floats of four bytes per vertex: position, normal, then u and v, written in that order by
// encode.
constexpr uint32_t kStride = 32;
constexpr float kPi = std::numbers::pi_v<float>;

Vec sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec normalised(const Vec& v)
{
    const float l = std::sqrt(dot(v, v));
    // A zero-length vector yields +y instead of dividing by zero.
    return l > 0 ? Vec{v.x / l, v.y / l, v.z / l} : Vec{0, 1, 0};
}

Vertex vertex(const Vec& p, const Vec& n, float u, float v) { return {p, n, u, v}; }

} // namespace

void Geometry::append(const Geometry& other)
{
    // The other geometry's indices count from its own first vertex, so they are shifted by this
    // one's vertex count; with 4 vertices here, its index 2 becomes 6.
    const auto base = static_cast<uint16_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (uint16_t i : other.indices)
        indices.push_back(static_cast<uint16_t>(base + i));
}

void Geometry::triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Vec& hint)
{
    // Keeps every new index within uint16_t range.
    if (vertices.size() + 3 > 65535)
        throw std::length_error("a model part holds too many vertices");
    const auto base = static_cast<uint16_t>(vertices.size());
    vertices.push_back(a);
    // The edge cross product is the normal of the order a, b, c; when it points away from hint, b
    // and c swap, so each stored triangle turns the same way as seen from the hint's side.
    const bool front = dot(cross(sub(b.p, a.p), sub(c.p, a.p)), hint) >= 0;
    vertices.push_back(front ? b : c);
    vertices.push_back(front ? c : b);
    indices.insert(indices.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
}

Geometry& Geometry::scaled(float sx, float sy, float sz)
{
    for (Vertex& v : vertices) {
        v.p = {v.p.x * sx, v.p.y * sy, v.p.z * sz};
        // Normals are divided by the scale, not multiplied, so they stay perpendicular to the
        // stretched surface; scaling x by 2 turns a normal (1, 1, 0) into (0.5, 1, 0) before
        // renormalising.
        v.n = normalised({v.n.x / sx, v.n.y / sy, v.n.z / sz});
    }
    return *this;
}

Geometry& Geometry::moved(float tx, float ty, float tz)
{
    for (Vertex& v : vertices)
        v.p = {v.p.x + tx, v.p.y + ty, v.p.z + tz};
    return *this;
}

Geometry& Geometry::turnedY(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    for (Vertex& v : vertices) {
        // Rotation about y; a = pi/2 takes (1, 0, 0) to (0, 0, -1). Normals turn with the
        // positions, and rotation keeps their length.
        v.p = {c * v.p.x + s * v.p.z, v.p.y, -s * v.p.x + c * v.p.z};
        v.n = {c * v.n.x + s * v.n.z, v.n.y, -s * v.n.x + c * v.n.z};
    }
    return *this;
}

Geometry& Geometry::turnedX(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    for (Vertex& v : vertices) {
        // Rotation about x; a = pi/2 takes (0, 1, 0) to (0, 0, 1).
        v.p = {v.p.x, c * v.p.y - s * v.p.z, s * v.p.y + c * v.p.z};
        v.n = {v.n.x, c * v.n.y - s * v.n.z, s * v.n.y + c * v.n.z};
    }
    return *this;
}

Geometry& Geometry::turnedZ(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    for (Vertex& v : vertices) {
        // Rotation about z; a = pi/2 takes (1, 0, 0) to (0, 1, 0).
        v.p = {c * v.p.x - s * v.p.y, s * v.p.x + c * v.p.y, v.p.z};
        v.n = {c * v.n.x - s * v.n.y, s * v.n.x + c * v.n.y, v.n.z};
    }
    return *this;
}

Geometry& Geometry::inverted()
{
    for (Vertex& v : vertices)
        v.n = {-v.n.x, -v.n.y, -v.n.z};
    // Swapping each triangle's last two indices reverses its winding to match the flipped normals;
    // an incomplete trailing triple is left alone.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        std::swap(indices[i + 1], indices[i + 2]);
    return *this;
}

Geometry box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    Geometry g;
    const Vec c[8] = {{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x1, y1, z0},
                      {x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}, {x1, y1, z1}};
    // Each face: four corners in order around it and its normal.
    const int faces[6][4] = {{0, 1, 3, 2}, {5, 4, 6, 7}, {4, 0, 2, 6}, {1, 5, 7, 3}, {2, 3, 7, 6}, {4, 5, 1, 0}};
    const Vec normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        const Vec& n = normals[f];
        // The corners get texture coordinates (0,1), (1,1), (1,0), (0,0), so each face shows the
        // whole texture, and the quad splits along its a-d diagonal into two triangles.
        const Vertex a = vertex(c[faces[f][0]], n, 0, 1), b = vertex(c[faces[f][1]], n, 1, 1),
                     d = vertex(c[faces[f][2]], n, 1, 0), e = vertex(c[faces[f][3]], n, 0, 0);
        g.triangle(a, b, d, n);
        g.triangle(a, d, e, n);
    }
    return g;
}

Geometry cylinder(float r0, float r1, float y0, float y1, int segments)
{
    Geometry g;
    // The normal's y part for a side that narrows upwards: r0 = 1, r1 = 0 over a height of 2 gives
    // slope 0.5, tilting the normals up.
    const float slope = (r0 - r1) / (y1 - y0);
    for (int i = 0; i < segments; ++i) {
        const float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
        const float u0 = float(i) / float(segments), u1 = float(i + 1) / float(segments);
        const Vec n0 = normalised({std::cos(a0), slope, std::sin(a0)}), n1 = normalised({std::cos(a1), slope, std::sin(a1)});
        const Vertex b0 = vertex({r0 * std::cos(a0), y0, r0 * std::sin(a0)}, n0, u0, 1);
        const Vertex b1 = vertex({r0 * std::cos(a1), y0, r0 * std::sin(a1)}, n1, u1, 1);
        const Vertex t0 = vertex({r1 * std::cos(a0), y1, r1 * std::sin(a0)}, n0, u0, 0);
        const Vertex t1 = vertex({r1 * std::cos(a1), y1, r1 * std::sin(a1)}, n1, u1, 0);
        // The winding hint is the mean of the segment's two edge normals, pointing out of its
        // middle.
        const Vec side = normalised({n0.x + n1.x, n0.y + n1.y, n0.z + n1.z});
        // An end with zero radius makes one side triangle a line and has no cap, so those
        // triangles are skipped; a cone keeps one side triangle per segment.
        if (r0 > 0)
            g.triangle(b0, b1, t1, side);
        if (r1 > 0)
            g.triangle(b0, t1, t0, side);
        // Caps are fans from the axis with flat normals straight down or up and the centre at
        // texture coordinate (0.5, 0.5).
        if (r0 > 0)
            g.triangle(vertex({0, y0, 0}, {0, -1, 0}, 0.5f, 0.5f), vertex(b0.p, {0, -1, 0}, 0, 0),
                       vertex(b1.p, {0, -1, 0}, 1, 0), {0, -1, 0});
        if (r1 > 0)
            g.triangle(vertex({0, y1, 0}, {0, 1, 0}, 0.5f, 0.5f), vertex(t0.p, {0, 1, 0}, 0, 0),
                       vertex(t1.p, {0, 1, 0}, 1, 0), {0, 1, 0});
    }
    return g;
}

Geometry sphere(float cx, float cy, float cz, float r, int slices, int stacks)
{
    Geometry g;
    auto at = [&](int i, int j) {
        const float a = 2 * kPi * float(i) / float(slices);
        // a runs around y from +x; b runs from the top pole (j = 0) to the bottom pole (j =
        // stacks).
        const float b = kPi * float(j) / float(stacks);
        const Vec n{std::sin(b) * std::cos(a), std::cos(b), std::sin(b) * std::sin(a)};
        return vertex({cx + r * n.x, cy + r * n.y, cz + r * n.z}, n, float(i) / float(slices), float(j) / float(stacks));
    };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const Vertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            const Vec out = normalised({a.n.x + b.n.x + c.n.x + d.n.x, a.n.y + b.n.y + c.n.y + d.n.y,
                                        a.n.z + b.n.z + c.n.z + d.n.z});
            // In the top row a and b both sit on the pole, and in the bottom row c and d do, so
            // those degenerate triangles are left out.
            if (j != 0)
                g.triangle(a, b, c, out);
            if (j != stacks - 1)
                g.triangle(a, c, d, out);
        }
    return g;
}

int ModelBuilder::material(const std::string& name, const Colour& colour, const std::string& texture,
                           const Colour& emissive)
{
    materials_.push_back({name, texture, colour, emissive});
    // The returned index is the handle that add takes.
    return static_cast<int>(materials_.size()) - 1;
}

int ModelBuilder::bone(const std::string& name, const nuvo::math::vecmath::Matrix4& local, int parent)
{
    bones_.push_back({name, local, parent});
    // parent is an earlier bone's index or negative for none; encode maps a negative one to
    // kVmdNone.
    return static_cast<int>(bones_.size()) - 1;
}

void ModelBuilder::add(int bone, int material, const Geometry& geometry) { parts_.push_back({bone, material, geometry}); }

void ModelBuilder::animationSet(const std::string& name, std::vector<Track> tracks)
{
    sets_.push_back({name, std::move(tracks)});
}

std::string ModelBuilder::encode() const
{
    using namespace vmdobj;
    // The model node names the first bone as its root.
    if (bones_.empty())
        throw std::logic_error("a model needs a root bone");
    // Object ids: materials, bones, then per mesh its buffers and subsets.
    uint32_t next = 2;
    // Ids start at 2, since 1 is the model's. With 3 materials and 2 bones, materials take 2 to 4,
    // bones 5 and 6, and the meshes start at 7.
    const uint32_t materialBase = next;
    next += static_cast<uint32_t>(materials_.size());
    const uint32_t boneBase = next;
    next += static_cast<uint32_t>(bones_.size());

    std::vector<VmdNode> children;
    for (size_t i = 0; i < materials_.size(); ++i) {
        const MaterialDef& m = materials_[i];
        const Colour& c = m.colour;
        children.push_back(vmdobj::material(materialBase + uint32_t(i), m.name, {c.r, c.g, c.b, c.a},
                                    {c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a}, {0.3f, 0.3f, 0.3f, 1},
                                    {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a}, 12, m.texture));
    }
    for (size_t i = 0; i < bones_.size(); ++i) {
        const BoneDef& b = bones_[i];
        children.push_back(vmdobj::bone(boneBase + uint32_t(i), b.name, b.local,
                                b.parent < 0 ? writers::kVmdNone : boneBase + uint32_t(b.parent)));
    }
    // One mesh per bone, one subset per material used on it.
    for (size_t bi = 0; bi < bones_.size(); ++bi) {
        Geometry all;
        struct Range {
            int material;
            uint32_t start, count, minVertex, vertexCount;
        };
        std::vector<Range> ranges;
        // Gathering a bone's parts material by material makes each subset one contiguous run of
        // indices; append has already shifted those indices to absolute positions in all.
        for (size_t mi = 0; mi < materials_.size(); ++mi) {
            Geometry part;
            for (const PartDef& p : parts_)
                if (p.bone == int(bi) && p.material == int(mi))
                    part.append(p.geometry);
            if (part.indices.empty())
                continue;
            ranges.push_back({int(mi), uint32_t(all.indices.size()), uint32_t(part.indices.size()),
                              uint32_t(all.vertices.size()), uint32_t(part.vertices.size())});
            all.append(part);
        }
        // A bone without geometry gets no mesh.
        if (ranges.empty())
            continue;
        VmdBody vb;
        for (const Vertex& v : all.vertices)
            vb.f32(v.p.x).f32(v.p.y).f32(v.p.z).f32(v.n.x).f32(v.n.y).f32(v.n.z).f32(v.u).f32(v.v);
        // Each mesh takes five ids in a row, and its subsets take the ones that follow.
        const uint32_t vbId = next++, vbBytes = next++, ibId = next++, ibBytes = next++, meshId = next++;
        children.push_back(vertexBuffer(vbId, kFormat, kStride, uint32_t(all.vertices.size()), byteArray(vbBytes, vb.bytes)));
        children.push_back(indexBuffer(ibId, 2, uint32_t(all.indices.size()), byteArray(ibBytes, indices16(all.indices))));
        std::vector<VmdNode> subsets;
        for (const Range& r : ranges)
            subsets.push_back(subset(next++, 4, r.start, r.count, r.minVertex, r.vertexCount,
                                     materialBase + uint32_t(r.material)));
        children.push_back(mesh(meshId, bones_[bi].name + "Mesh", vbId, ibId, boneBase + uint32_t(bi), std::move(subsets)));
    }
    // The version and the animation sets take ids after every mesh, so no id repeats; a track's
    // bone index is offset by boneBase like the bones themselves.
    std::vector<VmdNode> top{version(next++), model(1, boneBase, std::move(children))};
    for (const SetDef& s : sets_) {
        std::vector<VmdNode> animations;
        const uint32_t setId = next++;
        for (const Track& t : s.tracks)
            animations.push_back(animation(next++, boneBase + uint32_t(t.bone), t.keys));
        top.push_back(vmdobj::animationSet(setId, s.name, std::move(animations)));
    }
    return file(std::move(top)).encode();
}

std::vector<float> quaternion(float ax, float ay, float az, float radians)
{
    // Gives x, y, z, w for a turn of radians about the axis; axis (0, 1, 0) with pi gives (0, 1,
    // 0, 0). A zero axis falls back to +y.
    const Vec a = normalised({ax, ay, az});
    const float s = std::sin(radians / 2);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians / 2)};
}

} // namespace gameassets
