// Models put together from boxes, cylinders, cones and spheres: each part is
// bound to a bone and coloured by a material, and the whole is written as a
// vmd file (positions, normals and texture coordinates; 16-bit indices).
#pragma once

#include "platform/math/Matrix4.h"
#include "tools/writers/vmd_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gameassets {

struct Vec {
    float x = 0, y = 0, z = 0;
};

struct Vertex {
    Vec p, n;
    float u = 0, v = 0;
};

// Triangles whose front faces look along their vertices' normals.
struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;

    void append(const Geometry& other);
    // Adds a triangle, turned so that its front face looks along hint.
    void triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Vec& hint);
    // Every position moved by t after a scale by s; normals kept.
    Geometry& scaled(float sx, float sy, float sz);
    Geometry& moved(float tx, float ty, float tz);
    // Turned about the y (or x, z) axis through the origin.
    Geometry& turnedY(float radians);
    Geometry& turnedX(float radians);
    Geometry& turnedZ(float radians);
    // Normals (and winding) pointing the other way, for shapes seen from inside.
    Geometry& inverted();
};

Geometry box(float x0, float y0, float z0, float x1, float y1, float z1);
// Along y from y0 to y1, radius r0 at the bottom and r1 at the top (a cone
// when one is 0), closed at both ends.
Geometry cylinder(float r0, float r1, float y0, float y1, int segments);
Geometry sphere(float cx, float cy, float cz, float r, int slices, int stacks);

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
};

class ModelBuilder {
public:
    // Material index; the colour is the diffuse, a share of it the ambient.
    int material(const std::string& name, const Colour& colour, const std::string& texture = {},
                 const Colour& emissive = {0, 0, 0, 0});
    // Bone index; parent -1 for a root. The first bone is the root of the model.
    int bone(const std::string& name, const nuvo::math::vecmath::Matrix4& local, int parent = -1);
    // Geometry in the bone's own space.
    void add(int bone, int material, const Geometry& geometry);

    struct Track {
        int bone = 0;
        writers::vmdobj::VmdKeys keys;
    };
    void animationSet(const std::string& name, std::vector<Track> tracks);

    std::string encode() const;

private:
    struct MaterialDef {
        std::string name, texture;
        Colour colour, emissive;
    };
    struct BoneDef {
        std::string name;
        nuvo::math::vecmath::Matrix4 local;
        int parent;
    };
    struct PartDef {
        int bone, material;
        Geometry geometry;
    };
    struct SetDef {
        std::string name;
        std::vector<Track> tracks;
    };
    std::vector<MaterialDef> materials_;
    std::vector<BoneDef> bones_;
    std::vector<PartDef> parts_;
    std::vector<SetDef> sets_;
};

// Key helpers: a rotation quaternion about an axis, and keys at times.
std::vector<float> quaternion(float ax, float ay, float az, float radians);

} // namespace gameassets
