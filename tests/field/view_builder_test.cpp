/*
 * Checks that FieldView's builder methods turn draw requests into drawing units. Requests that
 * would show nothing (zero or negative alpha, a null model, no cube or sphere model set, an
 * unknown sprite id or an invisible colour) add no unit. Every other request appends one unit
 * whose sort key matches getSortKeyForBox or getSortKeyForPoint, or a given key. Opaque keys stay
 * below 2^31 and translucent ones above it. Sprites become billboard units whose world matrix is
 * makeBillboardMatrix, with an optional transform applied first.
 */
#include "field/FieldView.h"

#include "render3d/model/Model.h"
#include "tests/field/state_device.h"

#include <gtest/gtest.h>

namespace {

using namespace lumo;
using recording::FakeTexture;

// A 50-entry sprite table with 4 x 4 entries at seven ids; id 6 stays empty.
struct Rig {
    Rig()
    {
        view.setSpriteCount(50);
        SpriteEntry e;
        e.width = 4;
        e.height = 4;
        e.texture = std::make_shared<FakeTexture>("s");
        for (int id : {33, 34, 35, 36, 43, 44, 5})
            view.setSprite(id, e);
        view.getCamera().snap();
    }
    // The units the builders appended, in call order.
    const std::vector<DrawingUnitPtr>& units() { return view.getDrawingUnits().getUnits(); }
    FieldView view;
    ModelPtr model = std::make_shared<nuvo::d3d::Model>();
};

TEST(FieldViewBuilders, ModelBuildersSkipInvisibleAndKeyByTranslucency)
{
    Rig rig;
    const Box box{-1, 0, 4, 1, 2, 6};
    // Each of these five calls is expected to add nothing: alpha 0, alpha -1, alpha 0, a null
    // model, and the final material-alpha call.
    rig.view.drawModel(rig.model, box, Matrix4::identity(), 0.0f, false, false);
    rig.view.drawModelColored(rig.model, box, Matrix4::identity(), {1, 1, 1, -1}, false, false);
    rig.view.drawAnimatedModel(rig.model, box, Matrix4::identity(), 0.0f, false, nullptr, 0, false);
    rig.view.drawModelWithMaterial(nullptr, box, Matrix4::identity(), false, 0, {}, {}, {}, {}, 1, nullptr);
    rig.view.drawModelWithMaterialAlpha(rig.model, box, Matrix4::identity(), false, 0, 1.0f, nullptr);
    EXPECT_TRUE(rig.units().empty());

    // Alpha 1 sorts as opaque, while alpha 0.5 or a true translucent flag sorts as translucent.
    rig.view.drawModel(rig.model, box, Matrix4::identity(), 1.0f, false, false);
    rig.view.drawModel(rig.model, box, Matrix4::identity(), 0.5f, false, false);
    rig.view.drawModel(rig.model, box, Matrix4::identity(), 1.0f, true, false);
    rig.view.drawAnimatedModelAtPoint(rig.model, {0, 0, 5}, Matrix4::identity(), 1.0f, false, nullptr, 0, false);
    rig.view.drawAnimatedModelWithKey(rig.model, 1234u, Matrix4::identity(), 1.0f, false, nullptr, 0, false);
    ASSERT_EQ(rig.units().size(), 5u);
    EXPECT_EQ(rig.units()[0]->getSortKey(), rig.view.getSortKeyForBox(false, box, 0));
    EXPECT_EQ(rig.units()[1]->getSortKey(), rig.view.getSortKeyForBox(true, box, 0));
    EXPECT_EQ(rig.units()[2]->getSortKey(), rig.view.getSortKeyForBox(true, box, 0));
    EXPECT_EQ(rig.units()[3]->getSortKey(), rig.view.getSortKeyForPoint(false, {0, 0, 5}, 0));
    EXPECT_EQ(rig.units()[4]->getSortKey(), 1234u);
    // Opaque keys lie below 2^31 and translucent keys at or above it, so the top bit separates
    // them.
    EXPECT_LT(rig.units()[0]->getSortKey(), 2147483648u);
    EXPECT_GT(rig.units()[1]->getSortKey(), 2147483647u);
}

TEST(FieldViewBuilders, BoxAndSphereNeedTheirModels)
{
    Rig rig;
    // Neither call adds a unit until a cube and a sphere model are set.
    rig.view.drawBoxWithMaterial({0, 0, 0, 1, 1, 1}, false, 0, {}, {}, {}, {}, 1, nullptr);
    rig.view.drawSphereWithMaterial({0, 0, 10}, 2, false, 0, {}, {}, {}, {}, 1);
    EXPECT_TRUE(rig.units().empty());
    rig.view.setCubeModel(rig.model);
    rig.view.setSphereModel(rig.model);
    rig.view.drawBoxWithMaterial({0, 0, 0, 1, 1, 1}, false, 0, {}, {}, {}, {}, 1, nullptr);
    rig.view.drawSphereWithMaterial({0, 0, 10}, 2, true, 0, {}, {}, {}, {}, 1);
    ASSERT_EQ(rig.units().size(), 2u);
    // The sphere's key uses its centre with offset -2, the negative of its radius 2, and sorts as
    // translucent.
    EXPECT_EQ(rig.units()[1]->getSortKey(), rig.view.getSortKeyForPoint(true, {0, 0, 10}, -2));
}

TEST(FieldViewBuilders, SpritesNeedAnEntryAndAVisibleColour)
{
    Rig rig;
    // Ids with no entry, past the 50-entry table, or negative add nothing, and so does a
    // zero-alpha colour.
    rig.view.drawSprite(6, {0, 0, 5}, 1, 0, {1, 1, 1, 1}, 0);  // no entry
    rig.view.drawSprite(99, {0, 0, 5}, 1, 0, {1, 1, 1, 1}, 0); // outside the table
    rig.view.drawSprite(-1, {0, 0, 5}, 1, 0, {1, 1, 1, 1}, 0);
    rig.view.drawSprite(5, {0, 0, 5}, 1, 0, {1, 1, 1, 0}, 0);  // invisible
    EXPECT_TRUE(rig.units().empty());
    rig.view.drawSprite(5, {0, 0, 5}, 0.5f, 0, {1, 1, 1, 1}, 0.25f);
    ASSERT_EQ(rig.units().size(), 1u);
    // The last argument, 0.25, becomes the key offset, and the sprite sorts as translucent.
    EXPECT_EQ(rig.units()[0]->getSortKey(), rig.view.getSortKeyForPoint(true, {0, 0, 5}, 0.25f));
    auto* billboard = dynamic_cast<DrawingUnitBillboard*>(rig.units()[0].get());
    ASSERT_NE(billboard, nullptr);
    EXPECT_EQ(billboard->getWorld(), rig.view.makeBillboardMatrix({0, 0, 5}, 0.5f));

    rig.view.drawSpriteTransformed(5, {0, 0, 5}, 0.5f, 0, {1, 1, 1, 1}, 0, Matrix4::makeScale(2, 2, 2));
    auto* transformed = dynamic_cast<DrawingUnitBillboard*>(rig.units()[1].get());
    ASSERT_NE(transformed, nullptr);
    // In row-vector order the scale comes first, so it is applied before the billboard matrix.
    EXPECT_EQ(transformed->getWorld(),
              nuvo::math::vecmath::mul(Matrix4::makeScale(2, 2, 2), rig.view.makeBillboardMatrix({0, 0, 5}, 0.5f)));
}

TEST(FieldViewBuilders, PulsingAndFadingSpritesUseTheirIdsAndSizes)
{
    Rig rig;
    rig.view.drawPulsingSprite(1.6875f, {0, 0, 5}, 0, false, 2.0f);
    auto* pulse = dynamic_cast<DrawingUnitBillboard*>(rig.units().at(0).get());
    ASSERT_NE(pulse, nullptr);
    // The size 2.0 times 0.0078125 gives a billboard scale of 0.015625.
    const Matrix4 expected = rig.view.makeBillboardMatrix({0, 0, 5}, 0.0078125f * 2.0f);
    EXPECT_EQ(pulse->getWorld(), expected);

    // Past the end the fade reaches 0 and the sprite is left out.
    rig.view.drawFadingSpriteAnimation(0.4f, 0.4f, {0, 0, 5});
    EXPECT_EQ(rig.units().size(), 1u);
    // Before the end the fade stays above 0, so this sprite is added.
    rig.view.drawFadingSpriteAnimation(0.1f, 0.4f, {0, 0, 5});
    EXPECT_EQ(rig.units().size(), 2u);
}

} // namespace
