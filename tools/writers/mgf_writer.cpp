/*
 * Serializes mgf field files into a std::string: a grid of plains between a grid tag and its end
 * tag, then a property tree between the props tags, then any trailing bytes. The mgfenc helpers
 * give the primitive encodings: little-endian 32-bit values, floats by bit pattern, 7-bit varints,
 * length-prefixed strings and 16 raw guid bytes. An object writes its type name, id and member
 * count followed by its members, and a member of type code 64 encodes its nested objects the same
 * way, so the tree is written depth first. Builder methods append one member and return the object
 * for chaining, and the mgf functions assemble typical records from them.
 */
#include "tools/writers/mgf_writer.h"

#include <cstring>

namespace writers {

namespace mgfenc {

// Low byte first: u32(1) is 01 00 00 00.
std::string u32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }

// The float's bits are copied unchanged, so values such as -0 keep their exact pattern.
std::string f32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

// Example: 300 gives 0xAC then 0x02; zero still yields one byte 0x00 because the loop body runs at
// least once.
std::string varUInt(uint32_t v)
{
    std::string s;
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v)
            b |= 0x80;
        s.push_back(static_cast<char>(b));
    } while (v);
    return s;
}

// The prefix counts bytes, not characters.
std::string str(const std::string& s) { return varUInt(static_cast<uint32_t>(s.size())) + s; }

std::string guid(const nuvo::util::Guid& id) { return std::string(reinterpret_cast<const char*>(id.bytes), 16); }

} // namespace mgfenc

using namespace mgfenc;

std::string MgfPlain::encode() const
{
    // The tag is written raw without a length prefix, unlike the name.
    std::string s = tag + str(name) + i32(nx) + i32(ny) + i32(nz) + f32(originX) + f32(originY) + f32(originZ) +
                    f32(sizeX) + f32(sizeY) + f32(sizeZ);
    s.push_back(axisPositive ? 1 : 0);
    // The product is formed in 64 bits so large dimensions cannot overflow int32; any non-positive
    // dimension makes it 0.
    uint64_t count = cellsWritten ? *cellsWritten
                                  : (nx > 0 && ny > 0 && nz > 0 ? uint64_t(nx) * uint64_t(ny) * uint64_t(nz) : 0);
    // Without an override, extra cells raise the count: nx = ny = nz = 1 with three cells writes
    // all three.
    if (!cellsWritten && cells.size() > count)
        count = cells.size();
    const size_t start = s.size();
    s.resize(start + count * 4, '\0');
    // With cellsWritten 2 and four cells only the first two go out; with 4 and two cells the last
    // two stay zero.
    for (uint64_t i = 0; i < count && i < cells.size(); ++i) {
        for (int b = 0; b < 4; ++b)
            s[start + i * 4 + b] = static_cast<char>((cells[i] >> (8 * b)) & 0xFF);
    }
    return s;
}

std::string MgfMember::encode() const
{
    std::string s = str(name);
    // A default annotation writes flag 0, two empty strings as single zero bytes, two zero words
    // and option 0.
    if (forceAnnotation || (!name.empty() && name[0] == '*')) {
        const MgfAnnotation a = annotation.value_or(MgfAnnotation{});
        s.push_back(static_cast<char>(a.flag));
        s += str(a.text1) + i32(a.value1) + i32(a.value2);
        s.push_back(a.option ? 1 : 0);
        s += str(a.text2);
    }
    std::string values;
    int32_t count = 0;
    // Only the vector matching typeCode is written and the others are ignored; an unknown code
    // writes no values and a count of 0.
    switch (typeCode) {
    case 1:
        for (float v : floats)
            values += f32(v);
        count = static_cast<int32_t>(floats.size());
        break;
    case 2:
        for (const std::string& v : strings)
            values += str(v);
        count = static_cast<int32_t>(strings.size());
        break;
    case 3:
        for (bool v : bools)
            values.push_back(v ? 1 : 0);
        count = static_cast<int32_t>(bools.size());
        break;
    case 64:
        for (const MgfObject& v : objects)
            values += v.encode();
        count = static_cast<int32_t>(objects.size());
        break;
    case 128:
        for (const nuvo::util::Guid& v : guids)
            values += guid(v);
        count = static_cast<int32_t>(guids.size());
        break;
    default:
        break;
    }
    // The count precedes the type code; valueCount changes only the count, not the values written.
    return s + i32(valueCount.value_or(count)) + i32(typeCode) + values;
}

// Returning *this lets calls chain, as point() and the mgf functions do.
MgfObject& MgfObject::add(MgfMember member)
{
    members.push_back(std::move(member));
    return *this;
}

// Stored as a one-element float list under type code 1.
MgfObject& MgfObject::number(const std::string& name, float value) { return numbers(name, {value}); }

MgfObject& MgfObject::numbers(const std::string& name, std::vector<float> values)
{
    MgfMember m;
    m.name = name;
    m.typeCode = 1;
    m.floats = std::move(values);
    return add(std::move(m));
}

MgfObject& MgfObject::text(const std::string& name, const std::string& value)
{
    MgfMember m;
    m.name = name;
    m.typeCode = 2;
    m.strings = {value};
    return add(std::move(m));
}

MgfObject& MgfObject::flag(const std::string& name, bool value)
{
    MgfMember m;
    m.name = name;
    m.typeCode = 3;
    m.bools = {value};
    return add(std::move(m));
}

MgfObject& MgfObject::guid(const std::string& name, const nuvo::util::Guid& value)
{
    MgfMember m;
    m.name = name;
    m.typeCode = 128;
    m.guids = {value};
    return add(std::move(m));
}

MgfObject& MgfObject::objects(const std::string& name, std::vector<MgfObject> values)
{
    MgfMember m;
    m.name = name;
    m.typeCode = 64;
    m.objects = std::move(values);
    return add(std::move(m));
}

// The nested object keeps a default id and sits in a type-64 member holding exactly one object.
MgfObject& MgfObject::point(const std::string& name, float x, float y, float z)
{
    MgfObject p;
    p.typeName = "Point3";
    p.number("X", x).number("Y", y).number("Z", z);
    return objects(name, {p});
}

MgfObject& MgfObject::box(const std::string& name, float minX, float minY, float minZ, float maxX, float maxY,
                          float maxZ)
{
    MgfObject b;
    b.typeName = "Box";
    b.number("XMin", minX).number("YMin", minY).number("ZMin", minZ);
    b.number("XMax", maxX).number("YMax", maxY).number("ZMax", maxZ);
    return objects(name, {b});
}

std::string MgfObject::encode() const
{
    // memberCount alters only the written count; every member is still written.
    std::string s = str(typeName) + mgfenc::guid(id) + i32(memberCount.value_or(static_cast<int32_t>(members.size())));
    for (const MgfMember& m : members)
        s += m.encode();
    return s;
}

namespace mgf {

// The instance guid becomes the object's id and the type guid an "ObjType" member.
MgfObject placed(const nuvo::util::Guid& type, const nuvo::util::Guid& instance, float x, float y, float z)
{
    MgfObject o;
    o.typeName = "PlacedObject";
    o.id = instance;
    o.guid("ObjType", type).point("Position", x, y, z);
    return o;
}

MgfObject entrance(float number, float x, float y, float z, float dirX, float dirZ)
{
    MgfObject o;
    o.typeName = "Entrance";
    o.point("Position", x, y, z).number("Number", number).number("DirX", dirX).number("DirZ", dirZ);
    return o;
}

MgfObject exit(float x, float y, float z, float destField, float destEntrance)
{
    MgfObject o;
    o.typeName = "Exit";
    o.point("Position", x, y, z).number("DestFieldNumber", destField).number("DestEntranceNumber", destEntrance);
    return o;
}

MgfObject eventBox(const std::string& name, float number, float minX, float minY, float minZ, float maxX, float maxY,
                   float maxZ)
{
    MgfObject o;
    o.typeName = "EventBox";
    o.text("Name", name).number("Number", number).box("Bounds", minX, minY, minZ, maxX, maxY, maxZ);
    return o;
}

// No values are set, so encode writes a count of 0 and, for names beginning with "*", the default
// annotation.
MgfMember empty(const std::string& name, int32_t typeCode)
{
    MgfMember m;
    m.name = name;
    m.typeCode = typeCode;
    return m;
}

} // namespace mgf

std::string MgfFile::encode() const
{
    // Tags are written raw with no length prefix; plainCount alters only the count, and every
    // plain is still written.
    std::string s = gridTag + i32(plainCount.value_or(static_cast<int32_t>(plains.size())));
    for (const MgfPlain& p : plains)
        s += p.encode();
    return s + gridEndTag + propsTag + root.encode() + propsEndTag + trailing;
}

} // namespace writers
