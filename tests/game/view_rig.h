// A field view for the object-view tests: every sprite id up to 800 drawable,
// its entry as wide as the id so that a billboard tells which sprite it shows,
// the camera snapped to look along +z, and readers of the frame's units.
#pragma once

#include "field/DrawingUnit.h"
#include "field/EffectObject.h"
#include "field/FieldView.h"
#include "tests/field/state_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace viewtest {

using lumo::Box;
using lumo::Matrix4;
using lumo::Vector3;
using lumo::Vector4;

struct DrawnSprite {
    int id = -1;
    Vector3 position;
    float scale = 0.0f;
    int32_t mode = -1;
    Vector4 color;
    uint32_t key = 0;
};

struct ViewRig {
    static constexpr int kSpriteCount = 800;

    ViewRig()
    {
        view.setSpriteCount(kSpriteCount);
        auto texture = std::make_shared<recording::FakeTexture>("sprites");
        for (int id = 0; id < kSpriteCount; ++id) {
            lumo::SpriteEntry e;
            e.width = id + 1;
            e.height = 1;
            e.texture = texture;
            view.setSprite(id, e);
        }
        view.getCamera().snap();
    }

    const std::vector<lumo::DrawingUnitPtr>& units() { return view.getDrawingUnits().getUnits(); }
    void clear() { view.getDrawingUnits().clear(); }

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
            s.id = b->getSprite().width - 1;
            s.position = {m[3][0], m[3][1], m[3][2]};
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

    lumo::FieldView view;
    fieldtest::StateDevice device;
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
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i << "," << j;
}

} // namespace viewtest
