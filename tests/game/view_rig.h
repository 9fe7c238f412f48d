// A field view for the object-view tests: every sprite id up to 800 drawable,
// its entry as wide as the id so that a billboard tells which sprite it shows,
// the camera snapped to look along +z, and readers of the frame's units.
#pragma once

#include "field/DrawingUnit.h"
#include "field/EffectObject.h"
#include "field/FieldView.h"
#include "platform/util/ContentContext.h"
#include "tests/field/state_device.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vmd_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace viewtest {

using lumo::Box;
using lumo::Matrix4;
using lumo::Vector3;
using lumo::Vector4;

// Readback of one billboard unit: the id comes from the sprite's width, the position from the
// world matrix's translation row and the scale from the length of its first row. The values -1 and
// 0 mark fields not yet read.
struct DrawnSprite {
    int id = -1;
    Vector3 position;
    float scale = 0.0f;
    int32_t mode = -1;
    Vector4 color;
    uint32_t key = 0;
};

// A quad model with the bones (the first the root, the others its
// children), the materials, and an animation set of that name (when not
// empty) that moves the first bone from (0, 0, 0) at time 0 to (2, 0, 0) at
// time 1.
inline std::string quadModel(const std::vector<std::string>& bones, const std::vector<std::string>& materials,
                             const std::string& setName)
{
    using namespace testsupport::vmdobj;
    // Each vertex is six floats, 24 bytes, which matches the stride given to vertexBuffer. The
    // corners are (0,1), (1,1), (0,0) and (1,0), all at z 0.
    testsupport::VmdBody vertices;
    const float corners[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (const auto& c : corners)
        vertices.f32(c[0]).f32(c[1]).f32(0).f32(0).f32(0).f32(-1);
    // The twelve indices list the same two triangles once in each winding, so both faces of the
    // quad are indexed.
    std::vector<testsupport::VmdNode> parts{
        vertexBuffer(2, 0x012, 24, 4, byteArray(3, vertices.bytes)),
        indexBuffer(4, 2, 12, byteArray(5, indices16({0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1}))),
    };
    // Materials take ids from 100 and bones ids from 10. The first bone has no parent and every
    // later one is a child of id 10.
    for (size_t i = 0; i < materials.size(); ++i)
        parts.push_back(material(static_cast<uint32_t>(100 + i), materials[i]));
    for (size_t i = 0; i < bones.size(); ++i)
        parts.push_back(bone(static_cast<uint32_t>(10 + i), bones[i], Matrix4::identity(),
                             i == 0 ? testsupport::kVmdNone : 10u));
    // With no bones or no materials, the model and the subset refer to kVmdNone. The subset only
    // ever uses the first material, id 100.
    const uint32_t root = bones.empty() ? testsupport::kVmdNone : 10u;
    const uint32_t mat = materials.empty() ? testsupport::kVmdNone : 100u;
    parts.push_back(mesh(7, "quad", 2, 4, root, {subset(8, 4, 0, 12, 0, 4, mat)}));
    std::vector<testsupport::VmdNode> top{version(9), model(1, root, parts)};
    // The animation needs a bone to target, so a set name without bones adds nothing. The keys
    // move bone id 10.
    if (!setName.empty() && !bones.empty()) {
        testsupport::vmdobj::VmdKeys slide;
        slide.translation = {{0, {0, 0, 0}}, {1, {2, 0, 0}}};
        top.push_back(animationSet(20, setName, {animation(21, 10, slide)}));
    }
    return file(top).encode();
}

inline nuvo::util::ContentContextPtr makeContext(nuvo::d3d::RenderDevice& device, const std::string& folder)
{
    auto context = std::make_shared<nuvo::util::ContentContext>();
    // The shared pointer's deleter does nothing, so the context never deletes the rig's device.
    // The device must therefore outlive every holder of the context.
    context->set("RenderDevice", std::shared_ptr<nuvo::d3d::RenderDevice>(&device, [](auto*) {}));
    nuvo::util::addLoadPath(context.get(), folder);
    return context;
}

struct ViewRig {
    static constexpr int kSpriteCount = 800;

    // Models are found in the rig's folder; write them before loading a view.
    void writeModel(const std::string& name, const std::string& bytes)
    {
        testsupport::writeFile(dir.path() / (name + ".vmd"), bytes);
    }

    ViewRig()
    {
        // The count is set before any entry is filled in.
        view.setSpriteCount(kSpriteCount);
        auto texture = std::make_shared<recording::FakeTexture>("sprites");
        for (int id = 0; id < kSpriteCount; ++id) {
            lumo::SpriteEntry e;
            // Width id + 1 lets sprites() read the id back as width - 1: id 0 is 1 wide and id 799
            // is 800 wide. Every entry has height 1 and shares one texture.
            e.width = id + 1;
            e.height = 1;
            e.texture = texture;
            view.setSprite(id, e);
        }
        view.getCamera().snap();
    }

    // A reference into the view's own list, so its contents change with the next frame or with
    // clear().
    const std::vector<lumo::DrawingUnitPtr>& units() { return view.getDrawingUnits().getUnits(); }
    // Empties the unit list so the readers below see only what later frames add.
    void clear() { view.getDrawingUnits().clear(); }

    // Keeps, in list order, the units whose dynamic type is U and skips all others.
    template <class U>
    std::vector<U*> unitsOf()
    {
        std::vector<U*> out;
        for (const auto& u : units())
            if (auto* p = dynamic_cast<U*>(u.get()))
                out.push_back(p);
        return out;
    }

    std::vector<DrawnSprite> sprites()
    {
        std::vector<DrawnSprite> out;
        for (auto* b : unitsOf<lumo::DrawingUnitBillboard>()) {
            const auto& m = b->getWorld().m;
            DrawnSprite s;
            // Width 800 gives id 799.
            s.id = b->getSprite().width - 1;
            s.position = {m[3][0], m[3][1], m[3][2]};
            // The scale is the length of the first row: a row (0, 3, 4) gives 5.
            s.scale = std::sqrt(m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
            s.mode = b->getBlendMode();
            s.color = b->getColor();
            s.key = b->getSortKey();
            out.push_back(s);
        }
        return out;
    }

    std::vector<int> spriteIds()
    {
        std::vector<int> ids;
        for (const DrawnSprite& s : sprites())
            ids.push_back(s.id);
        return ids;
    }

    // The running effects that are animated images.
    std::vector<lumo::EffectAnimationImage*> images()
    {
        std::vector<lumo::EffectAnimationImage*> out;
        for (const auto& e : view.getEffects())
            if (auto* p = dynamic_cast<lumo::EffectAnimationImage*>(e.get()))
                out.push_back(p);
        return out;
    }

    // Member order matters here. device and dir are constructed before context, which reads both,
    // and context before view. Destruction runs the other way, view first.
    fieldtest::StateDevice device;
    testsupport::TempDir dir;
    nuvo::util::ContentContextPtr context = makeContext(device, dir.path().string());
    lumo::FieldView view{nullptr, context};
};

inline void expectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

inline void expectNear(const Vector4& a, const Vector4& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

inline void expectNear(const Matrix4& a, const Matrix4& b, float eps = 1e-5f)
{
    // Each differing element is reported with its row and column.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i << "," << j;
}

} // namespace viewtest
