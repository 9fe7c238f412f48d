// Writer of mgf field files for tests and generated assets: the grid of
// plains and the property tree, every count and type code computed from the
// contents unless overridden, so that a file can also be made wrong on
// purpose. Free of the test framework.
#pragma once

#include "platform/util/Guid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writers {

// Little-endian encodings of the file.
namespace mgfenc {
std::string i32(int32_t v);
std::string u32(uint32_t v);
std::string f32(float v);
// 7 bits per byte, low group first, bit 7 set when another byte follows.
std::string varUInt(uint32_t v);
// A variable-length count and the bytes.
std::string str(const std::string& s);
std::string guid(const nuvo::util::Guid& id);
} // namespace mgfenc

struct MgfPlain {
    std::string name = "plain";
    int32_t nx = 1, ny = 1, nz = 1;
    float originX = 0.0f, originY = 0.0f, originZ = 0.0f;
    float sizeX = 1.0f, sizeY = 1.0f, sizeZ = 1.0f;
    bool axisPositive = true;
    // z outermost, then y, x innermost; missing cells are written as 0 up to
    // nx x ny x nz, extra ones are written too.
    std::vector<uint32_t> cells;
    // Instead of the nx x ny x nz cells: exactly this many.
    std::optional<uint32_t> cellsWritten;
    std::string tag = "Plain";

    std::string encode() const;
};

// The editor annotation that follows a member name beginning with "*".
struct MgfAnnotation {
    uint8_t flag = 0;
    std::string text1;
    int32_t value1 = 0;
    int32_t value2 = 0;
    bool option = false;
    std::string text2;
};

struct MgfObject;

struct MgfMember {
    std::string name;
    int32_t typeCode = 1;
    std::vector<float> floats;
    std::vector<std::string> strings;
    std::vector<bool> bools;
    std::vector<MgfObject> objects;
    std::vector<nuvo::util::Guid> guids;
    // Written for names beginning with "*" (a default one when not given), or
    // whenever forced.
    std::optional<MgfAnnotation> annotation;
    bool forceAnnotation = false;
    // Instead of the number of values of the type code's kind.
    std::optional<int32_t> valueCount;

    std::string encode() const;
};

struct MgfObject {
    std::string typeName = "Object";
    nuvo::util::Guid id;
    std::vector<MgfMember> members;
    std::optional<int32_t> memberCount;

    MgfObject& add(MgfMember member);
    MgfObject& number(const std::string& name, float value);
    MgfObject& numbers(const std::string& name, std::vector<float> values);
    MgfObject& text(const std::string& name, const std::string& value);
    MgfObject& flag(const std::string& name, bool value);
    MgfObject& guid(const std::string& name, const nuvo::util::Guid& value);
    MgfObject& objects(const std::string& name, std::vector<MgfObject> values);
    // One nested object with float members "X", "Y", "Z".
    MgfObject& point(const std::string& name, float x, float y, float z);
    // One nested object with "XMin" ... "ZMax".
    MgfObject& box(const std::string& name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ);

    std::string encode() const;
};

// Placed objects and the other records the field reads, as the editor
// writes them.
namespace mgf {
MgfObject placed(const nuvo::util::Guid& type, const nuvo::util::Guid& instance, float x, float y, float z);
MgfObject entrance(float number, float x, float y, float z, float dirX, float dirZ);
MgfObject exit(float x, float y, float z, float destField, float destEntrance);
MgfObject eventBox(const std::string& name, float number, float minX, float minY, float minZ, float maxX, float maxY,
                   float maxZ);
// A member of zero values of the kind named by the type code, with the
// annotation written for names beginning with "*".
MgfMember empty(const std::string& name, int32_t typeCode);
} // namespace mgf

struct MgfFile {
    std::vector<MgfPlain> plains;
    std::optional<int32_t> plainCount;
    MgfObject root{"Field", {}, {}, {}};
    std::string gridTag = "MPGF";
    std::string gridEndTag = "/MPGF";
    std::string propsTag = "Props";
    std::string propsEndTag = "/Props";
    // Bytes after the last tag.
    std::string trailing;

    std::string encode() const;
};

} // namespace writers
