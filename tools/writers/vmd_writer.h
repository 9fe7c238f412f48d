// Writer of vmd model files: a tree of objects whose header words
// are computed from their contents unless a test overrides them.
#pragma once

#include "platform/math/Matrix4.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writers {

// Little-endian body fields.
class VmdBody {
public:
    VmdBody& u32(uint32_t v);
    VmdBody& u64(uint64_t v);
    VmdBody& f32(float v);
    VmdBody& f64(double v);
    VmdBody& str(const std::string& s); // u32 length and the bytes
    VmdBody& ref(uint32_t id) { return u32(id); }
    VmdBody& colour(float r, float g, float b, float a);
    VmdBody& matrix(const nuvo::math::vecmath::Matrix4& m);
    VmdBody& raw(const std::string& bytes);
    VmdBody& vectorKey(double time, float x, float y, float z);
    VmdBody& rotationKey(double time, float x, float y, float z, float w);

    std::string bytes;
};

struct VmdNode {
    std::string kind; // four bytes
    uint32_t id = 0;
    std::vector<std::vector<VmdNode>> lists;
    std::string body;
    // Instead of the computed header words (the contents are written all the same).
    std::optional<uint32_t> childListCount;
    std::optional<uint32_t> childBytes;
    std::optional<uint32_t> bodyBytes;

    VmdNode& list(std::vector<VmdNode> children)
    {
        lists.push_back(std::move(children));
        return *this;
    }
    // Header, child lists (each with its count), body.
    std::string encode() const;
};

constexpr uint32_t kVmdNone = 0xFFFFFFFFu;

namespace vmdobj {
VmdNode node(const std::string& kind, uint32_t id, const VmdBody& body = {});
// "VmdF" (id 0) with one child list.
VmdNode file(std::vector<VmdNode> children);
VmdNode version(uint32_t id, uint32_t version = 2, uint32_t second = 0);
// "Modl" with one child list (none when children is empty).
VmdNode model(uint32_t id, uint32_t rootRef, std::vector<VmdNode> children = {});
VmdNode byteArray(uint32_t id, const std::string& bytes);
VmdNode vertexBuffer(uint32_t id, uint32_t format, uint32_t stride, uint32_t count, std::optional<VmdNode> bytes);
VmdNode indexBuffer(uint32_t id, uint32_t indexSize, uint32_t count, std::optional<VmdNode> bytes);
VmdNode material(uint32_t id, const std::string& name, const std::string& texture = {});
struct VmdColour {
    float r = 0, g = 0, b = 0, a = 0;
};
// A material of the given colours and specular power.
VmdNode material(uint32_t id, const std::string& name, const VmdColour& diffuse, const VmdColour& ambient,
                 const VmdColour& specular, const VmdColour& emissive, float power, const std::string& texture);
VmdNode bone(uint32_t id, const std::string& name, const nuvo::math::vecmath::Matrix4& local, uint32_t parentRef);
VmdNode subset(uint32_t id, uint32_t primitiveType, uint32_t start, uint32_t count, uint32_t minVertex,
               uint32_t vertexCount, uint32_t materialRef);
VmdNode mesh(uint32_t id, const std::string& name, uint32_t vertexRef, uint32_t indexRef, uint32_t boneRef,
             std::vector<VmdNode> subsets);
struct VmdKeys {
    std::vector<std::pair<double, std::vector<float>>> scale, rotation, translation;
};
VmdNode animation(uint32_t id, uint32_t targetRef, const VmdKeys& keys);
VmdNode animationSet(uint32_t id, const std::string& name, std::vector<VmdNode> animations);

std::string indices16(const std::vector<uint16_t>& indices);
std::string indices32(const std::vector<uint32_t>& indices);
std::string floats(const std::vector<float>& values);
} // namespace vmdobj

} // namespace writers
