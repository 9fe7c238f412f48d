/*
 * Assembles a small model with the shared vmd writer and returns its encoded bytes. The model
 * part, the version node and the two animation sets are nested node calls, and encode at the end
 * serializes the whole tree.
 */
#include "tests/support/vmd_writer.h"

namespace testsupport {

std::string sampleVmdModel()
{
    using namespace vmdobj;
    using nuvo::math::vecmath::Matrix4;
    VmdBody vertices;
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const auto& c : corners)
        vertices.f32(c[0]).f32(c[1]).f32(c[2]).u32(0xFFFF8000u);
    VmdNode modl = model(1, 10,
                         {vertexBuffer(40, 0x042, 16, 4, byteArray(41, vertices.bytes)),
                          indexBuffer(42, 2, 6, byteArray(43, indices16({0, 1, 2, 2, 1, 3}))),
                          material(20, "skin", "texture/rainbow"),
                          bone(10, "root", Matrix4::identity(), kVmdNone),
                          bone(11, "arm", Matrix4::makeTranslation(1, 0, 0), 10),
                          mesh(30, "body", 40, 42, 11,
                               {subset(31, 4, 0, 3, 0, 3, 20), subset(32, 4, 3, 3, 1, 3, 20)})});
    VmdKeys walk;
    // The rotation goes from the identity quaternion at key 0 to a quarter turn about y at key 30.
    walk.rotation = {{0, {0, 0, 0, 1}}, {30, {0, 0.70710677f, 0, 0.70710677f}}};
    walk.translation = {{0, {0, 0, 0}}, {30, {0, 0, 2}}};
    VmdKeys stand;
    stand.scale = {{0, {1, 1, 1}}};
    // "Walk" drives both bones with the same keys, while "Stand" keys only bone 10.
    return file({version(9000), modl, animationSet(50, "Stand", {animation(51, 10, stand)}),
                 animationSet(52, "Walk", {animation(53, 10, walk), animation(54, 11, walk)})})
        .encode();
}

} // namespace testsupport
