// The vmd object reader: the object tree, references by id, and the checks
// that keep a model's subsets inside its buffers.
#include "render3d/model/VmdObjects.h"

#include "platform/io/MemoryInputStream.h"
#include "tests/support/vmd_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;
using namespace testsupport::vmdobj;
using namespace nuvo::d3d::vmd;
using nuvo::math::vecmath::Matrix4;

// Parses a complete encoded file from memory. Any read failure reaches the caller as the exception
// thrown by readVmdFile.
std::shared_ptr<VmdFile> readBytes(const std::string& bytes)
{
    nuvo::io::MemoryInputStream in(bytes.data(), bytes.size());
    return readVmdFile(in);
}

// Reduces the reader's outcome to a flag: true when readVmdFile returns and false when it throws
// nuvo::io::IOException. Any other exception type escapes and fails the test.
bool reads(const std::string& bytes)
{
    try {
        readBytes(bytes);
        return true;
    } catch (const nuvo::io::IOException&) {
        return false;
    }
}

std::string modelFile(std::vector<VmdNode> children, uint32_t root = kVmdNone)
{
    // Puts the children in a model with id 1, after a version record 9000, so each test only
    // varies the model's contents. root names the root bone id, or kVmdNone for no root.
    return file({version(9000), model(1, root, std::move(children))}).encode();
}

// Four position-only vertices (stride 12) and 16-bit indices.
std::string meshFile(const std::string& indexBytes, uint32_t indexCount, std::vector<VmdNode> subsets,
                     uint32_t stride = 12, uint32_t vertexCount = 4)
{
    // The vertex bytes are all zero because the checks under test look at sizes, not vertex
    // contents. With the defaults this is 12 * 4 = 48 bytes.
    const std::string vertices(stride * vertexCount, '\0');
    // The ids are fixed: vertex buffer 2 with bytes 3, index buffer 4 with bytes 5, and mesh 6
    // referencing 2 and 4. Callers start subset ids at 7, so no id collides.
    return modelFile({vertexBuffer(2, 0x002, stride, vertexCount, byteArray(3, vertices)),
                      indexBuffer(4, 2, indexCount, byteArray(5, indexBytes)),
                      mesh(6, "m", 2, 4, kVmdNone, std::move(subsets))});
}

TEST(VmdReader, SampleModelReadsWithItsTreeAndReferences)
{
    const auto f = readBytes(sampleVmdModel());
    ASSERT_NE(f->model, nullptr);
    const auto& m = *f->model;
    ASSERT_EQ(m.bones.size(), 2u);
    EXPECT_EQ(m.rootBone, m.bones[0]);
    // The parent is the same shared object that bones holds, so pointer equality checks that the
    // reference was resolved and not rebuilt.
    EXPECT_EQ(m.bones[1]->getParent(), m.bones[0]);
    EXPECT_EQ(m.bones[1]->getBone()->getName(), "arm");
    EXPECT_EQ(m.bones[1]->getBone()->getBindMatrix(), Matrix4::makeTranslation(1, 0, 0));
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0]->textureName, "texture/rainbow");
    EXPECT_EQ(m.materials[0]->power, 8.0f);
    EXPECT_EQ(m.materials[0]->diffuse.y, 0.5f);
    ASSERT_EQ(m.meshes.size(), 1u);
    const auto& mesh = *m.meshes[0];
    EXPECT_EQ(mesh.name, "body");
    EXPECT_EQ(mesh.bone, m.bones[1]);
    EXPECT_EQ(mesh.vertexBuffer->getStride(), 16u);
    // The 64 bytes are the 16-byte stride times the sample's four vertices.
    EXPECT_EQ(mesh.vertexBuffer->checkedBytes().size(), 64u);
    ASSERT_EQ(mesh.subsets.size(), 2u);
    EXPECT_EQ(mesh.subsets[0]->material, m.materials[0]);
    EXPECT_EQ(mesh.subsets[1]->material, m.materials[0]);
    EXPECT_EQ(mesh.subsets[1]->startIndex, 3u);
    ASSERT_EQ(f->animationSets.size(), 2u);
    EXPECT_EQ(f->animationSets[1]->name, "Walk");
    // The set built from the record resolves each animation target to the model's bone object,
    // which index 1 checks by pointer.
    const auto set = f->animationSets[1]->createAnimationSet();
    ASSERT_EQ(set->getAnimationCount(), 2u);
    EXPECT_EQ(set->getTarget(1), m.bones[1]->getBone());
    EXPECT_EQ(set->getLength(), 30.0);
}

TEST(VmdReader, MinimalFileReadsEmpty)
{
    const auto f = readBytes(modelFile({}));
    ASSERT_NE(f->model, nullptr);
    EXPECT_TRUE(f->model->bones.empty());
    EXPECT_TRUE(f->model->meshes.empty());
    EXPECT_EQ(f->model->rootBone, nullptr);
    EXPECT_TRUE(f->animationSets.empty());
}

TEST(VmdReader, FileLevelFailures)
{
    // A file whose only version record has 1 or 3 as its second value is refused, even though the
    // model in it is otherwise valid.
    EXPECT_FALSE(reads(file({version(9000, 1), model(1, kVmdNone)}).encode()));
    EXPECT_FALSE(reads(file({version(9000, 3), model(1, kVmdNone)}).encode()));
    EXPECT_FALSE(reads(file({model(1, kVmdNone)}).encode()));
    EXPECT_FALSE(reads(file({version(9000)}).encode()));
    // A model or an unknown node at the top level, with no file wrapper around it, is not a file.
    EXPECT_FALSE(reads(model(1, kVmdNone).encode()));
    EXPECT_FALSE(reads(node("Junk", 0).encode()));
    EXPECT_FALSE(reads(""));
    // A later version replaces an earlier one.
    EXPECT_TRUE(reads(file({version(9000, 1), version(9001, 2), model(1, kVmdNone)}).encode()));
}

TEST(VmdReader, EveryTruncationOfTheSampleFails)
{
    // Every proper prefix, including the empty one, must throw rather than return a partial tree.
    // Bytes after the file's end are never read.
    const std::string bytes = sampleVmdModel();
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(reads(bytes.substr(0, n))) << n;
    EXPECT_TRUE(reads(bytes + "trailing bytes are not read"));
}

TEST(VmdReader, UnknownKindsAreSkippedByTheirByteCounts)
{
    // The unknown node carries a body and children, one of them a well-formed bone. That bone must
    // not appear in the model, which shows the reader jumps over the whole node by its byte count
    // instead of parsing inside it.
    VmdNode junk = node("Junk", 77, VmdBody().u32(1).u32(2).u32(3));
    junk.list({node("Zzzz", 78, VmdBody().str("inner")), bone(79, "hidden", Matrix4::identity(), kVmdNone)});
    // Root id 10 names the bone after the skipped node, so the reader must resume exactly where
    // that bone begins.
    const auto f = readBytes(modelFile({junk, bone(10, "after", Matrix4::identity(), kVmdNone)}, 10));
    ASSERT_EQ(f->model->bones.size(), 1u);
    EXPECT_EQ(f->model->bones[0]->getBone()->getName(), "after");

    // Byte counts longer than the file fail.
    VmdNode tooLong = node("Junk", 77, VmdBody().u32(1));
    // The declared body length runs past the end of the encoded data, so skipping the node has to
    // fail rather than stop quietly at the end.
    tooLong.bodyBytes = 1000;
    EXPECT_FALSE(reads(modelFile({tooLong})));
}

TEST(VmdReader, ReferencesReachOnlyEarlierObjectsOfTheirClass)
{
    // A mesh before its vertex buffer.
    EXPECT_FALSE(reads(modelFile({indexBuffer(4, 2, 0, byteArray(5, "")), mesh(6, "m", 2, 4, kVmdNone, {}),
                                  vertexBuffer(2, 0x002, 12, 0, byteArray(3, ""))})));
    // A vertex reference naming an index buffer.
    EXPECT_FALSE(reads(modelFile({indexBuffer(4, 2, 0, byteArray(5, "")), mesh(6, "m", 4, 4, kVmdNone, {})})));
    // A bone whose parent follows it.
    EXPECT_FALSE(reads(
        modelFile({bone(10, "a", Matrix4::identity(), 11), bone(11, "b", Matrix4::identity(), kVmdNone)})));
    // An animation without target, and one whose target is not a bone.
    EXPECT_FALSE(reads(file({version(9000), model(1, kVmdNone), animationSet(50, "s", {animation(51, kVmdNone, {})})})
                           .encode()));
    // Id 1 exists but names the model, not a bone, so it cannot be an animation target.
    EXPECT_FALSE(reads(file({version(9000), model(1, kVmdNone), animationSet(50, "s", {animation(51, 1, {})})})
                           .encode()));
}

TEST(VmdReader, DuplicateIdsReachTheFirstObject)
{
    // Two materials share id 20. Both stay in the material list, but the subset's reference must
    // resolve to the earlier one.
    const std::string bytes =
        modelFile({material(20, "first"), material(20, "second"),
                   vertexBuffer(2, 0x002, 12, 3, byteArray(3, std::string(36, '\0'))),
                   indexBuffer(4, 2, 3, byteArray(5, indices16({0, 1, 2}))),
                   mesh(6, "m", 2, 4, kVmdNone, {subset(7, 4, 0, 3, 0, 3, 20)})});
    const auto g = readBytes(bytes);
    ASSERT_EQ(g->model->materials.size(), 2u);
    EXPECT_EQ(g->model->meshes[0]->subsets[0]->material->name, "first");
}

TEST(VmdReader, KeysOutOfOrderAreSorted)
{
    VmdKeys keys;
    // Translation times arrive as 3, 1, 2 and must come out as 1, 2, 3 with each value still
    // attached to its time, so t[2] holds x = 3.
    keys.translation = {{3, {3, 0, 0}}, {1, {1, 0, 0}}, {2, {2, 0, 0}}};
    keys.scale = {{5, {1, 1, 1}}, {0, {1, 1, 1}}};
    const auto f = readBytes(file({version(9000), model(1, kVmdNone, {bone(10, "b", Matrix4::identity(), kVmdNone)}),
                                   animationSet(50, "s", {animation(51, 10, keys)})})
                                 .encode());
    const auto& anim = f->animationSets[0]->animations[0]->getAnimation();
    const auto& t = anim->getTranslationKeys();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].time, 1);
    EXPECT_EQ(t[2].value.x, 3.0f);
    // The length 5 comes from the latest scale key, not from the translation keys, so the length
    // spans all key lists. The start time stays 0.
    EXPECT_EQ(anim->getLength(), 5.0);
    EXPECT_EQ(anim->getStartTime(), 0.0);
    EXPECT_FALSE(anim->isLooping());
}

// One buffer-validation case: the gtest name, a complete encoded file, and whether that file
// should read.
struct BufferCase {
    const char* name;
    std::string bytes;
    bool loads;
};

std::vector<BufferCase> bufferCases()
{
    const std::string tri = indices16({0, 1, 2});
    // Builds a file where only the vertex buffer varies. The index buffer holds three zeros and
    // the subset spans one vertex, so a single valid vertex is enough.
    const auto vb = [](uint32_t format, uint32_t stride, uint32_t count, std::optional<VmdNode> bytes) {
        return modelFile({vertexBuffer(2, format, stride, count, std::move(bytes)),
                          indexBuffer(4, 2, 3, byteArray(5, indices16({0, 0, 0}))),
                          mesh(6, "m", 2, 4, kVmdNone, {subset(7, 4, 0, 3, 0, 1, kVmdNone)})});
    };
    // Builds a file where only the index buffer varies. The mesh has no subsets, so only the
    // buffer's own checks apply.
    const auto ib = [](uint32_t size, uint32_t count, std::optional<VmdNode> bytes) {
        return modelFile({vertexBuffer(2, 0x002, 12, 1, byteArray(3, std::string(12, '\0'))),
                          indexBuffer(4, size, count, std::move(bytes)), mesh(6, "m", 2, 4, kVmdNone, {})});
    };
    // Stride 128 reads and 129 fails, which sets the upper limit. The wrap cases multiply to 16 *
    // 0x10000000 = 4 * 0x40000000 = 2^32, which is 0 in 32 bits. An empty byte array would match
    // that product if the product were not checked.
    return {
        {"Stride128", vb(0x002, 128, 1, byteArray(3, std::string(128, '\0'))), true},
        {"Stride129", vb(0x002, 129, 1, byteArray(3, std::string(129, '\0'))), false},
        {"StrideZero", vb(0x002, 0, 0, byteArray(3, "")), false},
        {"StrideZeroNoFormat", vb(0, 0, 0, byteArray(3, "")), false},
        {"StrideBelowVertexSize", vb(0x142, 16, 1, byteArray(3, std::string(16, '\0'))), false},
        {"StrideOfVertexSize", vb(0x142, 24, 1, byteArray(3, std::string(24, '\0'))), true},
        {"TexCountOverEight", vb(0x902, 128, 1, byteArray(3, std::string(128, '\0'))), false},
        {"NoVertexBytes", vb(0x002, 12, 1, std::nullopt), false},
        {"VertexBytesShort", vb(0x002, 12, 2, byteArray(3, std::string(12, '\0'))), false},
        {"VertexProductWrapsIn32Bits", vb(0x002, 16, 0x10000000, byteArray(3, "")), false},
        {"IndexSize2", ib(2, 3, byteArray(5, tri)), true},
        {"IndexSize4", ib(4, 1, byteArray(5, indices32({0}))), true},
        {"IndexSize3", ib(3, 2, byteArray(5, std::string(6, '\0'))), false},
        {"NoIndexBytes", ib(2, 0, std::nullopt), false},
        {"IndexProductWrapsIn32Bits", ib(4, 0x40000000, byteArray(5, "")), false},
        {"NoVertexReference",
         modelFile({indexBuffer(4, 2, 0, byteArray(5, "")), mesh(6, "m", kVmdNone, 4, kVmdNone, {})}), false},
        {"NoIndexReference",
         modelFile({vertexBuffer(2, 0x002, 12, 0, byteArray(3, "")), mesh(6, "m", 2, kVmdNone, kVmdNone, {})}), false},
    };
}

class VmdBuffers : public testing::TestWithParam<BufferCase> {};

// Each case passes when reads() returns its expected flag, and the case name becomes the test
// name.
TEST_P(VmdBuffers, LoadOrFail) { EXPECT_EQ(reads(GetParam().bytes), GetParam().loads); }

INSTANTIATE_TEST_SUITE_P(Cases, VmdBuffers, testing::ValuesIn(bufferCases()),
                         [](const auto& info) { return info.param.name; });

struct SubsetCase {
    const char* name;
    uint32_t primitive, start, count, minVertex, vertexCount;
    bool loads;
};

class VmdSubsets : public testing::TestWithParam<SubsetCase> {};

// Six indices 0..3 plus one 7 at the end over four vertices.
TEST_P(VmdSubsets, RangeChecks)
{
    // Seven indices over four vertices: valid ranges must stay within index positions 0..6 and
    // vertices 0..3.
    const auto& c = GetParam();
    const std::string bytes =
        meshFile(indices16({0, 1, 2, 3, 2, 1, 7}), 7,
                 {subset(7, c.primitive, c.start, c.count, c.minVertex, c.vertexCount, kVmdNone)});
    EXPECT_EQ(reads(bytes), c.loads);
}

// Worked cases: PastTheEnd covers positions 2..7, one past the last position 6. VerticesPastTheEnd
// covers vertices 1..4 of 0..3. CountZeroInside passes at start 6 while StartOutside fails at 7,
// so even an empty range must start on an existing index.
INSTANTIATE_TEST_SUITE_P(
    Cases, VmdSubsets,
    testing::Values(SubsetCase{"Triangles", 4, 0, 6, 0, 4, true}, SubsetCase{"PointList", 1, 0, 1, 0, 1, true},
                    SubsetCase{"TriangleStrip", 5, 0, 4, 0, 4, true}, SubsetCase{"Fan", 6, 0, 3, 0, 3, false},
                    SubsetCase{"TypeZero", 0, 0, 3, 0, 3, false}, SubsetCase{"CountZeroInside", 4, 6, 0, 3, 0, true},
                    SubsetCase{"StartOutside", 4, 7, 0, 0, 0, false}, SubsetCase{"PastTheEnd", 4, 2, 6, 0, 4, false},
                    // 2 + 0xFFFFFFFF - 1 wraps to 0 in 32 bits.
                    SubsetCase{"CountWrapsIn32Bits", 4, 2, 0xFFFFFFFF, 0, 4, false},
                    SubsetCase{"VertexCountWraps", 4, 0, 3, 2, 0xFFFFFFFF, false},
                    SubsetCase{"MinVertexOutside", 4, 0, 3, 4, 0, false},
                    SubsetCase{"VerticesPastTheEnd", 4, 0, 3, 1, 4, false},
                    // The index 7 names a vertex the mesh does not have.
                    SubsetCase{"IndexBeyondTheVertices", 4, 4, 3, 0, 4, false}),
    [](const auto& info) { return info.param.name; });

TEST(VmdReader, IndexRangeMaximumOverALargeBuffer)
{
    // 10000 indices 0..99 with one 100 at position 5000: every range holding
    // it fails on a buffer of 100 vertices, every other range passes.
    std::vector<uint16_t> values(10000);
    // Position i holds i % 100, which is valid for 100 vertices, except position 5000, which holds
    // 100, one past the last vertex.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(i % 100);
    values[5000] = 100;
    std::vector<VmdNode> subsets;
    // All five ranges avoid position 5000: 0..4999, 5001..9999, 4096..4999, 64..4999 and 5001
    // alone. The subset ids 100 + start keep them distinct.
    const std::pair<uint32_t, uint32_t> ranges[] = {{0, 5000}, {5001, 4999}, {4096, 904}, {64, 4936}, {5001, 1}};
    for (const auto& [start, count] : ranges)
        subsets.push_back(subset(100 + start, 1, start, count, 0, 100, kVmdNone));
    const auto f = [&](std::vector<VmdNode> s) {
        return modelFile({vertexBuffer(2, 0x002, 12, 100, byteArray(3, std::string(1200, '\0'))),
                          indexBuffer(4, 2, 10000, byteArray(5, indices16(values))),
                          mesh(6, "m", 2, 4, kVmdNone, std::move(s))});
    };
    EXPECT_TRUE(reads(f(subsets)));
    // Each failing range includes position 5000. For example, 4990 + 64 covers 4990..5053, and 0 +
    // 5001 ends exactly at 5000.
    for (const auto& [start, count] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 10000}, {4999, 2}, {5000, 1}, {4096, 4096}, {4990, 64}, {0, 5001}})
        EXPECT_FALSE(reads(f({subset(7, 1, start, count, 0, 100, kVmdNone)}))) << start << "+" << count;
}

TEST(VmdReader, EmptyBuffersMakeEverySubsetFail)
{
    const auto empty = [](std::vector<VmdNode> subsets) {
        return modelFile({vertexBuffer(2, 0x002, 12, 0, byteArray(3, "")), indexBuffer(4, 2, 0, byteArray(5, "")),
                          mesh(6, "m", 2, 4, kVmdNone, std::move(subsets))});
    };
    // A mesh with no subsets reads even over empty buffers.
    EXPECT_TRUE(reads(empty({})));
    // A zero-length subset still fails, because start 0 is not an existing index in an empty
    // buffer, as in the StartOutside case.
    EXPECT_FALSE(reads(empty({subset(7, 4, 0, 0, 0, 0, kVmdNone)})));
}

VmdNode nestedByteArrays(int levels)
{
    // Builds a chain of byte arrays, each holding the next. The innermost carries one byte and the
    // wrappers carry none; ids from 100 upward keep them distinct.
    VmdNode inner = byteArray(100, "x");
    for (int i = 1; i < levels; ++i) {
        VmdNode outer = byteArray(100 + i, "");
        outer.list({std::move(inner)});
        inner = std::move(outer);
    }
    return inner;
}

TEST(VmdReader, NestingDeeperThan32LevelsFails)
{
    // The file is level 1 and the model level 2.
    EXPECT_TRUE(reads(modelFile({nestedByteArrays(30)})));
    EXPECT_FALSE(reads(modelFile({nestedByteArrays(31)})));

    // A crafted chain far deeper than any stack: header words only.
    VmdBody header;
    // 200000 nested headers with nothing after them. However deep the chain runs, the read must
    // end in an IOException.
    for (int i = 0; i < 200000; ++i)
        header.raw("BytA").u32(1).u32(1).u32(0).u32(0).u32(1);
    EXPECT_FALSE(reads(header.bytes));
}

TEST(VmdReader, ByteArrayLongerThanTheFileFailsWithoutReservingIt)
{
    VmdNode huge = byteArray(3, "short");
    // The declared length is close to 2^32 while the file is small, so the read has to fail
    // against the bytes actually present.
    huge.bodyBytes = 0xFFFFFFF0u;
    EXPECT_FALSE(reads(modelFile({vertexBuffer(2, 0x002, 12, 0, huge)})));
}

TEST(VmdReader, OverlongStringFails)
{
    // The string's declared length is 1048577 bytes, one more than the 1048576 = 2^20 characters
    // accepted on the next line.
    VmdNode m = node("Mtrl", 20, VmdBody().u32(1048577).raw(std::string(1048577, 'a')));
    EXPECT_FALSE(reads(modelFile({m})));
    EXPECT_TRUE(reads(modelFile({material(20, std::string(1048576, 'a'))})));
}

} // namespace
